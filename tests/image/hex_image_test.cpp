/*
 * Checks Intel HEX loading and saving: which bytes a record stores, where PC and the view end up,
 * and which texts are refused. The load tables run through parameterized tests that compare the
 * whole memory with an expected copy, so a stray store anywhere is caught. Saved files are
 * compared as text, loaded back, and given to srec_cat as an outside judge when it is installed.
 * The last test feeds random text and needs only that a failed load leaves memory and PC as they
 * were.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

#include "common/hex.h"
#include "image/images.h"
#include "image_test_support.h"

using namespace tolvar;
using tolvar::testing_support::ImageTest;

namespace {

// One file that must load, with the state it leaves. An empty startBox means that the load gave no
// view start; first and last are compared only when something is stored.
struct LoadCase {
    const char* name;
    std::string file;
    std::map<std::uint16_t, std::vector<std::uint8_t>> stores;  // address -> bytes from there (wrapping)
    std::uint16_t pc;
    std::string startBox;
    std::uint16_t first, last;
};

// First and last are the lowest and highest address stored, not the order of storing: four bytes
// from FFFE go to FFFE, FFFF, 0000 and 0001, which gives 0000 and FFFF. A field is read up to its
// first non-hex character, so the address 12G4 becomes 0012. PC comes from the first data record,
// even when a later one lies lower.
const std::vector<LoadCase> kLoadCases = {
    {"ChecksumNotRead", ":03010000AABBCCzz\r\n", {{0x0100, {0xAA, 0xBB, 0xCC}}}, 0x0100, "0100", 0x0100, 0x0102},
    {"PaddedRecordStoresItsZeros",
     ":100100003E000000000000000000000000000000B1\r\n:00000001FF\r\n",
     {{0x0100, {0x3E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}, 0x0100, "0100", 0x0100, 0x010F},
    {"RecordWrapsPastFFFF", ":04FFFE0011223344C4\r\n", {{0xFFFE, {0x11, 0x22, 0x33, 0x44}}}, 0xFFFE, "FFFE", 0x0000,
     0xFFFF},
    {"ExtendedAddressRecordsIgnored", ":020000021000EC\r\n:020000040001F9\r\n:02200000AABBCC\r\n:00000001FF\r\n",
     {{0x2000, {0xAA, 0xBB}}}, 0x2000, "2000", 0x2000, 0x2001},
    {"FirstRecordGivesPc", ":01C00000AA00\r\n:01010000BB00\r\n", {{0xC000, {0xAA}}, {0x0100, {0xBB}}}, 0xC000, "C000",
     0x0100, 0xC000},
    {"NoDataRecordPcZeroBoxEmpty", ":00000001FF\r\n", {}, 0x0000, "", 0, 0},
    {"SpacesBetweenFieldsAndLowerCase", ":  03 0100 00 aa  bb cc 00  \r\n", {{0x0100, {0xAA, 0xBB, 0xCC}}}, 0x0100, "0100",
     0x0100, 0x0102},
    {"BlankLinesBareLfAndCtrlZ", "\n:01010000AA55\n\n   \n:01010100BB42\r\x1A\x1A", {{0x0100, {0xAA, 0xBB}}}, 0x0100,
     "0100", 0x0100, 0x0101},
    {"NonHexFieldReadsLeadingDigits", ":0212G400AABB00\r\n", {{0x0012, {0xAA, 0xBB}}}, 0x0012, "0012", 0x0012, 0x0013},
    {"ReadingGoesOnAfterEndRecord", ":00000001FF\r\n:01020000CC11\r\n", {{0x0200, {0xCC}}}, 0x0200, "0200", 0x0200,
     0x0200},
};

class LoadHexCases : public ImageTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadHexCases, StoresRecordsAndSetsPc) {
    const LoadCase& c = GetParam();
    // Starting from a copy of the fixture's memory means that addresses outside the records must
    // keep their old bytes.
    Memory expected = machine_.Mem;
    // The cast wraps the address: FFFE + 2 becomes 0000. The map goes by address and not by file
    // order, which does no harm as long as a case's entries don't overlap.
    for (const auto& [address, bytes] : c.stores)
        for (std::size_t k = 0; k < bytes.size(); ++k) expected[static_cast<std::uint16_t>(address + k)] = bytes[k];

    ImageResult r = LoadHex(Write("in.hex", c.file), machine_);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(machine_.Mem == expected);
    EXPECT_EQ(machine_.State.PC, c.pc);
    EXPECT_EQ(r.PC, c.pc);
    // Tells a missing view start from one at 0000, which would read "0000". A file without data
    // records has PC 0 and no view start.
    EXPECT_EQ(r.ViewStart ? Hex4(*r.ViewStart) : std::string(), c.startBox);
    EXPECT_EQ(r.MemoryChanged, !c.stores.empty());
    EXPECT_FALSE(r.AnnotationsCleared);
    EXPECT_EQ(annotations_.Name(0x4000), "KEEP");
    if (!c.stores.empty()) {
        EXPECT_EQ(r.First, c.first);
        EXPECT_EQ(r.Last, c.last);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LoadHexCases, ::testing::ValuesIn(kLoadCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct BadCase {
    const char* name;
    std::string file;
    const char* reason;  // part of the message
};

// The first two files open with a good record that would put FF at 0000, where the pattern holds
// 00. A loader that stored records while still parsing would be caught by it.
const std::vector<BadCase> kBadHex = {
    {"LineEndsBeforeDeclaredBytes", ":01000000FF00\r\n:03010000AABB\r\n", "line 2 ends before the 3 data bytes"},
    {"LineEndsBeforeAddress", ":01000000FF00\r\n:0301\r\n", "line 2 ends before its address"},
    {"LineEndsBeforeType", ":030100\r\n", "line 1 ends before its record type"},
    {"LoneColon", ":\r\n", "line 1 ends before its byte count"},
};

class LoadHexBad : public ImageTest, public ::testing::WithParamInterface<BadCase> {};

// The reason includes the line number, so a wrong count of lines fails here too.
TEST_P(LoadHexBad, ChangesNothing) {
    ImageResult r = LoadHex(Write("bad.hex", GetParam().file), machine_);
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find("bad.hex"), std::string::npos) << r.Error;
    EXPECT_NE(r.Error.find(GetParam().reason), std::string::npos) << r.Error;
    EXPECT_FALSE(r.MemoryChanged);
    ExpectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Table, LoadHexBad, ::testing::ValuesIn(kBadHex),
                         [](const auto& p) { return std::string(p.param.name); });

// Opening a folder may succeed where reading it does not, so both paths are tried; the message
// must give the full path.
TEST_F(ImageTest, LoadHexOfMissingFileOrFolderChangesNothing) {
    for (const auto& path : {dir_ / "missing.hex", dir_}) {
        ImageResult r = LoadHex(path, machine_);
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Error.find(path.string()), std::string::npos) << r.Error;
    }
    ExpectUnchanged();
}

TEST_F(ImageTest, SaveHexWritesUnpaddedRecordsAndPlainEnd) {
    machine_.Mem[0x0100] = 0x3E;
    ASSERT_TRUE(SaveHex(dir_ / "one.hex", machine_.Mem, 0x0100, 0x0100).Ok);
    // The checksum makes the record's bytes add up to 0 modulo 256: 01 + 01 + 00 + 00 + 3E is 40,
    // and the complement is C0. The record holds one byte and is not filled up to 16.
    EXPECT_EQ(Slurp("one.hex"), ":010100003EC0\r\n:00000001FF\r\n");

    machine_.Mem[0x0101] = 0x01;
    machine_.Mem[0x0102] = 0xC9;
    ASSERT_TRUE(SaveHex(dir_ / "three.hex", machine_.Mem, 0x0100, 0x0102).Ok);
    EXPECT_EQ(Slurp("three.hex"), ":030100003E01C9F4\r\n:00000001FF\r\n");

    // With the end just below the start there is no data record, but the end record is still
    // written.
    ASSERT_TRUE(SaveHex(dir_ / "none.hex", machine_.Mem, 0x0200, 0x01FF).Ok);
    EXPECT_EQ(Slurp("none.hex"), ":00000001FF\r\n");
}

// All 65536 bytes go through records and back. BytesStored has to hold more than 16 bits for this
// count.
TEST_F(ImageTest, HexRoundTripRestoresEveryByte) {
    ASSERT_TRUE(SaveHex(dir_ / "all.hex", machine_.Mem, 0x0000, 0xFFFF).Ok);
    Machine back;
    ImageResult r = LoadHex(dir_ / "all.hex", back);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(back.Mem == machine_.Mem);
    EXPECT_EQ(r.First, 0x0000);
    EXPECT_EQ(r.Last, 0xFFFF);
    EXPECT_EQ(r.BytesStored, 65536u);
}

// srec_cat reads what Save Hex writes as valid Intel HEX and finds the same bytes.
TEST_F(ImageTest, SaveHexOutputValidatesWithSrecCat) {
    // A machine without the tool skips the test instead of failing it.
    if (std::system("command -v srec_cat >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "srec_cat (package srecord) is not installed";
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // 0100 to 08F4 is 2037 bytes, or 127 full records of 16 and a last one of 5, so the short
    // final record is covered as well.
    for (unsigned a = 0x0100; a <= 0x08F4; ++a) machine_.Mem[a] = static_cast<std::uint8_t>(rng());
    ASSERT_TRUE(SaveHex(dir_ / "x.hex", machine_.Mem, 0x0100, 0x08F4).Ok);
    // The offset moves the data from 0100 down to 0000; a binary file starts at address 0 and
    // would otherwise have 256 bytes in front of the data. Quotes keep a path with spaces in one
    // piece.
    const std::string cmd = "srec_cat '" + (dir_ / "x.hex").string() + "' -Intel -offset -0x100 -o '" +
                            (dir_ / "x.bin").string() + "' -Binary 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string bytes = Slurp("x.bin");
    ASSERT_EQ(bytes.size(), 0x08F4u - 0x0100 + 1);
    for (std::size_t k = 0; k < bytes.size(); ++k)
        ASSERT_EQ(static_cast<std::uint8_t>(bytes[k]), machine_.Mem[0x0100 + k]) << "offset " << k;
}

}  // namespace

namespace {

// Random fragments of HEX-like text: every load either succeeds or fails
// without touching memory, and never reads or writes out of bounds.
TEST(LoadHexRobustness, GarbageEitherLoadsOrChangesNothing) {
    // Colons, digits and line ends make many texts start out like records; G and the lower-case
    // letters reach the digit checks.
    static const char kAlphabet[] = ":0123456789ABCDEFabcfG \r\n\x1A";
    std::mt19937 rng(42);
    Machine m;
    for (int round = 0; round < 3000; ++round) {
        std::string text(rng() % 60, ' ');
        // The size less one leaves out the array's closing zero byte.
        for (char& c : text) c = kAlphabet[rng() % (sizeof kAlphabet - 1)];
        // The machine is kept between rounds and successful loads change it, so the state to
        // compare with is copied afresh each time.
        const Memory before = m.Mem;
        const std::uint16_t pc = m.State.PC;
        ImageResult r = LoadHexText(text, "garbage.hex", m);
        if (!r.Ok) {
            ASSERT_TRUE(before == m.Mem) << text;
            ASSERT_EQ(m.State.PC, pc) << text;
            ASSERT_FALSE(r.Error.empty());
        } else {
            // A text can load without storing anything, for example an empty one; memory must then
            // not be reported as changed.
            ASSERT_EQ(r.MemoryChanged, r.BytesStored > 0) << text;
        }
    }
}

}  // namespace
