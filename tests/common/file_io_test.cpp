#include "common/file_io.h"
#include "common/hex.h"

#include <gtest/gtest.h>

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
