/*
 * Checks saving and loading of two raw memory formats: BIN, which has an 8-byte header giving the
 * first and last address, and CPM, which is bare bytes that belong at 0100. Tests save from the
 * fixture's patterned machine, compare the file byte for byte, and load it back into a fresh
 * machine or the same one. The two loaders differ in what they leave alone: BIN stores only its
 * bytes and keeps the annotations, while CPM first clears memory and annotations. A load that
 * fails must leave the fixture's state as it was, which is compared after the call.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "image/images.h"
#include "image/save_range.h"
#include "image_test_support.h"

using namespace tolvar;
using tolvar::testing_support::ImageTest;

namespace {

// Builds the string byte by byte, so zeros inside it are kept and values above 7F can be written
// as plain ints without a cast at each use.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

// The end address is inclusive: 0100 to 0102 is three bytes.
TEST_F(ImageTest, SaveBinWritesHeaderThenBytesAndLoadRestoresThem) {
    machine_.Mem[0x0100] = 0x3E;
    machine_.Mem[0x0101] = 0x01;
    machine_.Mem[0x0102] = 0xC9;
    ASSERT_TRUE(SaveBin(dir_ / "p.bin", machine_.Mem, 0x0100, 0x0102).Ok);
    // Both addresses are 32-bit with the low byte first: 0100 is 00 01 00 00 and 0102 is 02 01 00
    // 00. With three data bytes the file has 11.
    EXPECT_EQ(Slurp("p.bin"), Bytes({0x00, 0x01, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x3E, 0x01, 0xC9}));

    Machine fresh;
    // A fill that differs from the saved bytes and from zero, so a store outside the range, or a
    // clearing of memory, shows up in the loop below.
    fresh.Mem.fill(0x55);
    ImageResult r = LoadBin(dir_ / "p.bin", fresh);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(fresh.State.PC, 0x0100);
    EXPECT_EQ(r.ViewStart, std::optional<std::uint16_t>(0x0100));
    EXPECT_EQ(r.First, 0x0100);
    EXPECT_EQ(r.Last, 0x0102);
    for (std::size_t a = 0; a < fresh.Mem.size(); ++a) {
        const std::uint8_t want = a >= 0x0100 && a <= 0x0102 ? machine_.Mem[a] : 0x55;
        ASSERT_EQ(fresh.Mem[a], want) << a;
    }
}

// The view starts at the page of the start address: 0123 gives 0100, while PC keeps the exact
// 0123.
TEST_F(ImageTest, LoadBinStartBoxIsThePageOfTheStart) {
    ImageResult r = LoadBin(Write("s.bin", Bytes({0x23, 0x01, 0, 0, 0x23, 0x01, 0, 0, 0xAA, 0xBB})), machine_);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(machine_.State.PC, 0x0123);
    EXPECT_EQ(r.ViewStart, std::optional<std::uint16_t>(0x0100));
    EXPECT_EQ(machine_.Mem[0x0123], 0xAA);
    // Unlike LoadCpm, this load is not handed the annotations, and the name stays.
    EXPECT_EQ(annotations_.Name(0x4000), "KEEP");
}

// A start above the end declares no bytes. That is a valid file and not an error: the load
// succeeds, leaves memory alone and still sets PC from the header.
TEST_F(ImageTest, SaveBinStartAboveEndWritesHeaderOnlyAndLoadStoresNothing) {
    ASSERT_TRUE(SaveBin(dir_ / "h.bin", machine_.Mem, 0x0200, 0x0100).Ok);
    EXPECT_EQ(Slurp("h.bin"), Bytes({0x00, 0x02, 0, 0, 0x00, 0x01, 0, 0}));
    Memory before = machine_.Mem;
    ImageResult r = LoadBin(dir_ / "h.bin", machine_);
    ASSERT_TRUE(r.Ok);
    EXPECT_FALSE(r.MemoryChanged);
    EXPECT_TRUE(before == machine_.Mem);
    EXPECT_EQ(machine_.State.PC, 0x0200);
}

// Bytes after the declared ones still load as before, but are counted: a raw
// image read as BIN shows itself that way.
TEST_F(ImageTest, LoadBinCountsTheBytesAfterTheDeclaredOnes) {
    // The extra count is the file size less the 8 header bytes less the declared length. In the
    // third case the start 003E lies above the end 0006, so nothing is declared and all 3 bytes
    // are extra; in the last, 0100 to 0100 declares one of the 3, leaving 2.
    const struct {
        std::string bytes;
        std::size_t extra;
    } cases[] = {
        {Bytes({0x00, 0x01, 0, 0, 0x01, 0x01, 0, 0, 0xAA, 0xBB}), 0},          // exact
        {Bytes({0x00, 0x02, 0, 0, 0x00, 0x01, 0, 0}), 0},                      // none declared, none held
        {Bytes({0x3E, 0, 0, 0, 0x06, 0, 0, 0, 0x3E, 0x42, 0x76}), 3},         // none declared, three held
        {Bytes({0x00, 0x01, 0, 0, 0x00, 0x01, 0, 0, 0xAA, 0xBB, 0xCC}), 2},    // one declared, three held
    };
    for (const auto& c : cases) {
        Machine m;
        const ImageResult r = LoadBinBytes(c.bytes, "x.bin", m);
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.BinExtraBytes, c.extra) << c.bytes.size();
        // Extra bytes are reported through the count alone, not as a warning text.
        EXPECT_EQ(r.Warning, "");
    }
}

// The whole range is 65536 bytes, a length that no longer fits in 16 bits; a 16-bit count would
// come out as 0.
TEST_F(ImageTest, BinRoundTripOfFullRange) {
    ASSERT_TRUE(SaveBin(dir_ / "all.bin", machine_.Mem, 0x0000, 0xFFFF).Ok);
    EXPECT_EQ(Slurp("all.bin").size(), 8u + 65536u);
    Machine back;
    ASSERT_TRUE(LoadBin(dir_ / "all.bin", back).Ok);
    EXPECT_TRUE(back.Mem == machine_.Mem);
}

// One file that must be refused. The name becomes part of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct BadBin {
    const char* name;
    std::string bytes;
    const char* reason;
};

// The bad fields, low byte first: 00 00 01 00 is 10000H, just past FFFF; FF FF FF FF is -1 as a
// signed number; 0100 to 0102 declares three bytes where only two follow.
const std::vector<BadBin> kBadBin = {
    {"ShorterThanHeader", Bytes({0x00, 0x01, 0, 0, 0x02}), "too short"},
    {"StartAboveFFFF", Bytes({0x00, 0x00, 0x01, 0, 0x00, 0x00, 0x01, 0}), "start address"},
    {"NegativeEnd", Bytes({0x00, 0x01, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), "end address"},
    {"FewerBytesThanDeclared", Bytes({0x00, 0x01, 0, 0, 0x02, 0x01, 0, 0, 0x3E, 0x01}), "holds only 2"},
};

class LoadBinBad : public ImageTest, public ::testing::WithParamInterface<BadBin> {};

TEST_P(LoadBinBad, ChangesNothing) {
    ImageResult r = LoadBin(Write("bad.bin", GetParam().bytes), machine_);
    EXPECT_FALSE(r.Ok);
    // The message must name the file as well as the reason.
    EXPECT_NE(r.Error.find("bad.bin"), std::string::npos) << r.Error;
    EXPECT_NE(r.Error.find(GetParam().reason), std::string::npos) << r.Error;
    ExpectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Table, LoadBinBad, ::testing::ValuesIn(kBadBin),
                         [](const auto& p) { return std::string(p.param.name); });

// The end is inclusive, so 0102 gives 3 bytes, FFFF gives FF00H, and 00FF, just below the start,
// gives an empty image without an error.
TEST_F(ImageTest, SaveCpmWritesFrom0100ToEnd) {
    ASSERT_TRUE(SaveCpm(dir_ / "a.com", machine_.Mem, 0x0102).Ok);
    EXPECT_EQ(Slurp("a.com"), std::string(reinterpret_cast<const char*>(&machine_.Mem[0x0100]), 3));
    ASSERT_TRUE(SaveCpm(dir_ / "b.com", machine_.Mem, 0x00FF).Ok);
    EXPECT_EQ(Slurp("b.com"), "");
    ASSERT_TRUE(SaveCpm(dir_ / "c.com", machine_.Mem, 0xFFFF).Ok);
    EXPECT_EQ(Slurp("c.com").size(), 0xFF00u);
    // A shorter image over a longer file leaves only the new bytes.
    ASSERT_TRUE(SaveCpm(dir_ / "c.com", machine_.Mem, 0x0100).Ok);
    EXPECT_EQ(Slurp("c.com").size(), 1u);
}

// Memory outside the three loaded bytes must be zero, so nothing of the fixture's pattern may
// survive. The annotations go too, but DisasmEnd keeps its 5000.
TEST_F(ImageTest, LoadCpmClearsMemoryAndAnnotationsButNotDisasmEnd) {
    ImageResult r = LoadCpm(Write("p.com", Bytes({0x3E, 0x01, 0xC9})), machine_, annotations_);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(r.MemoryChanged);
    EXPECT_TRUE(r.AnnotationsCleared);
    EXPECT_EQ(machine_.State.PC, 0x0100);
    EXPECT_EQ(r.ViewStart, std::optional<std::uint16_t>(0x0100));
    EXPECT_EQ(r.First, 0x0100);
    EXPECT_EQ(r.Last, 0x0102);
    for (std::size_t a = 0; a < machine_.Mem.size(); ++a) {
        const std::uint8_t want = a == 0x0100 ? 0x3E : a == 0x0101 ? 0x01 : a == 0x0102 ? 0xC9 : 0;
        ASSERT_EQ(machine_.Mem[a], want) << a;
    }
    EXPECT_EQ(annotations_.Name(0x4000), "");
    EXPECT_EQ(annotations_.Code(0x4000), ControlCode::CodeNone);
    EXPECT_EQ(annotations_.DisasmEnd, 0x5000);
}

// An empty file is a valid program of no bytes: clearing and setting PC happen all the same.
TEST_F(ImageTest, LoadCpmOfEmptyFileClearsAndSetsPc) {
    ImageResult r = LoadCpm(Write("e.com", ""), machine_, annotations_);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.BytesStored, 0u);
    EXPECT_TRUE(std::all_of(machine_.Mem.begin(), machine_.Mem.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(annotations_.Name(0x4000), "");
    EXPECT_EQ(machine_.State.PC, 0x0100);
}

// FF00H bytes fill 0100 to FFFF, so the byte at offset FF00 lands at 0000 and the next at 0001.
// First and Last then span the whole memory, although 0002 to 00FF was only cleared.
TEST_F(ImageTest, LoadCpmLongerThanFF00WrapsTo0000) {
    std::string bytes(0xFF00 + 2, '\x11');
    bytes[0xFF00] = '\x22';
    bytes[0xFF01] = '\x33';
    ImageResult r = LoadCpm(Write("w.com", bytes), machine_, annotations_);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(machine_.Mem[0x0000], 0x22);
    EXPECT_EQ(machine_.Mem[0x0001], 0x33);
    EXPECT_EQ(machine_.Mem[0x0002], 0x00);
    EXPECT_EQ(machine_.Mem[0xFFFF], 0x11);
    EXPECT_EQ(r.First, 0x0000);
    EXPECT_EQ(r.Last, 0xFFFF);
}

TEST_F(ImageTest, CpmRoundTripRestores0100ToEnd) {
    ASSERT_TRUE(SaveCpm(dir_ / "r.com", machine_.Mem, 0x9ABC).Ok);
    Machine back;
    AnnotationTable notes;
    ASSERT_TRUE(LoadCpm(dir_ / "r.com", back, notes).Ok);
    // 9ABD is the iterator one past the last saved address, 9ABC.
    EXPECT_TRUE(std::equal(back.Mem.begin() + 0x0100, back.Mem.begin() + 0x9ABD, machine_.Mem.begin() + 0x0100));
    // The pattern holds C5 at 9ABD, so a save that wrote one byte too many would show here.
    EXPECT_EQ(back.Mem[0x9ABD], 0);
}

// The file has to be read before anything is cleared; otherwise a missing file or a folder would
// cost the user the program in memory.
TEST_F(ImageTest, LoadCpmOfUnreadableFileChangesNothing) {
    for (const auto& path : {dir_ / "missing.com", dir_}) {
        ImageResult r = LoadCpm(path, machine_, annotations_);
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Error.find(path.string()), std::string::npos) << r.Error;
        EXPECT_FALSE(r.AnnotationsCleared);
    }
    ExpectUnchanged();
}

}  // namespace
