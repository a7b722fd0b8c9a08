// disasm --chip and asm --chip through tolvar-cli: the chip disassembly of
// any bytes assembles back to them with asm --chip; run --trace --chip shows
// the chip's instructions.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tests/support/temp_dir.h"

namespace {

struct Result {
    int status;
    std::string out, err;
};

class ChipCli : public tolvar::testing_support::TempDirTest {
protected:
    Result Run(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        const int status = tolvar::cli::RunCli(args, out, err);
        return {status, out.str(), err.str()};
    }
};

TEST_F(ChipCli, ChipDisassemblyOfRandomBytesAssemblesBack) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::string bytes(0x3000, '\0');
        for (char& b : bytes) b = static_cast<char>(random());
        // Prefixes and undocumented forms far more often than chance gives them.
        for (std::size_t at = 0; at + 4 < bytes.size(); at += 7) bytes[at] = "\xDD\xFD\xED\xCB"[random() % 4];
        // NOPs at the end: the last instruction's operands are in the image.
        bytes.append(4, '\0');
        Write("r.bin", bytes);
        const Result dis = Run({"disasm", P("r.bin"), "--raw", "0", "--chip", "-o", P("r.z80")});
        ASSERT_EQ(dis.status, 0) << dis.err;
        const Result as = Run({"asm", P("r.z80"), "--chip", "-f", "bin", "-o", P("back.bin"), "-l", P("r.lst")});
        ASSERT_EQ(as.status, 0) << as.err;
        EXPECT_TRUE(Slurp(dir_ / "back.bin") == bytes);
    }
}

TEST_F(ChipCli, ChipFormsNeedChipOnBothSides) {
    // LD A,(IX-01H); LD IXH,05H; SLL B; DD alone before NOP.
    Write("c.bin", std::string("\xDD\x7E\xFF\xDD\x26\x05\xCB\x30\xDD\x00", 10));
    const Result chip = Run({"disasm", P("c.bin"), "--raw", "0", "--chip"});
    ASSERT_EQ(chip.status, 0) << chip.err;
    EXPECT_EQ(chip.out,
              "        ORG   00000H          ;\r\n"
              "        LD    A,(IX-01H)      ;0000 DD7EFF\r\n"
              "        LD    IXH,05H         ;0003 DD2605\r\n"
              "        SLL   B               ;0006 CB30\r\n"
              "        DEFB  DDH             ;0008 DD\r\n"
              "        NOP                   ;0009 00\r\n");
    // Without --chip: the default lines, the undocumented ones as DB.
    const Result plain = Run({"disasm", P("c.bin"), "--raw", "0"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("LD    A,(IX+FFH)"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("illop B"), std::string::npos) << plain.out;

    Write("c.z80", chip.out);
    const Result as = Run({"asm", P("c.z80"), "-f", "bin", "-o", P("c2.bin"), "-l", P("c.lst")});
    EXPECT_EQ(as.status, tolvar::cli::kExitAsmErrors);
    EXPECT_NE(as.err.find("### Undefined Opcode - SLL"), std::string::npos) << as.err;
}

TEST_F(ChipCli, TraceShowsWhatTheChipRuns) {
    // LD IXH,05H; DD before NOP (one step of two bytes); ED 63 (LD (nn),HL,
    // four bytes); HALT.
    Write("t.bin", std::string("\xDD\x26\x05\xDD\x00\xED\x63\x00\x20\x76", 10));
    const Result chip = Run({"run", P("t.bin"), "--raw", "100", "--trace", "--chip", "--steps", "4"});
    ASSERT_EQ(chip.status, 0) << chip.err;
    for (const char* line : {"0100  DD 26 05     LD    IXH,05H\n", "0103  DD 00        NOP\n",
                             "0105  ED 63 00 20  LD    (L2000),HL\n", "0109  76           HALT  \n"})
        EXPECT_NE(chip.out.find(line), std::string::npos) << line << chip.out;
    // The default mode's trace is as before.
    const Result plain = Run({"run", P("t.bin"), "--raw", "100", "--trace", "--steps", "1"});
    EXPECT_NE(plain.out.find("0100  DD 26         $BAD OPCODE\n"), std::string::npos) << plain.out;
}

}  // namespace
