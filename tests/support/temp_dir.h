#pragma once
// A test with a scratch folder of its own: <temp>/tolvar-<suite>-<pid>-<test>,
// made empty before the test and removed after it, and whole-file reading
// and writing in it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvar::testing_support {

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + std::to_string(::getpid()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';  // parameterised tests
        dir_ = std::filesystem::temp_directory_path() / ("tolvar-" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        ::chmod(dir_.c_str(), 0755);  // a test may have made the folder read-only
        std::filesystem::remove_all(dir_);
    }

    // The path of `name` in the folder; an absolute `name` stays as it is.
    std::string P(const std::filesystem::path& name) const { return (dir_ / name).string(); }
    // Writes `bytes` to `name`; returns its path.
    std::string Write(const std::filesystem::path& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return P(name);
    }
    // The whole of `name`; empty when it cannot be read.
    std::string Slurp(const std::filesystem::path& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path dir_;
};

}  // namespace tolvar::testing_support
