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
        {"unsupported", "", 4, "", "BDOS function 15 (0FH) is not supported; called from 0106"},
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
