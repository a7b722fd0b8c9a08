/*
 * Runs the convert subcommand in-process through RunCli on small images in a temporary folder,
 * then compares the output files byte for byte. The fixture's Run keeps both console streams of
 * the latest call, so a test reads its messages before running again. The first test is a chain in
 * which each conversion reads the file the previous one wrote, so an early failure spreads to the
 * later steps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/cli.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class ConvertCli : public tolvar::testing_support::TempDirTest {
protected:
    // Takes the arguments by value, so putting the subcommand name in front leaves the caller's
    // list, such as a table row, unchanged.
    int Run(std::vector<std::string> args) {
        out_.str("");
        err_.str("");
        args.insert(args.begin(), "convert");
        return tolvar::cli::RunCli(args, out_, err_);
    }
    std::ostringstream out_, err_;
};

// Low byte first: start 0100, two zeros, end 0102 (inclusive), two zeros, then the three bytes of
// code. The explicit length is needed because the first byte is NUL and would otherwise end the
// string at once.
const std::string kBin("\x00\x01\x00\x00\x02\x01\x00\x00\x3E\x01\xC9", 11);
// The checksum brings the record's sum to zero modulo 256: 03+01+00+00+3E+01+C9 is 10C, and 0C+F4
// is 100.
const std::string kHex = ":030100003E01C9F4\r\n:00000001FF\r\n";

TEST_F(ConvertCli, ConvertsBetweenEveryPairOfFormats) {
    Write("p.bin", kBin);
    EXPECT_EQ(Run({P("p.bin"), P("p.hex")}), 0) << err_.str();
    EXPECT_EQ(Slurp("p.hex"), kHex);
    EXPECT_NE(out_.str().find("0100-0102"), std::string::npos) << out_.str();

    // The upper-case extension must select the same format, both here as output and below as
    // input.
    EXPECT_EQ(Run({P("p.hex"), P("q.BIN")}), 0) << err_.str();
    EXPECT_EQ(Slurp("q.BIN"), kBin);

    EXPECT_EQ(Run({P("q.BIN"), P("p.com")}), 0) << err_.str();
    EXPECT_EQ(Slurp("p.com"), "\x3E\x01\xC9");

    // A .com file carries no address, so getting the same hex back shows that it loads at 0100.
    EXPECT_EQ(Run({P("p.com"), P("r.hex")}), 0) << err_.str();
    EXPECT_EQ(Slurp("r.hex"), kHex);
}

TEST_F(ConvertCli, RangeOptionsAndRawInput) {
    Write("code.raw", "\x11\x22\x33\x44");
    // The four bytes occupy 8000 to 8003 and both bounds are inclusive, so 22 and 33 remain.
    // Addresses are read as hex with or without 0x.
    EXPECT_EQ(Run({P("code.raw"), P("a.bin"), "--raw", "0x8000", "--from", "8001", "--to", "8002"}), 0) << err_.str();
    EXPECT_EQ(Slurp("a.bin"), std::string("\x01\x80\x00\x00\x02\x80\x00\x00\x22\x33", 10));

    // A CP/M image runs from 0100 to --to, whatever lies there.
    Write("low.raw", "\xAA");
    // Only 0100 is loaded; 0101 to 0103 come out as zeros.
    EXPECT_EQ(Run({P("low.raw"), P("b.com"), "--raw", "0100", "--to", "0103"}), 0) << err_.str();
    EXPECT_EQ(Slurp("b.com"), std::string("\xAA\x00\x00\x00", 4));
}

// The addresses between 0101 and EFFF must not be filled in. The input checksums of 00 do not
// match their records, yet the conversion succeeds and writes computed ones: 01+01+00+00+AA is AC,
// giving 54.
TEST_F(ConvertCli, HexToHexKeepsOnlyTheAddressesTheInputHeld) {
    Write("gaps.hex", ":01010000AA00\r\n:01F00000BB00\r\n:00000001FF\r\n");
    EXPECT_EQ(Run({P("gaps.hex"), P("out.hex")}), 0) << err_.str();
    EXPECT_EQ(Slurp("out.hex"), ":01010000AA54\r\n:01F00000BB54\r\n:00000001FF\r\n");
}

TEST_F(ConvertCli, ErrorsGoToStandardErrorWithStatusTwoAndWriteNothing) {
    Write("p.bin", kBin);
    Write("empty.hex", ":00000001FF\r\n");
    Write("zero.raw", "\x01");
    Write("keep.hex", "keep me");
    Write("keep.com", "keep me");
    struct Case {
        std::vector<std::string> args;
        // Text that standard error must contain; it also labels a failing case.
        std::string mention;
    } cases[] = {
        {{P("p.bin"), P("out.txt")}, "unknown output type"},
        {{Write("x.dat", "abc"), P("keep.hex")}, "unknown image type"},
        {{P("none.hex"), P("keep.hex")}, "none.hex"},
        {{P("p.bin"), P("keep.hex"), "--from", "XYZ"}, "--from \"XYZ\""},
        {{P("p.bin"), P("keep.hex"), "--raw", "10000"}, "--raw \"10000\""},
        {{P("p.bin"), P("keep.hex"), "--from", "0200", "--to", "0100"}, "start lies above its end"},
        {{P("empty.hex"), P("keep.hex")}, "holds no bytes"},
        {{P("zero.raw"), P("keep.com"), "--raw", "0"}, "below 0100"},
        {{P("p.bin"), P("keep.com"), "--from", "0200"}, "always starts at 0100"},
        {{P("p.bin"), P("no/such/dir/x.hex")}, "x.hex"},
        {{P("p.bin")}, "OUTPUT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), tolvar::cli::kExitUsage) << c.mention;
        EXPECT_NE(err_.str().find(c.mention), std::string::npos) << c.mention << ": " << err_.str();
        EXPECT_EQ(out_.str(), "");
    }
    // Refused conversions named these existing files as output, so opening one for writing before
    // the checks would have emptied it.
    EXPECT_EQ(Slurp("keep.hex"), "keep me");
    EXPECT_EQ(Slurp("keep.com"), "keep me");
    EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

}  // namespace
