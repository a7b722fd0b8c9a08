// CP/M programs that use files (tests/cpm/*.z80, assembled at build time)
// run by `tolvar-cli run --cpm` on drives mapped onto temporary folders:
// their console output, and the folders afterwards.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cpm_run.h"
#include "core/cpm.h"
#include "core/cpm_files.h"
#include "tests/support/temp_dir.h"

namespace tolvar {
namespace {

namespace fs = std::filesystem;

std::string Program(const std::string& stem) { return std::string(TOLVAR_CPM_PROGRAMS) + "/" + stem + ".com"; }

// What one run leaves behind: the exit status and the text of the two streams. The console output
// of the CP/M program arrives in out, messages about the run in err.
struct Outcome {
    int status;
    std::string out, err;
};

// Fixture for the file programs. Run starts an assembled program with both folders mapped, and
// Names shows what a folder holds afterwards, so a test can check the host side as well as the
// console text.
class CpmFilePrograms : public testing_support::TempDirTest {
protected:
    // Runs `stem` with A: on the test's folder "a" and B: on "b".
    Outcome Run(const std::string& stem, std::vector<std::string> args, const std::string& input = "") {
        // RunCpmProgram takes its console input from a file descriptor, so the text goes through a
        // real file. That file lies beside "a" and "b", where Names does not count it.
        const std::string inPath = Write("input", input);
        const int fd = ::open(inPath.c_str(), O_RDONLY);
        // EXPECT, because a fatal ASSERT only compiles in a function returning void.
        EXPECT_GE(fd, 0);
        cli::CpmRunRequest request;
        request.image = Program(stem);
        request.args = std::move(args);
        // One drive letter is given in upper case and one in lower case, so each run also covers
        // both spellings.
        request.drives = {"A:" + P("a"), "b:" + P("b")};
        // An upper bound, so that a program caught in a loop ends instead of hanging the test.
        request.steps = 50'000'000;
        std::ostringstream out, err;
        cli::Io io{out, err};
        const int status = cli::RunCpmProgram(request, io, fd);
        ::close(fd);
        return {status, out.str(), err.str()};
    }
    void SetUp() override {
        TempDirTest::SetUp();
        fs::create_directories(dir_ / "a");
        fs::create_directories(dir_ / "b");
    }
    // The names in a folder, sorted, joined by spaces.
    std::string Names(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ / folder)) names.push_back(e.path().filename().string());
        // directory_iterator promises no order. Sorting is by byte value, which puts upper case
        // first: "DST.TXT src.txt". An empty folder gives an empty string.
        std::sort(names.begin(), names.end());
        std::string joined;
        for (const std::string& n : names) joined += (joined.empty() ? "" : " ") + n;
        return joined;
    }
};

// Test bytes whose records can be told apart. Stepping by 7 alone would repeat after 256 bytes,
// making every second 128-byte record the same; i / 251 shifts the pattern as it goes. With seed
// 2, byte 0 is 2, byte 1 is 9 and byte 256 is 3, so a record copied twice or out of place by two
// shows up.
std::string Bytes(std::size_t n, unsigned seed) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 7 + seed + i / 251) & 0xFF);
    return s;
}

TEST_F(CpmFilePrograms, ProgramsAndTheFoldersAfterwards) {
    // source ends 44 bytes into its third record, so its copy is padded; large fills whole
    // records, so its copy must equal it exactly.
    const std::string source = Bytes(300, 1), large = Bytes(128 * 300, 2);  // three extents and part of a fourth
    // One program run: before fills the emptied folders, after checks file contents once the
    // output and the folder listings have been compared. err is a piece of text to look for, or
    // empty when nothing may be reported.
    struct Case {
        const char* what;
        std::function<void()> before;
        const char* program;
        std::vector<std::string> args;
        int status;
        std::string out, err;
        std::string a, b;  // the folders afterwards
        std::function<void()> after;
    };
    // Returns a function that writes the file later, since the folders are emptied just before
    // each case and a file written while the table is built would be lost. It captures copies
    // because a string made from a literal argument is gone by then. Cases that need several files
    // call the result at once, hence the second pair of parentheses.
    const auto plain = [this](const char* name, const std::string& bytes) { return [=, this] { Write(fs::path("a") / name, bytes); }; };
    const Case cases[] = {
        {"a copy pads the last record with 1AH and leaves the source as it was", plain("src.txt", source), "copy",
         {"src.txt", "dst.txt"}, 0, "COPIED", "", "DST.TXT src.txt", "",
         [&] {
             // 300 bytes are two full records and 44 bytes of a third, which leaves 128 - 44 = 84
             // bytes to pad.
             EXPECT_EQ(Slurp("a/DST.TXT"), source + std::string(84, '\x1A'));
             EXPECT_EQ(Slurp("a/src.txt"), source);
         }},
        {"a copy over several extents, to drive B:", plain("BIG.BIN", large), "copy", {"big.bin", "b:out.bin"}, 0,
         "COPIED", "", "BIG.BIN", "OUT.BIN", [&] { EXPECT_EQ(Slurp("b/OUT.BIN"), large); }},
        {"a source that is not there", [] {}, "copy", {"nothing.txt", "x.txt"}, 0, "NO SOURCE", "", "", "", [] {}},
        {"a name that does not fit 8.3 is out of reach", plain("longname9.txt", "x"), "copy",
         {"longname.txt", "x.txt"}, 0, "NO SOURCE", "", "longname9.txt", "", [] {}},
        {"an existing destination is replaced", [&] { plain("src.txt", "abc")(); plain("dst.txt", large)(); },
         "copy", {"src.txt", "dst.txt"}, 0, "COPIED", "", "DST.TXT src.txt", "",
         [&] { EXPECT_EQ(Slurp("a/DST.TXT"), "abc" + std::string(125, '\x1A')); }},
        {"a read-only destination ends the program", [&] {
             plain("src.txt", "abc")();
             // Written before the mode changes, as the file has to hold its text when it becomes
             // read-only. Function 19 is the BDOS delete: the run ends there, before a new file is
             // made, so the old text survives.
             plain("ro.txt", "keep")();
             ::chmod(P("a/ro.txt").c_str(), 0444);
         },
         "copy", {"src.txt", "ro.txt"}, cli::kExitCpmStopped, "", "Bdos Err On A: File R/O (BDOS function 19",
         "ro.txt src.txt", "", [&] { EXPECT_EQ(Slurp("a/ro.txt"), "keep"); }},
        {"delete with wildcards", [&] {
             // The two spellings show that the pattern matches host names regardless of case.
             plain("one.bak", "1")();
             plain("TWO.BAK", "2")();
             plain("three.txt", "3")();
         },
         "erase", {"*.bak"}, 0, "00", "", "three.txt", "", [] {}},
        {"delete of nothing", [] {}, "erase", {"*.bak"}, 0, "FF", "", "", "", [] {}},
        {"rename", plain("old.txt", "text"), "erase", {"old.txt", "new.txt"}, 0, "00", "", "NEW.TXT", "",
         [&] { EXPECT_EQ(Slurp("a/NEW.TXT"), "text"); }},
        {"rename onto a file that exists", [&] { plain("old.txt", "1")(); plain("new.txt", "2")(); }, "erase",
         {"old.txt", "new.txt"}, 0, "FF", "A:OLD.TXT: cannot be renamed to NEW.TXT: a file of that name exists",
         "new.txt old.txt", "", [] {}},
        {"a write-protected drive ends the program at a delete", plain("x.txt", "1"), "protect", {"x.txt"},
         cli::kExitCpmStopped, "1", "Bdos Err On A: R/O (BDOS function 19", "x.txt", "", [] {}},
        {"sequential and random records and the FCB fields", [] {}, "records", {}, 0,
         // make; ex cr rc after 129 writes; random record; close; open and rc;
         // size; random read of record 128, its byte and the fields; the
         // sequential read after it; the end; unwritten; no extent; write
         // with zero fill at 300; the size then.
         "00 01 01 01 81 00 00 00 80 81 00 00 00 80 01 00 01 00 80 01 01 04 00 2D 01 00 ", "", "RECS.DAT", "",
         [&] {
             // Records 0 to 300 make 301, printed low byte first as 2D 01 00 (12DH). Records 0 to
             // 128 were written in sequence, and the random write at 300 leaves 300 - 129 = 171
             // records of zeros between.
             const std::string recs = Slurp("a/RECS.DAT");
             // ASSERT, since substr throws when its start lies beyond the end of a shorter file.
             ASSERT_EQ(recs.size(), 301u * 128);
             EXPECT_EQ(recs.substr(5 * 128, 128), std::string(128, '\x05'));
             EXPECT_EQ(recs.substr(129 * 128, 171 * 128), std::string(171 * 128, '\0'));
         }},
        {"a file cannot grow past 8 MB", [] {}, "big", {}, cli::kExitCpmStopped, "00",
         "A:BIG.DAT: the program writes past 8 MB (record 65536; BDOS function 21", "BIG.DAT", "",
         [&] { EXPECT_EQ(fs::file_size(dir_ / "a/BIG.DAT"), 8u << 20); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from two empty folders. Removing entries needs write permission on the
        // folder itself, so the modes are restored before the removal.
        for (const char* folder : {"a", "b"}) {
            ::chmod(P(folder).c_str(), 0755);
            for (const auto& e : fs::directory_iterator(dir_ / folder)) ::chmod(e.path().c_str(), 0644);
            fs::remove_all(dir_ / folder);
            fs::create_directories(dir_ / folder);
        }
        c.before();
        const Outcome o = Run(c.program, c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        // Searching for an empty string succeeds in any text, so a case that expects silence needs
        // the exact comparison.
        if (c.err.empty())
            EXPECT_EQ(o.err, "");
        else
            EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
        EXPECT_EQ(Names("a"), c.a);
        EXPECT_EQ(Names("b"), c.b);
        c.after();
    }
}

// What a program sees of a folder: 8.3 names only, links only to files in
// the same folder, no folders or devices; read-only files marked.
TEST_F(CpmFilePrograms, DirectoryAndWildcards) {
    Write("a/lower.txt", "1");
    Write("a/UPPER.TXT", std::string(20000, 'u'));  // two extents, one directory entry
    ::chmod(P("a/UPPER.TXT").c_str(), 0444);
    // Three ways to miss 8.3: a space, a second dot and a four-letter type.
    Write("a/long name.txt", "");
    Write("a/a.b.c", "");
    Write("a/toolong.text", "");
    // SUB and the pipe have names that would fit, so only their kind keeps them out of the
    // listing.
    fs::create_directory(dir_ / "a/SUB");
    ::mkfifo(P("a/PIPE").c_str(), 0644);
    // The first link stays inside the folder and is listed. The other two lead out of it and are
    // not, although the target of FAR.TXT exists by the time the program runs.
    fs::create_symlink("lower.txt", dir_ / "a/LINK.TXT");
    fs::create_symlink("/etc/passwd", dir_ / "a/PASSWD");
    fs::create_symlink("../b/far.txt", dir_ / "a/FAR.TXT");
    Write("b/far.txt", "far");
    Write("b/second.com", "");
    // The program prints the matching names and then their count, with an asterisk after a
    // read-only file. A lone "*" fills only the name part and leaves the type blank; the entries
    // here without a type are a folder, a pipe and a link leading outside, so the count is 0.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"*.*"}, "LINK.TXT LOWER.TXT UPPER.TXT* 3"},
        {{"?OWER.*"}, "LOWER.TXT 1"},
        {{"*"}, "0"},
        {{"b:*.*"}, "FAR.TXT SECOND.COM 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const Outcome o = Run("dir", c.args);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
    }
    // A link to a file in the folder reads as that file.
    EXPECT_EQ(Run("copy", {"link.txt", "b:copy.txt"}).out, "COPIED");
    EXPECT_EQ(Slurp("b/COPY.TXT"), "1" + std::string(127, '\x1A'));
    // Opening by name follows the same rule as the listing: a link out of the folder is not found.
    EXPECT_EQ(Run("copy", {"passwd", "b:p"}).out, "NO SOURCE");
}

TEST_F(CpmFilePrograms, BiosVectors) {
    const Outcome o = Run("bios", {}, "k");
    EXPECT_EQ(o.status, cli::kExitCpmStopped);
    EXPECT_EQ(o.out, "X1k");
    // The jump at 0000 points to the warm boot entry FF03, and HOME lies 15H further on: FF03 +
    // 15H = FF18.
    EXPECT_EQ(o.err, "Ltolvar-cli run: BIOS entry HOME (FF18) is not supported\n");
}

// --drive on the command line, with and without the debugger's options.
TEST_F(CpmFilePrograms, DriveOptions) {
    Write("a/src.txt", "abc");
    // --drive is accepted before and after the program's own arguments and is not handed on to the
    // program. A bad letter, a repeated drive and a missing folder are usage errors.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--drive", "A:" + P("a"), "src.txt", "b:dst.txt", "--drive", "B:" + P("b")}, 0, "COPIED", ""},
        {{"--drive", "A:" + P("a"), "--max-steps", "100000", "src.txt", "b:dst.txt", "--drive", "B:" + P("b")},
         0, "COPIED\n", ""},
        {{"--drive", "Q:" + P("a")}, cli::kExitUsage, "", "--drive \"Q:"},
        {{"--drive", "A:" + P("a"), "--drive", "a:" + P("b")}, cli::kExitUsage, "", "--drive A: is given twice"},
        {{"--drive", "B:" + P("nowhere")}, cli::kExitUsage, "", "--drive drive B: "},
    };
    for (const auto& c : cases) {
        // Emptied for each case, or a DST.TXT left by the previous one could pass for a new copy.
        fs::remove_all(dir_ / "b");
        fs::create_directory(dir_ / "b");
        std::vector<std::string> args = {"run", Program("copy"), "--cpm"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::ostringstream out, err;
        const int status = cli::RunCli(args, out, err);
        // Placed after the run because the trace shows the error text the run produced.
        SCOPED_TRACE(err.str());
        EXPECT_EQ(status, c.status);
        // Compares only the start, so whatever follows the program's own text is left open.
        EXPECT_EQ(out.str().substr(0, c.out.size()), c.out);
        EXPECT_NE(err.str().find(c.err), std::string::npos);
        if (c.status == 0) {
            EXPECT_EQ(Slurp("b/DST.TXT"), "abc" + std::string(125, '\x1A'));
        }
    }
    std::ostringstream out, err;
    EXPECT_EQ(cli::RunCli({"run", Program("copy"), "--drive", "A:" + P("a")}, out, err), cli::kExitUsage);
    EXPECT_EQ(err.str(), "tolvar-cli run: --drive goes with --cpm\n");
}

// A folder that goes away while mapped: the program gets CP/M's codes and
// the host error is reported.
TEST_F(CpmFilePrograms, HostErrorsAreReported) {
    // A console without input that keeps reports of host errors apart from the program's output,
    // so the test can check both.
    struct Console final : CpmConsole {
        void Write(std::uint8_t byte) override { out += static_cast<char>(byte); }
        std::optional<std::uint8_t> Read() override { return std::nullopt; }
        std::optional<std::uint8_t> Poll() override { return std::nullopt; }
        bool Ready() override { return false; }
        void Report(const std::string& text) override { reports += text + "\n"; }
        std::string out, reports;
    } console;
    Write("a/src.txt", "abc");
    CpmFiles files;
    // Both folders must exist while they are mapped; "b" is removed only afterwards, so the
    // failure comes when the program uses the drive. Drive 0 is A:, 1 is B:.
    ASSERT_TRUE(files.Map(0, P("a")).Ok);
    ASSERT_TRUE(files.Map(1, P("b")).Ok);
    fs::remove_all(dir_ / "b");
    Machine m;
    std::ifstream in(Program("copy"), std::ios::binary);
    const std::string image{std::istreambuf_iterator<char>(in), {}};
    std::copy(image.begin(), image.end(), m.Mem.begin() + kCpmTpa);
    CpmEnvironment env(console);
    // The environment gets a pointer, so files is declared before env and outlives it.
    env.SetFiles(&files);
    env.SetUp(m, {"src.txt", "b:dst.txt"});
    m.State.PC = kCpmTpa;
    // A warm boot means the program saw the failed call, printed its own message and ended by
    // itself; the host error did not stop the run.
    EXPECT_EQ(env.Run(m, 100000).Stop, CpmStop::WarmBoot);
    EXPECT_EQ(console.out, "NO DIRECTORY SPACE");
    EXPECT_NE(console.reports.find("B:DST.TXT: No such file or directory"), std::string::npos) << console.reports;
}

}  // namespace
}  // namespace tolvar
