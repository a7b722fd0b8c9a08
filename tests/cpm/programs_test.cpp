// CP/M programs of the project's own (assembled from tests/cpm/*.z80 at
// build time) run by `tolvar-cli run --cpm`: output, input, exit status.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "cli/cpm_run.h"
#include "tests/support/temp_dir.h"

namespace tolvar {
namespace {

std::string Program(const std::string& stem) { return std::string(TOLVAR_CPM_PROGRAMS) + "/" + stem + ".com"; }

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Outcome {
    int status;
    std::string out, err;
};

class CpmPrograms : public testing_support::TempDirTest {
protected:
    // Runs `stem` with standard input read from a file holding `input`.
    Outcome Run(const std::string& stem, const std::string& input, std::vector<std::string> args = {},
                std::optional<std::uint64_t> steps = std::nullopt) {
        const std::string inPath = Write("input", input);
        const int fd = ::open(inPath.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        cli::CpmRunRequest request;
        request.image = Program(stem);
        request.args = std::move(args);
        request.steps = steps;
        std::ostringstream out, err;
        cli::Io io{out, err};
        const int status = cli::RunCpmProgram(request, io, fd);
        ::close(fd);
        return {status, out.str(), err.str()};
    }
};

TEST_F(CpmPrograms, OutputInputAndEndings) {
    struct Case {
        const char* program;
        std::string input;
        int status;
        std::string out, err;
    };
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    const Case cases[] = {
        {"print", "", 0, "AB-more\r\n", ""},
        {"keepe", "", 0, "XX!", ""},                                   // E, C and the rest survive function 2
        {"bytes", "", 0, every, ""},                                   // raw bytes, no TAB expansion
        {"readline", "hi\n", 0, "hi\r2[hi]", ""},                     // LF read as CR; function 0 ends it
        {"readline", "toolong", 0, "toolo5[toolo]", ""},               // the buffer holds 5: no CR needed
        {"echo", "ab\ncd.", 0, "ab\rcd.", ""},                         // function 1 echoes; JP 0000 ends it
        {"echo", "abc", 4, "abc", "standard input has ended"},
        {"readline", "", 4, "", "standard input has ended"},
        {"unsupported", "", 4, "", "BDOS function 3 (03H) is not supported; called from 0106"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.program << " with input \"" << c.input << '"');
        const Outcome o = Run(c.program, c.input);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        if (c.err.empty())
            EXPECT_EQ(o.err, "");
        else
            EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    }
}

TEST_F(CpmPrograms, CommandTail) {
    EXPECT_EQ(Run("args", "", {"one", "Two.c"}).out, "[ ONE TWO.C]");
    EXPECT_EQ(Run("args", "").out, "[]");
}

TEST_F(CpmPrograms, BudgetEndsAProgramThatNeverEnds) {
    const Outcome o = Run("forever", "", {}, 100000);
    EXPECT_EQ(o.status, cli::kExitBudget);
    EXPECT_NE(o.err.find("stopped after 100000 instructions"), std::string::npos) << o.err;
}

// tolvar-cli run --cpm with the debugger's options (or --json): the
// console as in a plain run, the debugger's stops, and the registers and
// final line on lines of their own after the program's output.
class CpmDebugRuns : public testing_support::TempDirTest {
protected:
    // The command line with standard input read from a file holding `input`.
    Outcome Cli(std::vector<std::string> args, const std::string& input = "") {
        const std::string inPath = Write("input", input);
        const int fd = ::open(inPath.c_str(), O_RDONLY);
        const int saved = ::dup(0);
        EXPECT_GE(fd, 0);
        ::dup2(fd, 0);
        ::close(fd);
        std::ostringstream out, err;
        const int status = cli::RunCli(args, out, err);
        ::dup2(saved, 0);
        ::close(saved);
        return {status, out.str(), err.str()};
    }
    // The last line, without its trailing newline.
    static std::string Last(const std::string& out) {
        const std::size_t start = out.rfind('\n', out.size() - 2);
        return out.substr(start + 1, out.size() - start - 2);
    }
    // Everything before the three register lines and the final line.
    static std::string Console(const std::string& out) {
        std::size_t at = out.size() - 1;
        for (int n = 0; n < 4; ++n) at = out.rfind('\n', at - 1);
        return out.substr(0, at + 1);
    }
};

TEST_F(CpmDebugRuns, StopsExitStatusesAndTheFinalLine) {
    const struct {
        const char* program;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string console, last, err;
    } cases[] = {
        // The program's end; output ending with a line feed keeps it.
        {"print", {"--max-steps", "1000"}, "", 0, "AB-more\r\n", "steps=14 halted=0 stop=warmboot tstates=146", ""},
        // Output without one gets one before the registers.
        {"keepe", {"--max-steps", "1000"}, "", 0, "XX!\n", "stop=warmboot", ""},
        {"readline", {"--until", "0", "--max-steps", "1000"}, "hi\n", 0, "hi\r2[hi]\n", "stop=warmboot", ""},
        // A breakpoint at 0005 stops before the first call.
        {"print", {"--break", "5"}, "", 0, "", "steps=3 halted=0 stop=breakpoint tstates=", ""},
        // Step over: the CALL 5 and its call are one step.
        {"print", {"--step-over", "--steps", "3"}, "", 0, "A\n", "steps=4 halted=0 stop=steps tstates=", ""},
        {"print", {"--steps", "4", "--max-steps", "10"}, "", 0, "A\n", "steps=4 halted=0 stop=steps", ""},
        {"forever", {"--max-steps", "5000"}, "", 3, "", "steps=5000 halted=0 stop=budget", ""},
        {"unsupported", {"--max-steps", "100"}, "", 4, "", "stop=cpm",
         "tolvar-cli run: BDOS function 3 (03H) is not supported; called from 0106\n"},
        {"readline", {"--max-steps", "100"}, "", 4, "", "steps=3 halted=0 stop=cpm",
         "tolvar-cli run: the program asks for console input and standard input has ended\n"},
        // Function 10's buffer (0139, the count at 013A) is written by the
        // BDOS: not watched; the program's read of the count is.
        {"readline", {"--watch", "13B:5"}, "hi\n", 0, "hi\r2[hi]\n", "stop=warmboot", ""},
        {"readline", {"--watch", "13A:1:r"}, "hi\n", 0, "hi\r\nwatch=013A read 02->02\n", "stop=watch", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"run", Program(c.program), "--cpm"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::Message() << c.program << ' ' << c.args[0]);
        const Outcome o = Cli(args, c.input);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err, c.err);
        const std::string last = Last(o.out);
        EXPECT_NE(last.find(c.last), std::string::npos) << o.out;
        EXPECT_EQ(last.rfind("steps=", 0), 0u) << o.out;
        std::string console = Console(o.out);
        // A watch line sits between the registers and the final line.
        if (const std::size_t w = o.out.find("\nwatch="); w != std::string::npos)
            console = o.out.substr(0, o.out.find("A=")) + o.out.substr(w + 1, o.out.rfind('\n', o.out.size() - 2) - w);
        EXPECT_EQ(console, c.console) << o.out;
    }
}

TEST_F(CpmDebugRuns, JsonIsTheLastLineAndTraceIsRefused) {
    Outcome o = Cli({"run", Program("keepe"), "--cpm", "--json"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.rfind("XX!\n{", 0), 0u) << o.out;
    const auto j = nlohmann::json::parse(o.out.substr(4));
    EXPECT_EQ(j["stop"], "warmboot");
    EXPECT_EQ(j["halted"], 0);
    EXPECT_EQ(j["PC"], "FF03");

    o = Cli({"run", Program("print"), "--cpm", "--trace", "--break", "5"});
    EXPECT_EQ(o.status, cli::kExitUsage);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("--trace does not combine with --cpm"), std::string::npos) << o.err;

    // Options are read before anything runs.
    o = Cli({"run", Program("print"), "--cpm", "--break", "nowhere"});
    EXPECT_EQ(o.status, cli::kExitUsage);
    EXPECT_EQ(o.out, "");
}

// The sample in samples/, through the whole command line; its .com is the
// assembly of its source.
TEST(CpmSample, HelloWorld) {
    const std::string sample = std::string(TOLVAR_SOURCE_DIR) + "/samples/hello.com";
    EXPECT_EQ(Slurp(sample), Slurp(Program("samples_hello")));
    std::ostringstream out, err;
    EXPECT_EQ(cli::RunCli({"run", sample, "--cpm"}, out, err), 0);
    EXPECT_EQ(out.str(), "Hello, world\r\n");
    EXPECT_EQ(err.str(), "");

    std::ostringstream out2, err2;
    EXPECT_EQ(cli::RunCli({"run", sample, "--cpm", "--regs"}, out2, err2), 0);
    EXPECT_EQ(out2.str().rfind("Hello, world\r\nA=", 0), 0u) << out2.str();
    EXPECT_NE(out2.str().find(" C=09 "), std::string::npos) << out2.str();
}

TEST(CpmSample, ArgumentErrors) {
    const std::string sample = std::string(TOLVAR_SOURCE_DIR) + "/samples/hello.com";
    const std::vector<std::vector<std::string>> bad = {
        {"run", sample, "--cpm", "--trace"},
        {"run", sample, "--regs"},
        {"run", sample, "extra"},
        {"run", sample, "--cpm", "--steps", "x"},
        {"run", sample + ".missing", "--cpm"},
    };
    for (const auto& args : bad) {
        std::ostringstream out, err;
        EXPECT_EQ(cli::RunCli(args, out, err), cli::kExitUsage) << args.back();
        EXPECT_EQ(out.str(), "");
        EXPECT_FALSE(err.str().empty());
    }
}

}  // namespace
}  // namespace tolvar
