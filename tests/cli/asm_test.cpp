/*
 * Runs the asm command in a temporary directory and checks its exit status, its messages and the
 * files it leaves. The cases write sources, pass arguments to Run, which puts the command name in
 * front and empties both streams, and then read the results back. Status 0 means a clean run, 1
 * errors in the source, and 2 a file or argument problem.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/cli.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class AsmCli : public tolvar::testing_support::TempDirTest {
protected:
    int Run(std::vector<std::string> args) {
        out_.str("");
        err_.str("");
        args.insert(args.begin(), "asm");
        return tolvar::cli::RunCli(args, out_, err_);
    }
    std::ostringstream out_, err_;
};

const char* const kClean = "START: LD A,5\n JR START\n END START\n";

TEST_F(AsmCli, DerivesTheFileNamesPerFormat) {
    const std::string src = Write("prog.asm", kClean);
    EXPECT_EQ(Run({src}), 0) << err_.str();
    // The record starts with 04 data bytes at address 0000 and type 00.
    EXPECT_EQ(Slurp("prog.HEX").substr(0, 9), ":04000000");
    EXPECT_NE(Slurp("prog.HEX").find(":00000001FF\r\n"), std::string::npos);
    EXPECT_EQ(Slurp("prog.LST").substr(0, src.size() + 2), src + "\r\n");
    EXPECT_EQ(err_.str(), "");

    EXPECT_EQ(Run({src, "--format", "com"}), 0) << err_.str();
    EXPECT_EQ(Slurp("prog.com"), std::string("\x3E\x05\x18\xFC", 4));
    EXPECT_NE(Slurp("prog.LST").find("0100 3E05      START: LD A,5\r\n"), std::string::npos);
    EXPECT_NE(out_.str().find("0100"), std::string::npos) << out_.str();

    EXPECT_EQ(Run({src, "-f", "BIN"}), 0) << err_.str();
    // The bytes equal the com ones because JR is relative: FC goes back 4 from the end of the
    // program to START. Only the listed addresses change, from 0100 to 0000.
    EXPECT_EQ(Slurp("prog.bin"), std::string("\x3E\x05\x18\xFC", 4));
    EXPECT_NE(Slurp("prog.LST").find("0000 3E05      START: LD A,5\r\n"), std::string::npos);

    EXPECT_EQ(Run({src, "-f", "com", "-o", P("out.obj"), "-l", P("out.txt")}), 0) << err_.str();
    EXPECT_EQ(Slurp("out.obj"), std::string("\x3E\x05\x18\xFC", 4));
    EXPECT_NE(Slurp("out.txt").find("Symbol Table\r\nSTART           0100   \r\n"), std::string::npos);
}

TEST_F(AsmCli, ReportsEachMessageWithItsLineAndExitsOne) {
    const std::string src = Write("bad.z80", " NOP\n LD A,FOO\n FROB\n DB 12AB\n");
    EXPECT_EQ(Run({src}), 1);
    EXPECT_EQ(err_.str(), src + ":2: ### Undefined Symbol Referenced - FOO\n" + src +
                              ":3: ### Undefined Opcode - FROB\n" + src + ":4: ### Bad Number - 12AB\n");
    // The listing is written even when the source has errors.
    EXPECT_NE(Slurp("bad.LST").find("### Undefined Opcode - FROB\r\n\r\n"), std::string::npos);
}

TEST_F(AsmCli, FileProblemsExitTwoAndWriteNothing) {
    EXPECT_EQ(Run({P("missing.asm")}), 2);
    EXPECT_NE(err_.str().find("missing.asm"), std::string::npos) << err_.str();

    const std::string src = Write("p.asm", kClean);
    EXPECT_EQ(Run({src, "-l", P("no/such/dir/p.LST")}), 2);
    EXPECT_NE(err_.str().find("Assembly Failed - "), std::string::npos) << err_.str();
    // The object path itself was usable, but a listing that cannot be written must not leave an
    // object behind.
    EXPECT_FALSE(fs::exists(P("p.HEX")));

    // Naming the source as the object is refused, which keeps the source from being overwritten.
    EXPECT_EQ(Run({src, "-o", src}), 2);
    EXPECT_EQ(Slurp("p.asm"), kClean);
    EXPECT_FALSE(fs::exists(P("p.LST")));

    EXPECT_EQ(Run({src, "--format", "elf"}), 2);
}

}  // namespace
