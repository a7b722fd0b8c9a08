#include "common/file_io.h"
#include "common/hex.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>
#include <sys/stat.h>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tolvar;

namespace {

using TempDir = testing_support::TempDirTest;

TEST_F(TempDir, WriteThenReadRoundTripsEveryByte) {
    std::string data;
    for (int i = 0; i < 256; ++i) data.push_back(static_cast<char>(i));
    std::string error, back;
    ASSERT_TRUE(WriteFileAtomic(dir_ / "a.bin", data, error)) << error;
    ASSERT_TRUE(ReadWholeFile(dir_ / "a.bin", back, error)) << error;
    EXPECT_EQ(back, data);
    // Nothing but the target is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(TempDir, FailedWriteLeavesExistingFileAlone) {
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(dir_ / "keep.txt", "old", error));
    EXPECT_FALSE(WriteFileAtomic(dir_ / "missing" / "x.txt", "new", error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    EXPECT_FALSE(WriteFileAtomic(dir_, "new", error));  // a folder
    EXPECT_EQ(Slurp(dir_ / "keep.txt"), "old");
}

TEST_F(TempDir, ReadRefusesFoldersPipesMissingAndOversizedFiles) {
    std::string out, error;
    EXPECT_FALSE(ReadWholeFile(dir_, out, error));
    EXPECT_NE(error.find("folder"), std::string::npos);
    EXPECT_FALSE(ReadWholeFile(dir_ / "nope", out, error));
    EXPECT_NE(error.find("nope"), std::string::npos);
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(ReadWholeFile(dir_ / "fifo", out, error));  // must not block
    ASSERT_TRUE(WriteFileAtomic(dir_ / "big", std::string(100, 'x'), error));
    EXPECT_FALSE(ReadWholeFile(dir_ / "big", out, error, 99));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(ReadWholeFile(dir_ / "big", out, error, 100));
}

std::size_t Entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// A name as long as the folder allows saves like any other: the temporary
// name beside it must fit too.
TEST_F(TempDir, NamesUpToTheLimitSave) {
    const long nameMax = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 20);
    std::string error;
    for (std::size_t length : {std::size_t(nameMax) - 13, std::size_t(nameMax)}) {
        const std::string name = std::string(length - 4, 'n') + ".hex";
        ASSERT_TRUE(WriteFileAtomic(dir_ / name, "data", error)) << length << ": " << error;
        EXPECT_EQ(Slurp(name), "data");
    }
    // Multi-byte characters are not cut in half (a name of 2-byte letters).
    std::string wide;
    while (wide.size() + 2 <= std::size_t(nameMax)) wide += "\xC3\xA9";
    ASSERT_TRUE(WriteFileAtomic(dir_ / wide, "x", error)) << error;
    EXPECT_EQ(Entries(dir_), 3u);
    // A name that is too long itself is still refused, and leaves nothing.
    EXPECT_FALSE(WriteFileAtomic(dir_ / std::string(std::size_t(nameMax) + 1, 'n'), "x", error));
    EXPECT_EQ(Entries(dir_), 3u);
}

// A save onto a symbolic link replaces the file the link leads to and
// keeps the link, whether the link is relative, absolute, chained or
// dangling; a loop of links is refused.
TEST_F(TempDir, WritesGoThroughSymbolicLinks) {
    fs::create_directories(dir_ / "real");
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(dir_ / "real" / "t.bin", "old", error));
    fs::create_symlink("real/t.bin", dir_ / "rel");
    fs::create_symlink(dir_ / "rel", dir_ / "chain");
    fs::create_symlink("real/new.bin", dir_ / "dangling");
    for (const char* link : {"rel", "chain"}) {
        ASSERT_TRUE(WriteFileAtomic(dir_ / link, link, error)) << link << ": " << error;
        EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
        EXPECT_EQ(Slurp("real/t.bin"), link);
    }
    ASSERT_TRUE(WriteFileAtomic(dir_ / "dangling", "made", error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
    EXPECT_EQ(Slurp("real/new.bin"), "made");
    EXPECT_EQ(Entries(dir_ / "real"), 2u);  // no temporary file left in the target's folder
    EXPECT_EQ(Entries(dir_), 4u);

    fs::create_symlink("loop2", dir_ / "loop1");
    fs::create_symlink("loop1", dir_ / "loop2");
    EXPECT_FALSE(WriteFileAtomic(dir_ / "loop1", "x", error));
    EXPECT_NE(error.find("loop1"), std::string::npos) << error;
}

// Writes that fail, or that take nothing forever, end the save with an error
// and leave no temporary file and the old file as it was.
TEST_F(TempDir, FailingWritesEndTheSave) {
    struct Case {
        const char* what;
        WriteCall call;
    } cases[] = {
        {"takes nothing", [](int, const void*, std::size_t) -> long { return 0; }},
        {"disk full", [](int, const void*, std::size_t) -> long { errno = ENOSPC; return -1; }},
        {"takes one byte, then fails", [](int, const void*, std::size_t) -> long {
             static int calls = 0;
             if (++calls % 2 == 1) return 1;
             errno = EIO;
             return -1;
         }},
    };
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(dir_ / "keep.bin", "old", error));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WriteCall before = SetWriteCallForTesting(c.call);
        const bool ok = WriteFileAtomic(dir_ / "keep.bin", "new contents", error);
        SetWriteCallForTesting(before);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find("keep.bin"), std::string::npos) << error;
        EXPECT_EQ(Slurp("keep.bin"), "old");
        EXPECT_EQ(Entries(dir_), 1u);
    }
}

// A save killed by SIGINT or SIGTERM takes its temporary file with it, and
// the process still ends by that signal.
TEST_F(TempDir, SignalsRemoveTheTemporaryFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        EXPECT_EXIT(
            {
                std::string error;
                WriteFileAtomic(
                    dir_ / "t.bin",
                    [sig](const PieceWriter& write) {
                        write("half");
                        ::raise(sig);
                        write("never");
                    },
                    error);
                std::exit(0);
            },
            testing::KilledBySignal(sig), "");
        EXPECT_EQ(Entries(dir_), 0u);
    }
}

TEST(Hex, AddressBoxesReadOneToFourHexDigits) {
    EXPECT_EQ(ParseHexAddress("0"), 0);
    EXPECT_EQ(ParseHexAddress(" ffFF "), 0xFFFF);
    EXPECT_EQ(ParseHexAddress("12a"), 0x12A);
    EXPECT_FALSE(ParseHexAddress(""));
    EXPECT_FALSE(ParseHexAddress("   "));
    EXPECT_FALSE(ParseHexAddress("12345"));
    EXPECT_FALSE(ParseHexAddress("G1"));
    EXPECT_EQ(NormaliseHexBox(" 12a"), "12A");
    EXPECT_EQ(Hex4(0xBEEF), "BEEF");
    EXPECT_EQ(Hex2(0x0A), "0A");
}

}  // namespace
