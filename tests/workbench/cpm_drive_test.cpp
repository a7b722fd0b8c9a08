// The console window's drive A:: the folder the program was loaded from,
// or the one chosen with "Drive A:".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "workbench/console.h"
#include "workbench/operations.h"
#include "workbench/workbench.h"

namespace tolvar {
namespace {

namespace fs = std::filesystem;

// Gives the same path to every Open and Save, so a load runs without a user to pick the file.
class Answer final : public FileDialogs {
public:
    explicit Answer(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> Open(std::string_view) override { return path_; }
    std::optional<std::string> Save(std::string_view) override { return path_; }

private:
    std::string path_;
};

TEST(CpmDriveA, TheProgramsFolderOrTheChosenOne) {
    // The process id keeps test runs at the same time apart, and the removal clears what an
    // aborted run with the same id left.
    const fs::path root = fs::path(::testing::TempDir()) / ("tolvar-drive-a-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "prog");
    fs::create_directories(root / "chosen");
    // LD C,22 / LD DE,FCB / CALL 5 / JP 0 / FCB: make MADE.TXT.
    std::string program = {'\x0E', '\x16', '\x11', '\x0B', '\x01', '\xCD', '\x05', '\x00', '\xC3', '\x00', '\x00'};
    // The code above is 11 bytes, so the FCB starts at 0100 + 0B = 010B, the address loaded into
    // DE. Drive byte 0 means the current drive; the name is padded to 8 characters before the
    // type.
    program += std::string(1, '\0') + "MADE    TXT" + std::string(24, '\0');
    const fs::path com = root / "prog" / "make.com";
    // The temporary stream closes at the end of this statement, so the whole program is on disk
    // before the load reads it.
    std::ofstream(com, std::ios::binary) << program;

    auto bench = std::make_unique<Workbench>();
    bench->StartUp();
    SetCpmEnabled(*bench, true);
    Answer dialog(com.string());
    LoadImageFile(*bench, ImageKind::Cpm, dialog);
    EXPECT_EQ(CpmDriveA(*bench), (root / "prog").string());
    EXPECT_NE(CpmMultiStep(*bench, "100").Message.find("warm boot"), std::string::npos);
    EXPECT_TRUE(fs::exists(root / "prog" / "MADE.TXT"));

    // A folder that does not exist is refused, and the drive stays where it was.
    EXPECT_FALSE(SetCpmDriveA(*bench, (root / "none").string()).Ok);
    EXPECT_EQ(CpmDriveA(*bench), (root / "prog").string());
    ASSERT_TRUE(SetCpmDriveA(*bench, (root / "chosen").string()).Ok);
    LoadImageFile(*bench, ImageKind::Cpm, dialog);  // the choice outlasts a load
    EXPECT_EQ(CpmDriveA(*bench), (root / "chosen").string());
    CpmMultiStep(*bench, "100");
    // This folder was created empty, so the file can only come from the second run.
    EXPECT_TRUE(fs::exists(root / "chosen" / "MADE.TXT"));
    fs::remove_all(root);
}

}  // namespace
}  // namespace tolvar
