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
    const Result written = WriteFileAtomic(dir_ / "a.bin", data);
    ASSERT_TRUE(written.Ok) << written.Error;
    const TextResult back = ReadWholeFile(dir_ / "a.bin");
    ASSERT_TRUE(back.Ok) << back.Error;
    EXPECT_EQ(back.Text, data);
    // Nothing but the target is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(TempDir, FailedWriteLeavesExistingFileAlone) {
    ASSERT_TRUE(WriteFileAtomic(dir_ / "keep.txt", "old").Ok);
    const Result missing = WriteFileAtomic(dir_ / "missing" / "x.txt", "new");
    EXPECT_FALSE(missing.Ok);
    EXPECT_NE(missing.Error.find("missing"), std::string::npos);
    EXPECT_FALSE(WriteFileAtomic(dir_, "new").Ok);  // a folder
    EXPECT_EQ(Slurp(dir_ / "keep.txt"), "old");
}

TEST_F(TempDir, ReadRefusesFoldersPipesMissingAndOversizedFiles) {
    TextResult r = ReadWholeFile(dir_);
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find("folder"), std::string::npos);
    r = ReadWholeFile(dir_ / "nope");
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find("nope"), std::string::npos);
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(ReadWholeFile(dir_ / "fifo").Ok);  // must not block
    ASSERT_TRUE(WriteFileAtomic(dir_ / "big", std::string(100, 'x')).Ok);
    r = ReadWholeFile(dir_ / "big", 99);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Text.empty());
    EXPECT_TRUE(ReadWholeFile(dir_ / "big", 100).Ok);
}

std::size_t Entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// A name as long as the folder allows saves like any other: the temporary
// name beside it must fit too.
TEST_F(TempDir, NamesUpToTheLimitSave) {
    const long nameMax = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 20);
    for (std::size_t length : {std::size_t(nameMax) - 13, std::size_t(nameMax)}) {
        const std::string name = std::string(length - 4, 'n') + ".hex";
        const Result written = WriteFileAtomic(dir_ / name, "data");
        ASSERT_TRUE(written.Ok) << length << ": " << written.Error;
        EXPECT_EQ(Slurp(name), "data");
    }
    // Multi-byte characters are not cut in half (a name of 2-byte letters).
    std::string wide;
    while (wide.size() + 2 <= std::size_t(nameMax)) wide += "\xC3\xA9";
    const Result written = WriteFileAtomic(dir_ / wide, "x");
    ASSERT_TRUE(written.Ok) << written.Error;
    EXPECT_EQ(Entries(dir_), 3u);
    // A name that is too long itself is still refused, and leaves nothing.
    EXPECT_FALSE(WriteFileAtomic(dir_ / std::string(std::size_t(nameMax) + 1, 'n'), "x").Ok);
    EXPECT_EQ(Entries(dir_), 3u);
}

// A save onto a symbolic link replaces the file the link leads to and
// keeps the link, whether the link is relative, absolute, chained or
// dangling; a loop of links is refused.
TEST_F(TempDir, WritesGoThroughSymbolicLinks) {
    fs::create_directories(dir_ / "real");
    ASSERT_TRUE(WriteFileAtomic(dir_ / "real" / "t.bin", "old").Ok);
    fs::create_symlink("real/t.bin", dir_ / "rel");
    fs::create_symlink(dir_ / "rel", dir_ / "chain");
    fs::create_symlink("real/new.bin", dir_ / "dangling");
    for (const char* link : {"rel", "chain"}) {
        const Result written = WriteFileAtomic(dir_ / link, link);
        ASSERT_TRUE(written.Ok) << link << ": " << written.Error;
        EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
        EXPECT_EQ(Slurp("real/t.bin"), link);
    }
    const Result made = WriteFileAtomic(dir_ / "dangling", "made");
    ASSERT_TRUE(made.Ok) << made.Error;
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
    EXPECT_EQ(Slurp("real/new.bin"), "made");
    EXPECT_EQ(Entries(dir_ / "real"), 2u);  // no temporary file left in the target's folder
    EXPECT_EQ(Entries(dir_), 4u);

    fs::create_symlink("loop2", dir_ / "loop1");
    fs::create_symlink("loop1", dir_ / "loop2");
    const Result loop = WriteFileAtomic(dir_ / "loop1", "x");
    EXPECT_FALSE(loop.Ok);
    EXPECT_NE(loop.Error.find("loop1"), std::string::npos) << loop.Error;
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
    ASSERT_TRUE(WriteFileAtomic(dir_ / "keep.bin", "old").Ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WriteCall before = SetWriteCallForTesting(c.call);
        const Result written = WriteFileAtomic(dir_ / "keep.bin", "new contents");
        SetWriteCallForTesting(before);
        EXPECT_FALSE(written.Ok);
        EXPECT_NE(written.Error.find("keep.bin"), std::string::npos) << written.Error;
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
                const Result written = WriteFileAtomic(dir_ / "t.bin", [sig](const PieceWriter& write) {
                    write("half");
                    ::raise(sig);
                    write("never");
                });
                std::exit(written.Ok ? 0 : 1);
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
