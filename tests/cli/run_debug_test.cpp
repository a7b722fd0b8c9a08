// tolvar-cli run with the debugger's options: stops, budget, step over,
// output and argument errors.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "tests/cli/call_loop_program.h"
#include "tests/support/temp_dir.h"

namespace tolvar {
namespace {

// Runs the run command in-process through cli::RunCli and checks exit status, standard output and
// standard error for stops, step limits, symbol names, watches and malformed options. The fixture
// writes one program to a fresh file, and its Run puts the load arguments in front of the words
// under test. Most expected step counts follow from that program: one instruction, five passes of
// five, then a HALT, 27 in all, with 0113 reached after 3, 8, 13, 18 and 23 steps while A counts
// up from 0. Changing the shared program therefore shifts the expected steps and addresses here.
std::string Program() { return testing_support::CallLoopProgram(); }

struct Result {
    int status;
    std::string out, err;
    std::string Last() const {
        // Relies on the output ending in a newline: end is that newline, and start is the one
        // before it. For "a\nbc\n" end is 4 and start is 1, which gives "bc". With a single line
        // rfind returns npos, and start + 1 wraps to 0, so the whole line is returned.
        const std::size_t end = out.size() - 1, start = out.rfind('\n', end - 1);
        return out.substr(start + 1, end - start - 1);
    }
};

class RunDebugCommand : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        // GoogleTest calls just the overriding SetUp, so the base class has to be set up from
        // here, before Write uses its folder.
        TempDirTest::SetUp();
        path_ = Write("loop.bin", Program());
    }
    Result Run(std::vector<std::string> extra) {
        // The address after --raw is hex, so the program sits at 0100 and the addresses in the
        // tests count from there.
        std::vector<std::string> args = {"run", path_, "--raw", "100"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out, err;
        const int status = cli::RunCli(args, out, err);
        return {status, out.str(), err.str()};
    }
    std::string path_;
};

// The last line up to " tstates=": T-state figures belong to the executor's
// own tests.
std::string Stop(const Result& r) { return r.Last().substr(0, r.Last().find(" tstates=")); }

TEST_F(RunDebugCommand, StopsAndTheirLastLine) {
    // A breakpoint or --until stops before the instruction at its address runs: --until 107 gives
    // 26 steps and halted=0, while running the HALT there makes 27. With --step-over a whole call
    // is one step of --steps, but steps= still counts what was executed: one instruction plus
    // CALL, two in the subroutine and RET make 5. --max-steps counts executed instructions too, so
    // a budget of 4 ends inside that call, with status 3.
    const struct {
        std::vector<std::string> args;
        // An empty pc means that the row does not check the program counter.
        std::string last, pc;
        int status;
    } cases[] = {
        {{"--break", "113"}, "steps=3 halted=0 stop=breakpoint", "PC=0113", 0},
        {{"--break", "113H if A = 2"}, "steps=13 halted=0 stop=breakpoint", "PC=0113", 0},
        {{"--break", "113 if A = #2"}, "steps=13 halted=0 stop=breakpoint", "PC=0113", 0},
        {{"--break", "L0113"}, "steps=3 halted=0 stop=breakpoint", "PC=0113", 0},  // a generated name
        {{"--until", "l0107"}, "steps=26 halted=0 stop=until", "PC=0107", 0},
        // Two on one address: either condition stops (A = 1 comes first).
        {{"--break", "113 if A = 1", "--break", "113 if A = 3"}, "steps=8 halted=0 stop=breakpoint", "PC=0113", 0},
        {{"--break", "0"}, "steps=27 halted=1 stop=halt", "PC=0107", 0},
        {{"--until", "107"}, "steps=26 halted=0 stop=until", "PC=0107", 0},
        {{"--watch", "200:1:w"}, "steps=3 halted=0 stop=watch", "PC=0113", 0},
        {{"--watch", "200:1:r"}, "steps=27 halted=1 stop=halt", "PC=0107", 0},
        {{"--until", "107", "--max-steps", "10"}, "steps=10 halted=0 stop=budget", "", 3},
        {{"--break", "113", "--steps", "2"}, "steps=2 halted=0 stop=steps", "PC=0110", 0},
        {{"--step-over", "--steps", "2"}, "steps=5 halted=0 stop=steps", "PC=0105", 0},
        {{"--step-over", "--steps", "99"}, "steps=27 halted=1 stop=halt", "PC=0107", 0},
        {{"--step-over", "--steps", "3", "--max-steps", "4"}, "steps=4 halted=0 stop=budget", "", 3},
        {{"--steps", "100"}, "steps=27 halted=1 stop=halt", "PC=0107", 0},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args);
        // The messages index args[1], so a row needs at least two words.
        EXPECT_EQ(r.status, c.status) << c.args[0] << ' ' << c.args[1] << r.err;
        EXPECT_EQ(Stop(r), c.last) << c.args[0] << ' ' << c.args[1];
        if (!c.pc.empty()) {
            EXPECT_NE(r.out.find(c.pc + " "), std::string::npos) << r.out;
        }
        // Holds for the budget rows too: status 3 comes with no message on the error stream.
        EXPECT_EQ(r.err, "");
    }
}

// --symbols names addresses for --break, --until and conditions.
TEST_F(RunDebugCommand, SymbolFilesNameTheAddresses) {
    // Two spellings of a definition, with an H suffix or with a colon and $, and a line that is
    // neither. The lookups below use another letter case than the file, so names must match
    // regardless of case.
    const std::string sym = Write("loop.sym", "LoopTop EQU 0113H\nDone: equ $0107\nstray line\n");
    Result r = Run({"--symbols", sym, "--break", "looptop"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Stop(r), "steps=3 halted=0 stop=breakpoint");
    EXPECT_NE(r.err.find("stray line"), std::string::npos) << r.err;  // the skipped line is named
    r = Run({"--symbols", sym, "--until", "DONE"});
    EXPECT_EQ(Stop(r), "steps=26 halted=0 stop=until");
    // A line that can't be parsed is only reported and the run goes on, but a file that can't be
    // read ends the command before it prints anything.
    r = Run({"--symbols", P("missing.sym"), "--break", "looptop"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
}

TEST_F(RunDebugCommand, JsonAndTraceCarryTheStop) {
    const Result j = Run({"--until", "110", "--json", "--trace"});
    ASSERT_EQ(j.status, 0) << j.err;
    // Parsing the whole output also shows that --trace adds no text lines around the JSON object,
    // since parse throws on trailing text.
    const auto v = nlohmann::json::parse(j.out);
    EXPECT_EQ(v["stop"], "until");
    EXPECT_EQ(v["steps"], 2);
    EXPECT_TRUE(v["tstates"].is_number());
    // ASSERT, because the next check indexes the second entry.
    ASSERT_EQ(v["trace"].size(), 2u);  // the instruction at the stop did not run
    EXPECT_EQ(v["trace"][1]["address"], "0102");
}

// A watch stop names the byte, the access and the old and new values: a
// line before the final line, a "watch" object in JSON after "tstates".
// At 0100: LD A,3 / LD (0200),A / INC A / LD (0200),A / LD A,(0200) / HALT.
TEST_F(RunDebugCommand, WatchStopNamesAddressAccessAndValues) {
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // The two stores are at 0102 and 0106, the load at 0109.
    const std::string bin =
        Write("w.bin", std::string("\x3E\x03\x32\x00\x02\x3C\x32\x00\x02\x3A\x00\x02\x76", 13));
    // The fixture's own Run loads loop.bin, so this program needs a runner of its own.
    const auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"run", bin, "--raw", "100"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out, err;
        const int status = cli::RunCli(args, out, err);
        return Result{status, out.str(), err.str()};
    };
    Result r = run({"--watch", "200:1:w", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["stop"], "watch");
    // Compares the whole object, so an extra or missing key fails as well.
    EXPECT_EQ(j["watch"], nlohmann::json::parse(R"({"address":"0200","access":"written","old":"00","new":"03"})"));

    r = run({"--watch", "1FF:2"});  // the range's byte that was written
    EXPECT_NE(r.out.find("\nwatch=0200 written 00->03\nsteps=2 halted=0 stop=watch "), std::string::npos) << r.out;
    // Starting at 0109 skips both stores, so the byte still holds 00 and the load is the first
    // instruction run. A read reports the same value as old and new.
    r = run({"--pc", "109", "--watch", "200:1:r"});
    EXPECT_NE(r.out.find("\nwatch=0200 read 00->00\nsteps=1 halted=0 stop=watch "), std::string::npos) << r.out;

    // Any other stop has neither.
    r = run({"--watch", "300", "--until", "105", "--json"});
    // The store to 0200 runs before 0105 is reached, but it lies outside the watched address.
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["stop"], "until");
    EXPECT_EQ(j.count("watch"), 0u);
    r = run({"--watch", "300", "--until", "105"});
    EXPECT_EQ(r.out.find("watch="), std::string::npos) << r.out;
}

TEST_F(RunDebugCommand, BadOptionsExitWithStatus2AndChangeNothing) {
    // Condition columns count from 1 at the first character after "if ": in "A = " the missing
    // operand is at column 5, and in "A == 2" the comparison is at column 3. The row with separate
    // words is what a shell passes on when the breakpoint is not quoted.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--break", "zz"}, "\"zz\" is not a hex address"},
        {{"--break", "113 if A = "}, "condition column 5: expected a number or symbol"},
        {{"--break", "113 if Q = 1"}, "condition column 1: \"Q\" is not a register"},
        {{"--break", "113 if"}, "--break \"113 if\": the condition after \"if\" is empty; leave out \"if\""},
        {{"--break", "113 IF  "}, "the condition after \"if\" is empty"},
        {{"--break", "113 if A == 2"}, "condition column 3: \"==\" is not a comparison: write = for equal"},
        {{"--break", "113", "if", "A", "=", "2"},
         "\"if A = 2\" after --break 113 looks like its condition, split up by the shell: quote the whole "
         "breakpoint, as in --break '113 if A = 2'"},
        {{"--watch", "200:0"}, "the length must be 1 or more"},
        {{"--watch", "200:1:x"}, "\"x\" is not r, w or rw"},
        {{"--until", "12345"}, "--until \"12345\""},
        {{"--max-steps", "abc"}, "--max-steps \"abc\""},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[1];
        // Empty output shows that the options are refused before any result is printed.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace tolvar
