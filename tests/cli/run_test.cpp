// tolvar-cli run: output formats, stopping rules and argument errors.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "tests/support/temp_dir.h"

namespace tolvar {
namespace {

// LD A,08 / LD B,13 / ADD A,B / HALT / NOP, loaded raw at 0100.
const std::string kProgram = std::string("\x3E\x08\x06\x13\x80\x76\x00", 7);

// The command runs inside the test process, so status is the return value of RunCli and the two
// strings are what it wrote to the streams passed in.
struct Result {
    int status;
    std::string out, err;
};

// Each test has a folder of its own, so tests running side by side do not
// share the program file.
class RunCommand : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Written anew for each test, after the base SetUp that the folder comes from.
        path_ = Write("prog.bin", kProgram);
    }

    Result Run(std::vector<std::string> extra) {
        // The test's words come last, so a case that passes --raw itself gives that option a
        // second time.
        std::vector<std::string> args = {"run", path_, "--raw", "100"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out, err;
        const int status = cli::RunCli(args, out, err);
        return {status, out.str(), err.str()};
    }

    std::string path_;
};

TEST_F(RunCommand, PrintsTheMachineAfterOneStepByDefault) {
    const Result r = Run({});
    EXPECT_EQ(r.status, cli::kExitOk);
    // Cuts the text just before the T-state figure, which leaves the space after stop=steps in the
    // expected string. Only A, PC and R reflect the one LD A,08 that ran; B to L show the values
    // the machine starts with.
    EXPECT_EQ(r.out.substr(0, r.out.rfind("tstates=")),
              "A=08 F=00 B=13 C=27 D=31 E=43 H=55 L=66 IX=0000 IY=0000\n"
              "A'=00 F'=00 B'=00 C'=00 D'=00 E'=00 H'=00 L'=00\n"
              "PC=0102 SP=7FFF I=13 R=02 S=0 Z=0 H=0 P=0 N=0 C=0\n"
              "steps=1 halted=0 stop=steps ");
    EXPECT_EQ(r.err, "");
}

TEST_F(RunCommand, StopsAfterTheFirstHaltWhichCounts) {
    // The second value is 2^64 - 1, the largest count that fits in 64 bits; one more is refused in
    // the bad-argument test below. Both limits lie beyond the HALT, so the run ends after 4
    // instructions either way.
    for (const std::string steps : {"10", "18446744073709551615"}) {
        const Result r = Run({"--steps", steps});
        EXPECT_EQ(r.status, cli::kExitOk);
        EXPECT_NE(r.out.find("A=1B "), std::string::npos) << r.out;
        // PC stays on the HALT at 0105 instead of moving past it to the NOP.
        EXPECT_NE(r.out.find("PC=0105 "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nsteps=4 halted=1 stop=halt tstates="), std::string::npos) << r.out;
    }
    // Zero is a valid count: nothing runs and the start state is printed.
    const Result none = Run({"--steps", "0"});
    EXPECT_NE(none.out.find("PC=0100 "), std::string::npos) << none.out;
    EXPECT_NE(none.out.find("steps=0 halted=0"), std::string::npos) << none.out;
}

TEST_F(RunCommand, PcOptionStartsElsewhere) {
    // Both loads are skipped, so B holds its start value 13 and the sum is 00 + 13 = 13 hex.
    const Result r = Run({"--pc", "104", "--steps", "1"});  // ADD A,B with A = 00
    EXPECT_EQ(r.status, cli::kExitOk);
    EXPECT_NE(r.out.find("A=13 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PC=0105 "), std::string::npos) << r.out;
}

TEST_F(RunCommand, JsonCarriesTheSameValues) {
    // Asks for one step more than the program has before it halts; steps must report the 4 that
    // ran.
    const Result r = Run({"--steps", "5", "--json"});
    ASSERT_EQ(r.status, cli::kExitOk);
    const auto j = nlohmann::json::parse(r.out);
    // Registers are hex strings, while flags, steps and halted are numbers. The JSON library does
    // not treat true as equal to 1, so a change to booleans would fail here.
    EXPECT_EQ(j["A"], "1B");
    EXPECT_EQ(j["F"], "00");
    EXPECT_EQ(j["A'"], "00");
    EXPECT_EQ(j["PC"], "0105");
    EXPECT_EQ(j["SP"], "7FFF");
    EXPECT_EQ(j["R"], "05");
    EXPECT_EQ(j["flags"]["Z"], 0);
    EXPECT_EQ(j["steps"], 4);
    EXPECT_EQ(j["halted"], 1);
    EXPECT_FALSE(j.contains("trace"));
}

// --chip: the same program with the chip's flag bits 5 and 3 (ADD A,B gives
// 1B: bit 3), and chip=1 on the final line and in the JSON object; the
// default output has neither.
TEST_F(RunCommand, ChipModeSaysSoAndKeepsFlagBits) {
    const Result text = Run({"--steps", "5", "--chip"});
    ASSERT_EQ(text.status, cli::kExitOk) << text.err;
    // The sum 1B is 0001 1011 in binary: bit 3 is set and bit 5 clear, so F is 08, where the
    // default mode shows 00.
    EXPECT_EQ(text.out.substr(0, 10), "A=1B F=08 ") << text.out;
    // The 22 T-states are 7 + 7 for the two loads and 4 + 4 for ADD and HALT.
    EXPECT_NE(text.out.find("\nsteps=4 halted=1 stop=halt tstates=22 chip=1\n"), std::string::npos) << text.out;

    const auto chip = nlohmann::json::parse(Run({"--steps", "5", "--chip", "--json"}).out);
    EXPECT_EQ(chip["F"], "08");
    EXPECT_EQ(chip["chip"], 1);
    const auto plain = nlohmann::json::parse(Run({"--steps", "5", "--json"}).out);
    EXPECT_EQ(plain["F"], "00");
    EXPECT_FALSE(plain.contains("chip"));
    EXPECT_EQ(Run({"--steps", "5"}).out.find("chip"), std::string::npos);

    // A CP/M program (JP 0000: a warm boot at once) with --regs.
    const std::string com = Write("boot.com", std::string("\xC3\x00\x00", 3));
    // Calls RunCli directly, because Run would load prog.bin with --raw.
    std::ostringstream out, err;
    EXPECT_EQ(cli::RunCli({"run", com, "--cpm", "--chip", "--regs"}, out, err), cli::kExitOk) << err.str();
    EXPECT_NE(out.str().find(" halted=0 chip=1\n"), std::string::npos) << out.str();

    // convert has no --chip.
    std::ostringstream out2, err2;
    EXPECT_EQ(cli::RunCli({"convert", path_, "copy.hex", "--raw", "100", "--chip"}, out2, err2), cli::kExitUsage);
    // The message must name --chip, which ties the failure to that option and not to another word
    // of the command.
    EXPECT_NE(err2.str().find("--chip"), std::string::npos) << err2.str();
}

TEST_F(RunCommand, TraceShowsEachInstructionAndItsResult) {
    const Result text = Run({"--steps", "2", "--trace"});
    ASSERT_EQ(text.status, cli::kExitOk);
    // In text form an instruction line is followed by three lines of registers, so the second
    // instruction is the fifth line.
    std::istringstream lines(text.out);
    std::string first, regs1, regs2, regs3, second;
    std::getline(lines, first);
    std::getline(lines, regs1);
    std::getline(lines, regs2);
    std::getline(lines, regs3);
    std::getline(lines, second);
    EXPECT_EQ(first.substr(0, 13), "0100  3E 08  ");
    EXPECT_NE(first.find("LD"), std::string::npos) << first;
    EXPECT_EQ(regs1.substr(0, 5), "A=08 ");
    // The registers are those after the instruction: PC already points at the next one, 0102.
    EXPECT_EQ(regs3.substr(0, 8), "PC=0102 ");
    EXPECT_EQ(second.substr(0, 13), "0102  06 13  ");

    const Result json = Run({"--steps", "9", "--trace", "--json"});
    ASSERT_EQ(json.status, cli::kExitOk);
    const auto j = nlohmann::json::parse(json.out);
    // Four entries for a limit of 9: the HALT is traced and nothing follows it. ASSERT keeps the
    // indexing below within the array.
    ASSERT_EQ(j["trace"].size(), 4u);
    EXPECT_EQ(j["trace"][2]["address"], "0104");
    EXPECT_EQ(j["trace"][2]["bytes"], "80");
    EXPECT_EQ(j["trace"][2]["registers"]["A"], "1B");
    EXPECT_EQ(j["trace"][3]["registers"]["PC"], "0105");
    EXPECT_EQ(j["steps"], 4);
}

TEST_F(RunCommand, BadArgumentsAndFilesExitWithStatus2) {
    // 18446744073709551616 is 2^64, one more than a 64-bit count can hold, and 12345 has one hex
    // digit too many for a 16-bit address.
    const std::vector<std::vector<std::string>> cases = {
        {"--steps=-3"}, {"--steps", "abc"}, {"--steps", "1.5"}, {"--steps", ""},
        {"--steps", "18446744073709551616"}, {"--steps", "99999999999999999999999"},
        {"--pc", "XYZ"}, {"--pc", "12345"}, {"--raw", "G"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c);
        // The messages use c[0] alone, since the "--steps=-3" case is a single word.
        EXPECT_EQ(r.status, cli::kExitUsage) << c[0];
        EXPECT_EQ(r.out, "") << c[0];
        EXPECT_NE(r.err, "") << c[0];
    }
    std::ostringstream out, err;
    // A file that can't be opened gives the same status as a bad argument, and the message must
    // contain its path.
    EXPECT_EQ(cli::RunCli({"run", "/nonexistent/prog.bin", "--raw", "100"}, out, err), cli::kExitUsage);
    EXPECT_NE(err.str().find("/nonexistent/prog.bin"), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace tolvar
