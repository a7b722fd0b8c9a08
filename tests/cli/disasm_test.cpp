/*
 * Runs the disasm command in process through RunCli and checks its exit status, its listing and
 * its error text. SetUp writes a five-byte image into the test's folder, and Run empties both
 * streams first, so each check sees only the latest run. Listings are compared whole, CR LF line
 * ends included.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>

#include "cli/cli.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class DisasmCli : public tolvar::testing_support::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The length 5 keeps the 00 byte inside the image; a plain C string would end there and
        // lose the 01 after it. C3 00 01 is a jump to 0100, low byte first.
        Write("prog.com", std::string("\x3E\x41\xC3\x00\x01", 5));
    }
    int Run(std::vector<std::string> args) {
        out_.str("");
        err_.str("");
        args.insert(args.begin(), "disasm");
        return tolvar::cli::RunCli(args, out_, err_);
    }
    std::ostringstream out_, err_;
};

// The jump's target is named on its own line too, and an ORG leads: the
// export is a source that assembles again.
constexpr const char* kProgram =
    "        ORG   00100H          ;\r\n"
    "L0100   LD    A,41H           ;0100 3E41\r\n"
    "        JP    L0100           ;0102 C30001\r\n";

TEST_F(DisasmCli, RendersTheImageExtentToStandardOutputOrAFile) {
    EXPECT_EQ(Run({(dir_ / "prog.com").string()}), 0) << err_.str();
    EXPECT_EQ(out_.str(), kProgram);

    EXPECT_EQ(Run({(dir_ / "prog.com").string(), "--raw", "0100", "-o", (dir_ / "out.z80").string()}), 0)
        << err_.str();
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(Slurp(dir_ / "out.z80"), kProgram);
}

TEST_F(DisasmCli, ExplicitRange) {
    // The end address is inclusive and names where an instruction starts: 0102 to 0102 still lists
    // all three bytes of the JP.
    EXPECT_EQ(Run({(dir_ / "prog.com").string(), "--raw", "100", "--from", "0102", "--to", "102"}), 0);
    // The target is outside the range: an EQU defines it.
    EXPECT_EQ(out_.str(),
              "        ORG   00102H          ;\r\n"
              "L0100   EQU   00100H          ;\r\n"
              "        JP    L0100           ;0102 C30001\r\n");
    EXPECT_EQ(Run({(dir_ / "prog.com").string(), "--raw", "100", "--from", "200", "--to", "100"}),
              tolvar::cli::kExitUsage);
    EXPECT_EQ(err_.str(), "tolvar-cli disasm: --from 0200 is above --to 0100\n");
    EXPECT_EQ(out_.str(), "");
}

TEST_F(DisasmCli, BadArgumentsAndUnwritableOutputKeepTheOldFile) {
    const std::string image = (dir_ / "prog.com").string();
    const std::string old = (dir_ / "old.z80").string();
    Write(old, "keep me");
    struct Case {
        std::vector<std::string> args;
        std::string mention;
    } cases[] = {
        {{image, "--from", "XYZ", "-o", old}, "XYZ"},
        {{image, "--to", "12345", "-o", old}, "12345"},
        {{image, "--raw", "-1", "-o", old}, "-1"},
        {{(dir_ / "none.bin").string(), "-o", old}, "none.bin"},
        {{image, "-o", (dir_ / "no" / "such" / "x.z80").string()}, "x.z80"},
        {{image, "-o", dir_.string()}, "is a folder"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), tolvar::cli::kExitUsage) << c.mention;
        EXPECT_NE(err_.str().find(c.mention), std::string::npos) << err_.str();
        // Checked after each case because most of them name this file as their output: a refused
        // run must not truncate it.
        EXPECT_EQ(Slurp(old), "keep me");
    }
    // Root passes over permission bits, so the run would succeed there. Mode 0555 forbids new
    // entries in the folder but leaves old.z80 itself writable, so a plain overwrite would not
    // fail as expected here.
    if (::geteuid() != 0) {
        ::chmod(dir_.c_str(), 0555);
        EXPECT_EQ(Run({image, "-o", old}), tolvar::cli::kExitUsage);
        EXPECT_NE(err_.str().find("old.z80"), std::string::npos) << err_.str();
        ::chmod(dir_.c_str(), 0755);
        EXPECT_EQ(Slurp(old), "keep me");
    }
}

}  // namespace
