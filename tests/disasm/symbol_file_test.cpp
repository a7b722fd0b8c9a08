// Symbol files written by other tools and by our own listings, read into
// the annotation table's names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "disasm/symbol_file.h"
#include "tests/support/temp_dir.h"

using namespace tolvar;

namespace {

// Parses each line as a text of its own, so the counts belong to that line alone. A null name
// marks a line that must give no symbol and count once as skipped: "12G4H" has a digit that is not
// hexadecimal, and "ONE TWO EQU 5" has two words before EQU.
TEST(SymbolFile, ReadsTheCommonForms) {
    const struct {
        const char* line;
        const char* name;  // nullptr: skipped as not a symbol line
        std::uint16_t value;
    } cases[] = {
        {"START\t\tEQU 00100H", "START", 0x0100},
        {"loop:\tequ $0102", "loop", 0x0102},
        {"VAL = 0x1234 ; comment", "VAL", 0x1234},
        {"  Hex: Equ #abcd", "Hex", 0xABCD},
        {"dec EQU 65535", "dec", 0xFFFF},
        {"big EQU 0x00001234", "big", 0x1234},  // sjasmplus writes eight digits
        {"lower equ 0ffh", "lower", 0x00FF},
        {"x=5", "x", 5},
        {"START EQU", nullptr, 0},
        {"START EQU 12G4H", nullptr, 0},
        {"ONE TWO EQU 5", nullptr, 0},
        {"LD A,5", nullptr, 0},
        {"= 5", nullptr, 0},
    };
    for (const auto& c : cases) {
        const SymbolFileResult r = ParseSymbolText(c.line);
        if (!c.name) {
            EXPECT_TRUE(r.Symbols.empty()) << c.line;
            EXPECT_EQ(r.SkippedLines, 1u) << c.line;
            continue;
        }
        // Stops the test on a wrong count, because the lines below read element 0 of the vector.
        ASSERT_EQ(r.Symbols.size(), 1u) << c.line;
        EXPECT_EQ(r.Symbols[0].Name, c.name);
        EXPECT_EQ(r.Symbols[0].Value, c.value) << c.line;
    }
}

TEST(SymbolFile, SkipsCountsAndNamesTheFirstStrayLine) {
    const SymbolFileResult r =
        ParseSymbolText("; header\nA1 EQU 1\ngarbage here\n\nA2 EQU 10000H\nmore garbage\nA3 EQU 3\n");
    // A1 and A3 remain. 10000H is 65536, one past the last 16-bit value, so A2 goes into
    // OutOfRange instead of the skipped lines.
    ASSERT_EQ(r.Symbols.size(), 2u);
    EXPECT_EQ(r.OutOfRange, 1u);
    EXPECT_EQ(SkippedLinesWarning(r), "2 lines not read as symbols, the first line 3: \"garbage here\"");
    EXPECT_EQ(SkippedLinesWarning(ParseSymbolText("A EQU 1\n")), "");
}

// The mark is the three bytes EF BB BF. Left in the text, they would sit in front of START and the
// name would no longer compare equal.
TEST(SymbolFile, AByteOrderMarkIsNoPartOfTheFirstName) {
    for (const char* text : {"\xEF\xBB\xBFSTART EQU 100H\r\n", "\xEF\xBB\xBFSTART = 256\n"}) {
        const SymbolFileResult r = ParseSymbolText(text);
        ASSERT_EQ(r.Symbols.size(), 1u) << text;
        EXPECT_EQ(r.Symbols[0].Name, "START");
        EXPECT_EQ(r.SkippedLines, 0u);
    }
    // The same mark in front of a listing must not keep its symbol block from being found.
    const SymbolFileResult listing = ParseSymbolText("\xEF\xBB\xBFPROG.Z80\r\n\r\nSymbol Table\r\nLOOP            0100\r\n");
    ASSERT_EQ(listing.Symbols.size(), 1u);
    EXPECT_EQ(listing.Symbols[0].Name, "LOOP");
}

// The warning quotes the stray line escaped and cut: one short line.
TEST(SymbolFile, TheWarningQuotesTheStrayLineShort) {
    // Escape, tab and E9 each turn into four characters, so the quoted start takes 4 + 3 + 4 + 5 +
    // 4 = 20. With 40 of the 200 x's the quote is cut at 60 escaped characters, then come the
    // dots.
    const std::string line = "\x1B[2J\tLD A,\xE9" + std::string(200, 'x');
    const SymbolFileResult r = ParseSymbolText("A EQU 1\n" + line + "\n");
    EXPECT_EQ(SkippedLinesWarning(r), "1 line not read as symbols, the first line 2: \"\\x1B[2J\\x09LD A,\\xE9" +
                                          std::string(40, 'x') + "...\"");
}

// The block starts after the "Symbol Table" line. Each entry has the name padded to 16 columns,
// then four hex digits; text after the digits is ignored and does not make the line a stray one.
TEST(SymbolFile, ReadsTheSymbolBlockOfAListing) {
    const char* listing =
        "C:\\SRC\\PROG.Z80\r\n"
        "0100 3E05      LOOP: LD A,5\r\n"
        "\r\n"
        "Symbol Table\r\n"
        "LOOP            0100  \r\n"
        "A_NAME_OF_16_CHRFFFE  Multple Defined   \r\n";
    const SymbolFileResult r = ParseSymbolText(listing);
    ASSERT_EQ(r.Symbols.size(), 2u);
    EXPECT_EQ(r.Symbols[0].Name, "LOOP");
    EXPECT_EQ(r.Symbols[0].Value, 0x0100);
    // A name of the full 16 characters runs straight into its value, so the split has to go by
    // column and not by a space.
    EXPECT_EQ(r.Symbols[1].Name, "A_NAME_OF_16_CHR");
    EXPECT_EQ(r.Symbols[1].Value, 0xFFFE);
    EXPECT_EQ(r.SkippedLines, 0u);  // the listing's body is not a stray line
}

// Symbols are applied in file order and a later name replaces an earlier one. The code set
// beforehand shows that naming an address leaves its control code alone.
TEST(SymbolFile, TheLaterOfTwoNamesForAnAddressWins) {
    AnnotationTable t;
    t.SetCode(0x0100, ControlCode::CodeWord);
    ApplySymbols(ParseSymbolText("FIRST EQU 100H\nSECOND EQU 100H\n"), t);
    EXPECT_EQ(t.Name(0x0100), "SECOND");
    EXPECT_EQ(t.Code(0x0100), ControlCode::CodeWord);
}

// Files the peers themselves write.
class PeerSymbolFiles : public testing_support::TempDirTest {
protected:
    // The shell's "command -v" exits with 0 when it finds the tool; its output is thrown away.
    static bool Have(const char* tool) {
        return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
    }
    // The addresses follow from kSource: LD A,5 takes 0100 and 0101, JP takes 0102 to 0104, so
    // Last is 0105. VALUE is a constant and takes no room. The empty warning shows that no line of
    // the tool's file was skipped.
    void ExpectNames(const std::string& file) {
        AnnotationTable t;
        const SymbolLoadResult loaded = LoadSymbolFile(file, t);
        ASSERT_TRUE(loaded.Ok) << loaded.Error;
        EXPECT_EQ(loaded.Warning, "");
        EXPECT_EQ(t.Name(0x0100), "Start");
        EXPECT_EQ(t.Name(0x0102), "loop_2");
        EXPECT_EQ(t.Name(0x1234), "VALUE");
        EXPECT_EQ(t.Name(0x0105), "Last");
    }
    // The names mix upper and lower case, so a tool or reader that folds case fails the
    // comparison.
    static constexpr const char* kSource =
        " ORG 100H\nStart: LD A,5\nloop_2: JP loop_2\nVALUE: EQU 1234H\nLast: NOP\n";
};

TEST_F(PeerSymbolFiles, Pasmo) {
    if (!Have("pasmo")) GTEST_SKIP() << "pasmo is not installed (apt-get install pasmo)";
    Write("p.asm", kSource);
    // The symbol file exists only after a successful run, so a failed command ends the test before
    // the names are read.
    ASSERT_EQ(std::system(("pasmo " + P("p.asm") + " " + P("p.bin") + " " + P("p.sym") + " >/dev/null").c_str()), 0);
    ExpectNames(P("p.sym"));
}

TEST_F(PeerSymbolFiles, Z80asm) {
    if (!Have("z80asm")) GTEST_SKIP() << "z80asm is not installed (apt-get install z80asm)";
    Write("z.asm", kSource);
    ASSERT_EQ(std::system(("z80asm -o " + P("z.bin") + " --label=" + P("z.sym") + " " + P("z.asm")).c_str()), 0);
    ExpectNames(P("z.sym"));
}

}  // namespace
