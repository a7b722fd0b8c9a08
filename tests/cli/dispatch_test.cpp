#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace {

struct DispatchCase {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> outHas;  // each must appear in standard output
    std::string errHas;               // must appear in standard error
};

// Only the command named first is set up for a run; help, version and
// mistakes still see every command.
TEST(CliDispatch, HelpVersionAndMistakesSeeEveryCommand) {
    const DispatchCase cases[] = {
        {{"--help"}, 0, {"run", "disasm", "asm", "convert"}, ""},
        {{"disasm", "--help"}, 0, {"--from", "--to"}, ""},
        {{"asm", "--help"}, 0, {"asm"}, ""},
        {{"--version"}, 0, {"tolvar-cli 0.1.0"}, ""},
        {{}, 2, {}, "tolvar-cli:"},
        {{"frob"}, 2, {}, "unknown command 'frob'; the commands are: run disasm asm convert"},
        {{"disasm"}, 2, {}, "tolvar-cli:"},
        {{"--version", "disasm"}, 0, {"tolvar-cli 0.1.0"}, ""},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(tolvar::cli::RunCli(c.args, out, err), c.status) << err.str();
        for (const auto& text : c.outHas) EXPECT_NE(out.str().find(text), std::string::npos) << out.str();
        EXPECT_NE(err.str().find(c.errHas), std::string::npos) << err.str();
    }
}

}  // namespace

// Help and version are answered before parsing when asked for alone; the
// answer must be the one the parser gives when it sees them among others.
TEST(CliDispatch, EarlyHelpAndVersionMatchTheParser) {
    const std::vector<std::string> early[] = {
        {"--help"}, {"-h"}, {"--version"}, {"run", "--help"}, {"disasm", "-h"}, {"asm", "--help"}, {"convert", "--help"},
    };
    for (const auto& args : early) {
        SCOPED_TRACE(args.front() + " " + args.back());
        auto parsed = args;
        parsed.push_back(args.back());  // a repeated request goes through the parser
        std::ostringstream out1, err1, out2, err2;
        EXPECT_EQ(tolvar::cli::RunCli(args, out1, err1), 0);
        EXPECT_EQ(tolvar::cli::RunCli(parsed, out2, err2), 0);
        EXPECT_FALSE(out1.str().empty());
        EXPECT_EQ(out1.str(), out2.str());
        EXPECT_EQ(err1.str() + err2.str(), "");
    }
}
