// tolvar-cli run --profile, --profile-calls and --coverage: the files, the
// run's own output left as it is, the coverage read back by disasm and
// reassembled, CP/M runs, and the bad paths.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "common/file_io.h"
#include "tests/cli/call_loop_program.h"
#include "tests/support/temp_dir.h"

namespace tolvar {
namespace {

std::string Program() { return testing_support::CallLoopProgram(); }

struct Outcome {
    int status;
    std::string out, err;
};

class RunProfileCommand : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        path_ = Write("loop.bin", Program());
    }
    Outcome Cli(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        const int status = cli::RunCli(args, out, err);
        return {status, out.str(), err.str()};
    }
    Outcome Run(std::vector<std::string> extra) {
        std::vector<std::string> args = {"run", path_, "--raw", "100", "--steps", "100"};
        args.insert(args.end(), extra.begin(), extra.end());
        return Cli(args);
    }
    std::string path_;
};

TEST_F(RunProfileCommand, WritesTheThreeFilesAndLeavesTheOutputAsItIs) {
    const Outcome plain = Run({});
    const std::string symbols = Write("names.sym", "Sub EQU 0110H\nLoop EQU 0102H\n");
    const Outcome profiled = Run({"--profile", P("p.csv"), "--profile-calls", P("c.csv"), "--coverage", P("cov.ann"),
                                  "--symbols", symbols});
    ASSERT_EQ(profiled.status, cli::kExitOk) << profiled.err;
    EXPECT_EQ(profiled.out, plain.out);
    EXPECT_EQ(profiled.err, "");
    EXPECT_NE(plain.out.find("stop=halt tstates=291\n"), std::string::npos) << plain.out;
    EXPECT_EQ(Slurp("p.csv"),
              "address,label,count,tstates\n"
              "0100,,1,7\n"
              "0102,Loop,5,85\n"
              "0105,,5,60\n"
              "0107,,1,4\n"
              "0110,Sub,5,65\n"
              "0113,,5,20\n"
              "0114,,5,50\n");
    EXPECT_EQ(Slurp("c.csv"),
              "address,label,calls,inclusive_tstates,exclusive_tstates,min_tstates,max_tstates\n"
              "0110,Sub,5,135,135,27,27\n");
    const std::string coverage = Slurp("cov.ann");
    EXPECT_NE(coverage.find("0100-0107 I"), std::string::npos) << coverage;
    EXPECT_NE(coverage.find("0110-0114 I"), std::string::npos) << coverage;
    EXPECT_EQ(coverage.find('='), std::string::npos) << "no names: " << coverage;

    // The debugger's options and --json combine; the sum rule holds.
    const Outcome json = Run({"--break", "113 if A = 3", "--json", "--profile", P("q.csv")});
    ASSERT_EQ(json.status, cli::kExitOk) << json.err;
    EXPECT_NE(json.out.find("\"stop\":\"breakpoint\""), std::string::npos) << json.out;
    EXPECT_EQ(Slurp("q.csv").rfind("address,label,count,tstates\n0100,,1,7\n0102,,4,68\n", 0), 0u) << Slurp("q.csv");
}

// Executed code I, data only read B: the disassembly of the coverage
// assembles back to the image's bytes.
TEST_F(RunProfileCommand, CoverageDisassemblesAndReassemblesToTheSameBytes) {
    // 0000 LD SP,0100 / LD A,(000F) / CALL 000B / HALT / NOP (never run)
    // 000B INC A / RET / 2 bytes never touched / 000F data 42
    const std::string bytes("\x31\x00\x01\x3A\x0F\x00\xCD\x0B\x00\x76\x00\x3C\xC9\x00\x00\x42", 16);
    const std::string image = Write("prog.bin", bytes);
    const Outcome ran = Cli({"run", image, "--raw", "0", "--steps", "100", "--coverage", P("cov.ann")});
    ASSERT_EQ(ran.status, cli::kExitOk) << ran.err;
    const std::string coverage = Slurp("cov.ann");
    EXPECT_NE(coverage.find("0000-0009 I"), std::string::npos) << coverage;
    EXPECT_NE(coverage.find("000B-000C I"), std::string::npos) << coverage;
    EXPECT_NE(coverage.find("000F B"), std::string::npos) << coverage;

    const Outcome dis = Cli({"disasm", image, "--raw", "0", "--annotations", P("cov.ann"), "-o", P("prog.z80")});
    ASSERT_EQ(dis.status, cli::kExitOk) << dis.err;
    EXPECT_NE(Slurp("prog.z80").find("DEFB"), std::string::npos) << Slurp("prog.z80");
    const Outcome as = Cli({"asm", P("prog.z80"), "-f", "bin", "-o", P("again.bin"), "-l", P("again.lst")});
    ASSERT_EQ(as.status, cli::kExitOk) << as.err << Slurp("again.lst");
    EXPECT_EQ(Slurp("again.bin"), bytes) << Slurp("prog.z80");
}

// A CP/M program: the BDOS call served outside the run loop counts as the
// JP at 0005, as in the run's T-states.
TEST_F(RunProfileCommand, CpmRunsCountTheServedCalls) {
    // LD C,2 / LD E,'A' / CALL 5 / RET (a warm boot)
    const std::string com = Write("a.com", std::string("\x0E\x02\x1E\x41\xCD\x05\x00\xC9", 8));
    const Outcome r = Cli({"run", com, "--cpm", "--profile", P("p.csv"), "--profile-calls", P("c.csv")});
    ASSERT_EQ(r.status, cli::kExitOk) << r.err;
    ASSERT_EQ(r.out.substr(0, 2), "A\n") << r.out;
    const std::string profile = Slurp("p.csv");
    std::uint64_t sum = 0;
    std::istringstream rows(profile);
    std::string row;
    std::getline(rows, row);
    while (std::getline(rows, row)) sum += std::stoull(row.substr(row.rfind(',') + 1));
    EXPECT_NE(r.out.find(" stop=warmboot tstates=" + std::to_string(sum) + "\n"), std::string::npos) << r.out << profile;
    EXPECT_NE(profile.find("0005,,1,10\n"), std::string::npos) << profile;
    EXPECT_EQ(profile.find("FE06"), std::string::npos) << profile;
    EXPECT_EQ(Slurp("c.csv"),
              "address,label,calls,inclusive_tstates,exclusive_tstates,min_tstates,max_tstates\n"
              "0005,,1,10,10,10,10\n");
}

TEST_F(RunProfileCommand, BadPathsFailBeforeTheRunAndFailedWritesKeepTheOutput) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--profile", P("missing/p.csv")}, P("missing/p.csv") + ": the folder does not exist"},
        {{"--coverage", dir_.string()}, dir_.string() + ": is a folder, not a file"},
        {{"--profile-calls", path_}, "the calls profile would overwrite the image"},
        {{"--profile", P("x.csv"), "--coverage", P("x.csv")}, "are the same file"},
    };
    for (const auto& c : cases) {
        const Outcome r = Run(c.args);
        EXPECT_EQ(r.status, cli::kExitUsage) << c.message;
        EXPECT_EQ(r.out, "") << "nothing ran: " << c.message;
        EXPECT_EQ(r.err.rfind("tolvar-cli run: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }

    // A write that fails at the end: reported, the run's output kept,
    // nothing of that file written.
    const Outcome plain = Run({});
    const WriteCall previous =
        SetWriteCallForTesting([](int, const void*, std::size_t) -> long { return errno = ENOSPC, -1; });
    const Outcome full = Run({"--profile", P("full.csv")});
    SetWriteCallForTesting(previous);
    EXPECT_EQ(full.status, cli::kExitUsage);
    EXPECT_EQ(full.out, plain.out);
    EXPECT_NE(full.err.find("full.csv: No space left on device"), std::string::npos) << full.err;
    EXPECT_FALSE(std::filesystem::exists(P("full.csv")));
}

}  // namespace
}  // namespace tolvar
