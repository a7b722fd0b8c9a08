#pragma once
// Shared by the image tests: a scratch folder per test and a machine filled
// with a recognisable pattern, so a test can show that nothing changed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/machine.h"
#include "disasm/annotation.h"

namespace tolvar::testing_support {

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = std::filesystem::temp_directory_path() / ("tolvar-image-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        for (std::size_t a = 0; a < machine_.Mem.size(); ++a)
            machine_.Mem[a] = static_cast<std::uint8_t>((a * 7 + (a >> 8)) & 0xFF);
        machine_.State.PC = 0x1234;
        annotations_[0x4000].Code = ControlCode::CodeByte;
        annotations_[0x4000].SymbolName = "KEEP";
        annotations_.DisasmEnd = 0x5000;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The pattern, PC and annotation set up above are all still in place.
    void ExpectUnchanged() const {
        Machine fresh;
        for (std::size_t a = 0; a < fresh.Mem.size(); ++a)
            fresh.Mem[a] = static_cast<std::uint8_t>((a * 7 + (a >> 8)) & 0xFF);
        EXPECT_TRUE(fresh.Mem == machine_.Mem) << "memory changed";
        EXPECT_EQ(machine_.State.PC, 0x1234);
        EXPECT_EQ(annotations_[0x4000].SymbolName, "KEEP");
        EXPECT_EQ(annotations_[0x4000].Code, ControlCode::CodeByte);
    }

    std::filesystem::path dir_;
    Machine machine_;
    AnnotationTable annotations_;
};

}  // namespace tolvar::testing_support
