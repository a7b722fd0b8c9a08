// The files a subcommand reads and writes: no output may be the same file as
// an input or as another output (however the path is spelt, through links),
// and a write that fails after others were made says which were made.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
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

class CommandFiles : public tolvar::testing_support::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        Write("p.com", std::string("\x3E\x41\xC3\x00\x01", 5));  // LD A,41H / JP 0100
        Write("p.ann", "");
        Write("p.sym", "START EQU 0100H\n");
        Write("p.z80", " ORG 100H\nSTART: LD A,5\n END START\n");
        fs::create_symlink("p.com", dir_ / "link.com");
        fs::create_hard_link(dir_ / "p.com", dir_ / "hard.com");
        fs::create_symlink("later.z80", dir_ / "dangling.z80");
    }
    Result Run(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        const int status = tolvar::cli::RunCli(args, out, err);
        return {status, out.str(), err.str()};
    }
    // Every entry of the folder: a link as its target, a file as its bytes.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(dir_)) {
            const std::string name = fs::relative(e.path(), dir_).string();
            files[name] = e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string()
                          : e.is_regular_file() ? Slurp(name)
                                                : "(folder)";
        }
        return files;
    }
};

TEST_F(CommandFiles, AnOutputThatIsAnInputOrAnotherOutputIsRefusedBeforeAnyWrite) {
    struct Case {
        std::vector<std::string> args;
        std::string first, second;  // both options and files, as the message names them
    };
    const std::string com = P("p.com"), ann = P("p.ann"), sym = P("p.sym"), src = P("p.z80");
    const Case cases[] = {
        // disasm: the image, annotation and symbol files in; -o and --save-annotations out.
        {{"disasm", com, "--save-annotations", com}, "--save-annotations " + com, "IMAGE " + com},
        {{"disasm", com, "--save-annotations", P("hard.com")}, "--save-annotations " + P("hard.com"), "IMAGE " + com},
        {{"disasm", com, "-o", P("link.com")}, "-o " + P("link.com"), "IMAGE " + com},
        {{"disasm", com, "--annotations", ann, "--save-annotations", ann}, "--save-annotations " + ann,
         "--annotations " + ann},
        {{"disasm", com, "--symbols", sym, "--output", P("./p.sym")}, "-o " + P("./p.sym"), "--symbols " + sym},
        {{"disasm", com, "-o", P("out.z80"), "--save-annotations", P("out.z80")},
         "--save-annotations " + P("out.z80"), "-o " + P("out.z80")},
        {{"disasm", com, "-o", P("dangling.z80"), "--save-annotations", P("./later.z80")},
         "--save-annotations " + P("./later.z80"), "-o " + P("dangling.z80")},
        // asm: the source in; the listing, the object and the symbols out.
        {{"asm", src, "--sym", src}, "--sym " + src, "SOURCE " + src},
        {{"asm", src, "-l", P("x.lst"), "--sym", P("x.lst")}, "--sym " + P("x.lst"), "-l " + P("x.lst")},
        {{"asm", src, "-o", P("x.hex"), "--sym", P("x.hex")}, "--sym " + P("x.hex"), "-o " + P("x.hex")},
        {{"asm", src, "-l", P("x.lst"), "-o", P("x.lst")}, "-o " + P("x.lst"), "-l " + P("x.lst")},
        {{"asm", src, "--sym", P("p.LST")}, "--sym " + P("p.LST"), "-l (default) " + P("p.LST")},
        // convert: one file in, one out.
        {{"convert", com, P("hard.com")}, "OUTPUT " + P("hard.com"), "INPUT " + com},
        {{"convert", P("link.com"), com}, "OUTPUT " + com, "INPUT " + P("link.com")},
    };
    const auto before = Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 2] + " " + c.args.back());
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, tolvar::cli::kExitUsage);
        const std::string head = "tolvar-cli " + c.args[0] + ": " + c.first + " and " + c.second +
                                 " are the same file: the ";
        EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(" would overwrite the ", head.size()), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Snapshot(), before);
    }
    // An input that does not exist is left to its load, which names it.
    const Result missing = Run({"convert", P("none.com"), P("none.com")});
    EXPECT_EQ(missing.status, tolvar::cli::kExitUsage);
    EXPECT_NE(missing.err.find(P("none.com") + ": No such file"), std::string::npos) << missing.err;
    // Distinct files pass.
    EXPECT_EQ(Run({"disasm", com, "--annotations", ann, "-o", P("a.z80"), "--save-annotations", P("a.ann")}).status,
              0);
}

// A write that fails after another was made names what was written and
// what was not; a failure before any write adds nothing.
TEST_F(CommandFiles, AFailedWriteSaysWhatWasWrittenAndWhatWasNot) {
    const std::string com = P("p.com"), src = P("p.z80");
    const std::string missing = P("no/such/folder/f");
    struct Case {
        std::vector<std::string> args;
        std::string note;  // ends the message
    };
    const Case cases[] = {
        {{"disasm", com, "-o", P("d.z80"), "--save-annotations", missing},
         "; the disassembly " + P("d.z80") + " was written, the new annotation file " + missing + " was not\n"},
        {{"disasm", com, "-o", missing, "--save-annotations", P("d.ann")},
         "; the new annotation file " + P("d.ann") + " was not written\n"},
        {{"asm", src, "-l", P("a.lst"), "-o", P("a.hex"), "--sym", missing},
         "; the listing " + P("a.lst") + " and the object file " + P("a.hex") + " were written, the symbol file " +
             missing + " was not\n"},
        {{"asm", src, "-l", P("b.lst"), "-o", missing, "--sym", P("b.sym")},
         "(the listing " + P("b.lst") + " was written; memory is unchanged); the symbol file " + P("b.sym") +
             " was not written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.note);
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, tolvar::cli::kExitUsage);
        ASSERT_GE(r.err.size(), c.note.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - c.note.size()), c.note) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_TRUE(fs::exists(dir_ / "d.z80"));
    EXPECT_FALSE(fs::exists(dir_ / "d.ann"));
    EXPECT_FALSE(fs::exists(dir_ / "b.sym"));
    // Nothing written before the failure: the message is the failure alone.
    const Result first = Run({"asm", src, "-l", missing, "--sym", P("c.sym")});
    EXPECT_EQ(first.err.find(" written"), std::string::npos) << first.err;
}

}  // namespace
