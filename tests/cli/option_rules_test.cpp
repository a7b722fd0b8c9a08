// The rules every option of every subcommand follows: one value each time
// it is given (the words after it are arguments), "--" ends the options
// after any option, an empty value is refused, and a file option fails
// when its file cannot be read, whichever mode the command runs in.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string out, err;
};

class OptionRules : public tolvar::testing_support::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // LD A,(0080H) / HALT: A is the length of the CP/M command tail.
        Write("tail.com", std::string("\x3A\x80\x00\x76", 4));
        Write("p.sym", "START EQU 0100H\n");
        Write("p.ann", "");
    }
    Result Run(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        const int status = tolvar::cli::RunCli(args, out, err);
        return {status, out.str(), err.str()};
    }
};

// Runs in the test's folder, so that a file name may begin with '-'.
class InFolder {
public:
    explicit InFolder(const fs::path& dir) : before_(fs::current_path()) { fs::current_path(dir); }
    ~InFolder() { fs::current_path(before_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path before_;
};

TEST_F(OptionRules, ARepeatableOptionTakesOneValueAndTheRestAreArguments) {
    // "abc" is the command tail, not a second watch: the tail " ABC" is 4 long.
    const Result tail = Run({"run", P("tail.com"), "--cpm", "--watch", "200", "abc"});
    EXPECT_EQ(tail.status, 0) << tail.err;
    EXPECT_EQ(tail.out.rfind("A=04 ", 0), 0u) << tail.out;
    const Result moreFiles = Run({"disasm", P("tail.com"), "--annotations", P("p.ann"), P("p.sym")});
    EXPECT_EQ(moreFiles.status, tolvar::cli::kExitUsage);
    EXPECT_NE(moreFiles.err.find(P("p.sym")), std::string::npos) << moreFiles.err;
    // Given again, a repeatable option collects its values.
    EXPECT_EQ(Run({"disasm", P("tail.com"), "--symbols", P("p.sym"), "--symbols", P("p.sym")}).status, 0);
}

TEST_F(OptionRules, DoubleDashEndsTheOptionsAfterARepeatableOne) {
    Write("-p.com", std::string("\x76", 1));
    InFolder here(dir_);
    const std::vector<std::vector<std::string>> commands = {
        {"run", "--break", "100", "--", "-p.com"},
        {"run", "--watch", "200", "--", "-p.com"},
        {"run", "--symbols", "p.sym", "--", "-p.com"},
        {"disasm", "--annotations", "p.ann", "--", "-p.com"},
        {"disasm", "--symbols", "p.sym", "--", "-p.com"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[1]);
        const Result r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(args[0] == "run" ? "halted=1" : "HALT"), std::string::npos) << r.out;
    }
}

TEST_F(OptionRules, AnEmptyValueIsRefused) {
    const std::string com = P("tail.com"), src = Write("p.z80", " NOP\n");
    struct Case {
        std::vector<std::string> args;
        const char* name;  // as the message names the option
    };
    const Case cases[] = {
        {{"run", com, "--until", ""}, "--until"},
        {{"run", com, "--break", ""}, "--break"},
        {{"run", com, "--watch", ""}, "--watch"},
        {{"run", com, "--max-steps", ""}, "--max-steps"},
        {{"run", com, "--pc", ""}, "--pc"},
        {{"run", com, "--symbols", ""}, "--symbols"},
        {{"disasm", com, "-o", ""}, "--output"},
        {{"disasm", com, "--save-annotations", ""}, "--save-annotations"},
        {{"disasm", com, "--from", ""}, "--from"},
        {{"asm", src, "-o", ""}, "--object"},
        {{"asm", src, "--sym", ""}, "--sym"},
        {{"convert", com, P("o.hex"), "--to", ""}, "--to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.name);
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, tolvar::cli::kExitUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(std::string(c.name) + ": the value is empty"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir_ / "p.LST"));
    EXPECT_FALSE(fs::exists(dir_ / "o.hex"));
}

// Every mode of run reads its symbol files, even one that uses no name.
TEST_F(OptionRules, AnUnreadableFileFailsInEveryMode) {
    const std::string com = P("tail.com"), missing = P("missing.sym");
    const std::vector<std::vector<std::string>> modes = {
        {"run", com},
        {"run", com, "--break", "105"},
        {"run", com, "--cpm"},
        {"run", com, "--cpm", "--regs", "word"},
        {"run", com, "--cpm", "--max-steps", "10"},
    };
    for (auto args : modes) {
        args.insert(args.end(), {"--symbols", missing});
        SCOPED_TRACE(args.size());
        const Result r = Run(args);
        EXPECT_EQ(r.status, tolvar::cli::kExitUsage);
        EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
