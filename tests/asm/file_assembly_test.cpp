/*
 * Assembles small sources and compares the listing, object file, machine memory, symbol names and
 * line table with known results. Tests of whole runs build a Fixture, adjust its request or
 * source, then call Run, which hands the fixture's assembler, machine and annotations to
 * RunFileAssembly. Other tests call AssembleSource directly and inspect the program it returns
 * without touching the disk. The failure tests rely on the order of output: the listing is written
 * before the object, and memory stays unchanged when the object cannot be written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <unistd.h>
#include <string>

#include "asm/file_assembly.h"
#include "asm/immediate_assembly.h"
#include "common/file_io.h"

namespace tolvar {
namespace {
namespace fs = std::filesystem;

// Root of the recorded listings; the macro has to be supplied by the build.
const fs::path kData = TOLVAR_TEST_DATA;

// Owns one folder for the life of a test: created in the constructor, removed with its contents in
// the destructor.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        // Two random numbers in the name keep test processes that run at the same time out of each
        // other's folders.
        path_ = fs::temp_directory_path() / ("tolvar_asm_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overloads report failure without throwing a filesystem error, which would
        // end the process if it left a destructor. Permissions are restored first because a folder
        // without write access could not be emptied.
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, ec);
        fs::remove_all(path_, ec);
    }
    // Builds a path and creates nothing, so a test can name a file or folder that is meant to be
    // missing.
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Replaces any earlier content. Binary mode keeps the mixed CR, LF and CRLF line ends as given,
// and the temporary stream closes at the end of the statement, so the file is complete before the
// caller goes on.
void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::string Read(const fs::path& p) {
    return ReadWholeFile(p).Text;
}

// Forward references, an EQU, a redefinition, an undefined name, a long DB
// and DS with continuation lines, END with a start address, and a label
// after END (defined, not listed).
const char* const kProgram =
    "; demo\n"
    "START:  LD A,COUNT\r\n"
    "\tNOP\n"
    "LOOP: JR LOOP\r"
    " JP LATER\n"
    " DB 'ABCDEF'\n"
    " LD A,FOO\n"
    "COUNT EQU 5\n"
    "START EQU 9\n"
    "LATER: DS 10\n"
    " END LOOP\n"
    "AFTER: NOP\n";

// Everything one run needs, ready to succeed as it stands; a test changes request or rewrites the
// source before calling Run. The folder is declared first, so it is destroyed last, after the
// objects that worked with files in it.
struct Fixture {
    TempDir dir;
    Assembler assembler;
    Machine machine;
    AnnotationTable annotations;
    ObjectWriter writer;
    FileAssemblyRequest request;

    explicit Fixture(ObjectFormat format) {
        request.SourcePath = dir / "PROG.Z80";
        request.ListingPath = dir / "PROG.LST";
        request.ObjectPath = dir / (format == ObjectFormat::Hex ? "PROG.HEX" : "PROG.com");
        request.Format = format;
        Write(request.SourcePath, kProgram);
        // A filler that is neither zero nor part of the program's code shows which bytes a run
        // wrote, including the zeros stored by DS.
        machine.Mem.fill(0xAA);
    }
    FileAssemblyResult Run() { return RunFileAssembly(assembler, machine, annotations, writer, request); }
};

TEST(FileAssembly, CpmProgramListingObjectMemoryAndSymbols) {
    Fixture f(ObjectFormat::Com);
    // Window text is produced on request; the Hex test leaves this off and expects an empty
    // string.
    f.request.ShowAssembly = true;
    const FileAssemblyResult r = f.Run();
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Error, "");

    // The listing starts with the source path, which changes with each temporary folder, so the
    // recorded file holds the rest and the path line is put in front here.
    const std::string path = f.request.SourcePath.string();
    // The listing file (after its path line) and the window text.
    EXPECT_EQ(Read(f.request.ListingPath), path + "\r\n" + Read(kData / "listings" / "demo.com.lst"));
    EXPECT_EQ(r.WindowText, Read(kData / "listings" / "demo.com.win"));

    // The length is explicit because the code contains zero bytes: 8 bytes up to the JP, 6 of
    // text, 2 for LD A,FOO and 10 for DS make 26. The literals are split so that the hex escape
    // \x01 does not swallow the letters ABCDEF as further digits.
    const std::string code("\x3E\x05\x00\x18\xFE\xC3\x10\x01" "ABCDEF" "\x3E\x00" "\0\0\0\0\0\0\0\0\0\0", 26);
    EXPECT_EQ(Read(f.request.ObjectPath), code);
    EXPECT_EQ(std::string(f.machine.Mem.begin() + 0x100, f.machine.Mem.begin() + 0x11A), code);
    // The bytes on either side of 0100-0119 must keep the filler, which proves the copy stops at
    // both ends of the code.
    EXPECT_EQ(f.machine.Mem[0x0FF], 0xAA);
    EXPECT_EQ(f.machine.Mem[0x11A], 0xAA);

    ASSERT_TRUE(r.StartAddress.has_value());
    EXPECT_EQ(*r.StartAddress, 0x0103);
    // An undefined name does not fail the run: FOO counts as 0, giving 3E 00, and the result stays
    // Ok with one message. The second definition of START adds no error to the count.
    EXPECT_EQ(r.ErrorCount, 1u);
    ASSERT_EQ(r.Messages.size(), 1u);
    EXPECT_EQ(r.Messages[0].LineNumber, 7u);
    EXPECT_EQ(r.Messages[0].Text, "### Undefined Symbol Referenced - FOO");

    // START keeps its first value although a later EQU gives it 9. COUNT is a constant, yet it
    // still names address 0005.
    EXPECT_EQ(f.annotations.Name(0x0100), "START");
    EXPECT_EQ(f.annotations.Name(0x0103), "LOOP");
    EXPECT_EQ(f.annotations.Name(0x0005), "COUNT");
    EXPECT_EQ(f.annotations.Name(0x011A), "AFTER");

    // The line table names the source and the lines that emitted code.
    ASSERT_EQ(r.Lines.Files.size(), 1u);
    EXPECT_EQ(r.Lines.Files[0], path);
    std::vector<std::uint32_t> lines;
    for (const LineSpan& s : r.Lines.Spans) lines.push_back(s.Line);
    EXPECT_EQ(lines, (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 7, 10}));
    // 0104 is the second byte of the JR at 0103, so the lookup must match inside a span and not
    // just at its start.
    EXPECT_EQ(r.Lines.AtAddress(0x0104)->Line, 4u);
}

TEST(FileAssembly, HexFormatStartsAtZeroAndCarriesTheStartAddress) {
    Fixture f(ObjectFormat::Hex);
    // An immediate line first must not move the file's origin.
    AssembleImmediateLine(f.assembler, f.machine.Mem, std::uint16_t{0x4000}, " NOP");
    const FileAssemblyResult r = f.Run();
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.WindowText, "");  // not asked for
    const std::string hex = Read(f.request.ObjectPath);
    // The first record carries 10H bytes at address 0000 with type 00.
    EXPECT_EQ(hex.substr(0, 9), ":10000000");
    // The end record is 11 characters plus CRLF, hence 13. It holds no data, the start address
    // 0003 and type 01; the checksum is the negated sum of its bytes, -(3 + 1) = FCH.
    EXPECT_EQ(hex.substr(hex.size() - 13), ":00000301FC\r\n");
    EXPECT_EQ(f.machine.Mem[0x0000], 0x3E);
    EXPECT_EQ(*r.StartAddress, 0x0003);
    EXPECT_NE(Read(f.request.ListingPath).find("0003 18FE      LOOP: JR LOOP\r\n"), std::string::npos);
}

TEST(FileAssembly, SourceWithoutEndAndBlankTrailingLines) {
    Fixture f(ObjectFormat::Com);
    Write(f.request.SourcePath, " NOP\r\n\r\n");
    const FileAssemblyResult r = f.Run();
    ASSERT_TRUE(r.Ok);
    EXPECT_FALSE(r.StartAddress.has_value());
    EXPECT_EQ(Read(f.request.ListingPath),
              f.request.SourcePath.string() + "\r\n" + Read(kData / "listings" / "no_end.com.lst"));
}

// Every failure leaves memory, annotations and the files as they were.
TEST(FileAssembly, FailuresChangeNothing) {
    // One way to make a run fail. The setup changes a fresh Fixture before the run, and
    // listingWritten tells whether the failure comes late enough for the listing to be on disk
    // already.
    struct Case {
        const char* what;
        std::function<void(Fixture&)> setup;
        bool listingWritten;
    };
    const Case cases[] = {
        {"missing source", [](Fixture& f) { fs::remove(f.request.SourcePath); }, false},
        {"source is a folder", [](Fixture& f) { f.request.SourcePath = f.dir / "sub"; fs::create_directory(f.request.SourcePath); }, false},
        {"listing folder missing", [](Fixture& f) { f.request.ListingPath = f.dir / "no" / "P.LST"; }, false},
        {"listing is a folder", [](Fixture& f) { f.request.ListingPath = f.dir / "L"; fs::create_directory(f.request.ListingPath); }, false},
        {"listing is the source", [](Fixture& f) { f.request.ListingPath = f.request.SourcePath; }, false},
        {"object is the source", [](Fixture& f) { f.request.ObjectPath = f.dir / "." / "PROG.Z80"; }, false},
        {"listing is the object", [](Fixture& f) { f.request.ObjectPath = f.request.ListingPath; }, false},
        {"no object name", [](Fixture& f) { f.request.ObjectPath.clear(); }, false},
        {"code past 16 MiB", [](Fixture& f) {
             std::string many;
             // 300 lines of 65,535 bytes reserve 19,660,500 bytes, more than the 16,777,216
             // allowed.
             for (int i = 0; i < 300; ++i) many += " DS 0FFFFH\n";
             Write(f.request.SourcePath, many);
         }, false},
        {"object folder missing", [](Fixture& f) { f.request.ObjectPath = f.dir / "no" / "P.com"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(ObjectFormat::Com);
        c.setup(f);
        // 0103 is the address LOOP would name in a successful run, so symbols stored too early
        // would replace OLD.
        f.annotations.SetName(0x0103, "OLD");
        const FileAssemblyResult r = f.Run();
        EXPECT_FALSE(r.Ok);
        EXPECT_GT(r.Error.size(), 2u) << r.Error;
        EXPECT_EQ(r.ListingWritten, c.listingWritten);
        EXPECT_FALSE(r.ObjectWritten);
        EXPECT_EQ(f.machine.Mem[0x100], 0xAA);
        EXPECT_EQ(f.annotations.Name(0x0103), "OLD");
        // The source can be compared with kProgram only where it is still a file and the setup has
        // not rewritten it.
        if (fs::is_regular_file(f.request.SourcePath) && std::string(c.what) != "code past 16 MiB") {
            EXPECT_EQ(Read(f.request.SourcePath), kProgram);
        }
        // Two cases have no object file to look for: one names the source as its object, so that
        // file rightly exists, and one has an empty name.
        if (f.request.ObjectPath.filename() != "PROG.Z80" && !f.request.ObjectPath.empty()) {
            EXPECT_FALSE(fs::exists(f.request.ObjectPath));
        }
        // The test is for a regular file, not mere existence, because one case puts a folder at
        // the listing path.
        if (!c.listingWritten && f.request.ListingPath != f.request.SourcePath) {
            EXPECT_FALSE(fs::is_regular_file(f.request.ListingPath));
        }
        if (c.listingWritten) {
            EXPECT_NE(r.Error.find("PROG.LST"), std::string::npos) << r.Error;
        }
    }
}

TEST(FileAssembly, KeepsExistingFilesWhenTheAssemblyFails) {
    Fixture f(ObjectFormat::Com);
    f.request.ShowAssembly = true;
    Write(f.request.ObjectPath, "old object");
    f.request.ListingPath = f.dir / "missing" / "PROG.LST";
    FileAssemblyResult r = f.Run();
    EXPECT_FALSE(r.Ok);
    // Window text was asked for, but a run that cannot write its listing returns none.
    EXPECT_EQ(r.WindowText, "");
    EXPECT_EQ(Read(f.request.ObjectPath), "old object");

    // The object cannot replace a folder: the listing is written, the
    // status says so, memory stays as it was.
    f.request.ListingPath = f.dir / "PROG.LST";
    f.request.ObjectPath = f.dir / "objdir";
    fs::create_directory(f.request.ObjectPath);
    // A file inside the folder shows that the failed replacement leaves the contents alone.
    Write(f.request.ObjectPath / "inside", "x");
    r = f.Run();
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.ListingWritten);
    EXPECT_NE(r.Error.find("PROG.LST was written"), std::string::npos) << r.Error;
    EXPECT_EQ(Read(f.request.ObjectPath / "inside"), "x");
    EXPECT_EQ(f.machine.Mem[0x100], 0xAA);
}

TEST(FileAssembly, BadInputNeverStopsTheAssembly) {
    Assembler a;
    std::string source;
    // The fixed seed yields the same 65,536 bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 65536; ++i) source.push_back(static_cast<char>(rng()));
    // The leading line break ends whatever line the random bytes left open. Next come unclosed
    // quotes and numbers too large for 64 bits or for a word, then single lines of about a
    // megabyte made of one repeated character.
    source += "\n DB 'unterminated\n LD A,\"x\n X EQU 99999999999999999999\n DW -99999999999\n";
    source += std::string(" DB ") + std::string(1 << 20, '\0') + "\n";
    std::string big = " DB ";
    for (int i = 0; i < 300000; ++i) big += "1,";
    source += big + "\n";
    source += " LD A," + std::string(1 << 20, 'X') + "\n";
    source += " DW " + std::string(1 << 20, ',') + "\n";
    source += " DB " + std::string(1 << 20, '\'') + "\n";
    source += "TAIL: NOP\n";
    const AssembledProgram p = AssembleSource(a, source, 0);
    EXPECT_GT(p.Messages.size(), 10u);
    // TAIL is the last line; finding it both defined and listed shows that no bad line swallowed
    // the rest or stopped the passes.
    EXPECT_NE(a.Symbols.Find("TAIL"), nullptr);
    EXPECT_NE(ListingText(p, a, source, "x").find("TAIL: NOP"), std::string::npos);
}

// Outside the listing (standard error, the status line) a message keeps its
// fixed words and quotes its operand: escaped, and cut after 60 characters.
TEST(FileAssembly, MessagesOutsideTheListingQuoteTheirOperand) {
    const std::string as(100, 'A'), bs(100, 'B');
    const struct {
        std::string in, out;
    } cases[] = {
        {"### Undefined Symbol Referenced - FOO", "### Undefined Symbol Referenced - FOO"},
        {"### Bad Operand", "### Bad Operand"},
        {"### Bad Bit Number (0-8) - 9", "### Bad Bit Number (0-8) - 9"},
        {"### Bad Number - -5", "### Bad Number - -5"},
        {"### Bad Source Operand -X\x01\xE9", "### Bad Source Operand -X\\x01\\xE9"},
        {"### Bad Expression - " + as, "### Bad Expression - " + as.substr(0, 60) + "..."},
        // An operand holding " - " is cut all the same.
        {"### Bad Source Operand -A - " + bs, "### Bad Source Operand -A - " + bs.substr(0, 60) + "..."},
        {"### Bad Source Operand -" + bs + " - 1", "### Bad Source Operand -" + bs.substr(0, 60) + "..."},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteAssemblyMessage(c.in), c.out) << c.in;
}

TEST(FileAssembly, SymbolTableFullIsReportedOnceUnderTheRefusedLine) {
    Assembler a;
    std::string source;
    for (std::size_t i = 0; i <= SymbolTable::SymbolCapacity + 2; ++i) {
        source.push_back('L');
        source.append(std::to_string(i)).append(":\n");
    }
    const AssembledProgram p = AssembleSource(a, source, 0);
    ASSERT_EQ(p.Messages.size(), 1u);
    EXPECT_EQ(p.Messages[0].Text, "### Symbol Table Full - L16384");
    EXPECT_EQ(p.Messages[0].LineNumber, SymbolTable::SymbolCapacity + 1);
    EXPECT_NE(ListingText(p, a, source, "x").find("0000           L16384:\r\n### Symbol Table Full - L16384\r\n\r\n0000"),
              std::string::npos);
}

// Reservations are counted as the first pass reads them: a chain of large
// DS lines is refused at the line that passes the cap, before the location
// counter can overflow and before the second pass makes any output.
TEST(FileAssembly, ReservationsPastTheCapAreRefusedInTheFirstPass) {
    std::string source;
    // Left unchecked, 40,000 of these lines would add up to 2,621,400,000, beyond a signed 32-bit
    // counter.
    for (int i = 0; i < 40000; ++i) source += " DS 0FFFFH\n";
    Assembler a;
    const AssembledProgram p = AssembleSource(a, source, 0);
    EXPECT_TRUE(p.TooLarge);
    EXPECT_EQ(p.TooLargeLine, 257u);  // 257 * FFFFH first passes 16 MiB
    EXPECT_TRUE(p.Lines.empty());
    EXPECT_TRUE(p.Bytes.empty());

    Fixture f(ObjectFormat::Hex);
    Write(f.request.SourcePath, source);
    const FileAssemblyResult r = f.Run();
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find("line 257 takes the code past 16 MiB"), std::string::npos) << r.Error;
    EXPECT_FALSE(fs::exists(f.request.ListingPath));
    EXPECT_FALSE(fs::exists(f.request.ObjectPath));
}

}  // namespace
}  // namespace tolvar
