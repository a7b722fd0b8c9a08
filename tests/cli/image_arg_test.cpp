/*
 * Loads small image files through LoadImageArg and checks the extent, entry address, memory,
 * program counter, names and warnings that result. Some tests pass the same files on to RunCli, to
 * see that the commands agree with the loader. The fixture keeps one machine and one annotation
 * table for a whole test, so a later load meets what an earlier one left. The address parser is
 * checked on its own at the end.
 */
#include "cli/image_arg.h"
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/temp_dir.h"

using namespace tolvar;
using namespace tolvar::cli;
namespace fs = std::filesystem;

namespace {

class ImageArgTest : public testing_support::TempDirTest {
protected:
    // Keeps the whole result for the checks that follow and copies the error out so that a failed
    // assertion can print it. Neither machine_ nor notes_ is reset here, which is what lets a test
    // see whether a load clears or keeps older contents.
    bool Load(const std::string& path, std::optional<std::uint16_t> raw = std::nullopt) {
        loaded_ = LoadImageArg(path, raw, machine_, notes_);
        error_ = loaded_.Error;
        return loaded_.Ok;
    }
    Machine machine_;
    AnnotationTable notes_;
    LoadImageResult loaded_;
    std::string error_;
};

TEST_F(ImageArgTest, FormatFollowsExtensionInEitherCase) {
    // The extent runs from the lowest to the highest byte loaded, gap included: records at C000
    // and C100 give C000-C100. The entry is the address of the first record.
    ASSERT_TRUE(Load(Write("a.HEX", ":02C00000AABB00\r\n:01C10000CC00\r\n"))) << error_;
    EXPECT_EQ(loaded_.First, 0xC000);
    EXPECT_EQ(loaded_.Last, 0xC100);
    EXPECT_EQ(loaded_.Entry, 0xC000);
    EXPECT_FALSE(loaded_.Empty);
    EXPECT_EQ(machine_.Mem[0xC100], 0xCC);

    // The BIN header is eight bytes, the first and the last address, low byte first: 0123 and
    // 0124. The last is inclusive, so two data bytes follow.
    ASSERT_TRUE(Load(Write("b.Bin", std::string("\x23\x01\0\0\x24\x01\0\0\x11\x22", 10)))) << error_;
    EXPECT_EQ(loaded_.First, 0x0123);
    EXPECT_EQ(loaded_.Last, 0x0124);
    EXPECT_EQ(loaded_.Entry, 0x0123);
    EXPECT_EQ(machine_.State.PC, 0x0123);

    // 0200 lies outside the three bytes loaded next, so the loss of this name shows that the load
    // clears the whole table and not just the range it fills.
    notes_.SetName(0x0200, "GONE");
    ASSERT_TRUE(Load(Write("c.cOm", "\x3E\x01\xC9"))) << error_;
    EXPECT_EQ(loaded_.First, 0x0100);
    EXPECT_EQ(loaded_.Last, 0x0102);
    EXPECT_EQ(loaded_.Entry, 0x0100);
    EXPECT_EQ(machine_.Mem[0xC000], 0x00);  // a CP/M load clears memory
    EXPECT_EQ(notes_.Name(0x0200), "");
}

// A raw image named .bin (what asm --format bin writes) loads as a BIN image
// as before, with a warning that names the file and suggests --raw; run and
// disasm print it on standard error and go on.
TEST_F(ImageArgTest, RawBytesReadAsBinLoadWithAWarning) {
    // Read as a BIN header, these bytes give first address 003E and last 0006. The last is below
    // the first, so no bytes are declared, and 11 - 8 = 3 are left over.
    const std::string raw = Write("raw.bin", std::string("\x3E\0\0\0\x06\0\0\0\x3E\x42\x76", 11));
    ASSERT_TRUE(Load(raw)) << error_;
    EXPECT_TRUE(loaded_.Empty);
    EXPECT_EQ(loaded_.Warning, raw + ": the BIN header declares no bytes but 3 follow it; if the file is raw bytes "
                                     "(as asm --format bin writes), load it with --raw ADDR");
    const std::string longer = Write("long.bin", std::string("\x00\x01\0\0\x01\x01\0\0\x11\x22\x33", 11));
    ASSERT_TRUE(Load(longer)) << error_;
    EXPECT_NE(loaded_.Warning.find("declares 2 bytes (0100-0101) but 1 more follow them"), std::string::npos)
        << loaded_.Warning;
    ASSERT_TRUE(Load(Write("fit.bin", std::string("\x00\x01\0\0\x01\x01\0\0\x11\x22", 10)))) << error_;
    EXPECT_EQ(loaded_.Warning, "");
    ASSERT_TRUE(Load(raw, 0x0100)) << error_;  // --raw: no header, no warning
    EXPECT_EQ(loaded_.Warning, "");

    for (const char* command : {"run", "disasm", "convert"}) {
        std::vector<std::string> args = {command, longer};
        if (std::string(command) == "convert") args.push_back(P("out.hex"));
        std::ostringstream out, err;
        EXPECT_EQ(cli::RunCli(args, out, err), cli::kExitOk) << command << err.str();
        // Searching backwards from position 0 can match only at the very start, so the warning
        // must be the first thing on standard error.
        EXPECT_EQ(err.str().rfind(std::string("tolvar-cli ") + command + ": warning: " + longer + ": the BIN header", 0),
                  0u)
            << err.str();
    }
}

// .ihx, the name C compilers give Intel HEX, is read (and written by
// convert) as .hex is.
TEST_F(ImageArgTest, IhxIsIntelHex) {
    // Only the last suffix counts, in either case: a.ihx.txt is Unknown, and so is .ihx, which has
    // nothing before its dot.
    const struct {
        const char* name;
        ImageKind kind;
    } names[] = {{"a.ihx", ImageKind::Hex}, {"dir/A.IHX", ImageKind::Hex}, {"a.hex", ImageKind::Hex},
                 {"a.bin", ImageKind::Bin}, {"a.CoM", ImageKind::Cpm},    {".ihx", ImageKind::Unknown},
                 {"a.ihx.txt", ImageKind::Unknown}, {"ihx", ImageKind::Unknown}, {"a.ihxx", ImageKind::Unknown}};
    for (const auto& n : names) EXPECT_EQ(ImageKindOf(n.name), n.kind) << n.name;

    const std::string ihx = Write("p.ihx", ":02C00000AABB00\r\n:00000001FF\r\n");
    ASSERT_TRUE(Load(ihx)) << error_;
    EXPECT_EQ(loaded_.Entry, 0xC000);
    EXPECT_EQ(machine_.Mem[0xC001], 0xBB);
    std::ostringstream out, err;
    ASSERT_EQ(cli::RunCli({"convert", ihx, P("q.IHX")}, out, err), cli::kExitOk) << err.str();
    // The checksum is worked out on writing, not copied from the input's 00: 02+C0+00+00+AA+BB is
    // 227H, and the low byte 27 negated is D9.
    EXPECT_EQ(Slurp("q.IHX").substr(0, 15), ":02C00000AABBD9");
}

TEST_F(ImageArgTest, HexExtentCoversWrapAndEmptyFileLoadsNothing) {
    // Three bytes from FFFF land at FFFF, 0000 and 0001. One first-last pair cannot express a
    // range that wraps, so the extent becomes all of memory, while the entry stays FFFF.
    ASSERT_TRUE(Load(Write("w.hex", ":03FFFF00112233FF\r\n"))) << error_;
    EXPECT_EQ(loaded_.First, 0x0000);
    EXPECT_EQ(loaded_.Last, 0xFFFF);
    EXPECT_EQ(loaded_.Entry, 0xFFFF);

    ASSERT_TRUE(Load(Write("e.hex", ":00000001FF\r\n"))) << error_;
    EXPECT_TRUE(loaded_.Empty);
    EXPECT_EQ(loaded_.Entry, 0x0000);
}

TEST_F(ImageArgTest, RawBytesGoWhereTheAddressSaysWhateverTheName) {
    ASSERT_TRUE(Load(Write("r.dat", "\x01\x02\x03"), 0x8000)) << error_;
    EXPECT_EQ(loaded_.First, 0x8000);
    EXPECT_EQ(loaded_.Last, 0x8002);
    EXPECT_EQ(loaded_.Entry, 0x8000);
    EXPECT_EQ(machine_.Mem[0x8002], 0x03);

    ASSERT_TRUE(Load(Write("r.hex", "\xAA\xBB"), 0xFFFF)) << error_;  // raw even though it says .hex
    EXPECT_EQ(machine_.Mem[0xFFFF], 0xAA);
    EXPECT_EQ(machine_.Mem[0x0000], 0xBB);
    EXPECT_EQ(loaded_.First, 0x0000);
    EXPECT_EQ(loaded_.Last, 0xFFFF);
}

TEST_F(ImageArgTest, FailuresNameTheFileAndChangeNothing) {
    // Set beforehand so that a load which cleared or wrote anything before failing would show up
    // in the checks at the end.
    machine_.Mem[0x0100] = 0x77;
    machine_.State.PC = 0x4321;
    notes_.SetName(0x0100, "KEEP");
    // In short.bin the header declares 0100-0102, three bytes, but one follows; in cut.hex the
    // record announces three bytes and carries one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {Write("x.txt", "abc"), "unknown image type"},
        {Write("short.bin", std::string("\0\1\0\0\2\1\0\0\x3E", 9)), "holds only 1"},
        {Write("cut.hex", ":03010000AA\r\n"), "ends before"},
        {(dir_ / "missing.com").string(), "missing.com"},
    };
    for (const auto& [path, reason] : cases) {
        EXPECT_FALSE(Load(path)) << path;
        EXPECT_NE(error_.find(path), std::string::npos) << error_;
        EXPECT_NE(error_.find(reason), std::string::npos) << error_;
    }
    // One byte more than the 65536 that memory holds: from 0000 the last would wrap onto the
    // first.
    EXPECT_FALSE(Load(Write("big.raw", std::string(65537, 'x')), 0x0000));
    EXPECT_EQ(machine_.Mem[0x0100], 0x77);
    EXPECT_EQ(machine_.State.PC, 0x4321);
    EXPECT_EQ(notes_.Name(0x0100), "KEEP");
}

// Bare digits are read as hex, so 100 means 0100. Five digits are refused, and so is a prefix or
// suffix with no digits, such as 0x or h.
TEST(ParseAddressArg, AcceptsHexInTheUsualSpellings) {
    const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> cases = {
        {"100", 0x0100}, {"0100", 0x0100}, {"ffff", 0xFFFF}, {"0x8000", 0x8000}, {"$C000", 0xC000},
        {"1234h", 0x1234}, {"", std::nullopt}, {"12345", std::nullopt}, {"0x", std::nullopt},
        {"G1", std::nullopt}, {"-1", std::nullopt}, {"h", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(ParseAddressArg(text), want) << text;
}

}  // namespace
