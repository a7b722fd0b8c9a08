/*
 * Assembles short programs from strings and checks what values names get, what the symbol report
 * prints and which names reach an annotation table. Some cases send their lines through both
 * passes of an Assembler, the first defining names and the final one using them, then read its
 * results, ErrorText and Symbols. Others define names directly, on the Assembler or on a bare
 * SymbolTable, to reach its limits without assembling.
 */
#include <gtest/gtest.h>

#include <string>

#include "asm/assembler.h"

namespace tolvar {
namespace {

// Runs the first pass (defining) and the final pass over `lines` at 0100.
void TwoPasses(Assembler& a, const std::vector<std::string>& lines, std::vector<std::string>* results = nullptr) {
    // The reset comes once, before both passes: a reset between them would drop the names the
    // first pass defined.
    a.ResetAssembler();
    for (bool final : {false, true}) {
        a.FinalPass = final;
        a.LocationCounter = 0x100;
        a.InstructionLength = 0;
        // Clearing at the start of a pass but not between lines leaves the final pass's messages,
        // for all its lines, in ErrorText on return.
        a.ErrorText.clear();
        for (const std::string& l : lines) {
            std::string r = a.AssembleLine(l);
            if (final && results) results->push_back(r);
        }
    }
}

TEST(SymbolTable, RedefinitionKeepsTheFirstValueAndIsOnlyReported) {
    Assembler a;
    // The second label would be 0101 and the EQU gives 7, yet the entry stays at 0100 from the
    // first line.
    TwoPasses(a, {"LOOP: NOP", "LOOP: NOP", "LOOP EQU 7", " DW LOOP"});
    ASSERT_EQ(a.Symbols.Size(), 1u);
    EXPECT_EQ(a.Symbols.Entries()[0].Value, 0x100);
    EXPECT_TRUE(a.Symbols.Entries()[0].MultiplyDefined);
    EXPECT_EQ(a.ErrorText, "");  // not an error message

    std::string listing, window;
    a.WriteSymbolReport(listing, &window, nullptr);
    EXPECT_EQ(listing, "\r\nSymbol Table\r\nLOOP            0100  Multple Defined   \r\n");
    EXPECT_EQ(window, "\r\n\r\nSymbol Table\r\nLOOP            0100  Multple Defined  \r\n");
}

TEST(SymbolTable, ForwardReferenceResolvesInTheFinalPass) {
    Assembler a;
    std::vector<std::string> results;
    TwoPasses(a, {" JP LATER", " DW LATER,LATER", "LATER: NOP"}, &results);
    // JP takes 0100-0102 and the two words 0103-0106, so LATER is 0107, stored low byte first as
    // 07 01.
    EXPECT_EQ(results[0], "0100C30701");
    EXPECT_EQ(results[1], "010307010701");
    EXPECT_EQ(a.ErrorText, "");
}

TEST(SymbolTable, UndefinedNameGivesOneMessagePerReference) {
    Assembler a;
    std::vector<std::string> results;
    TwoPasses(a, {" DW FOO,FOO+1"}, &results);
    // An undefined name counts as 0, so FOO+1 gives 0001, stored as 01 00.
    EXPECT_EQ(results[0], "010000000100");
    EXPECT_EQ(a.ErrorText,
              "### Undefined Symbol Referenced - FOO\r\n### Undefined Symbol Referenced - FOO\r\n");
}

TEST(SymbolTable, ReportCutsLongNamesButLookupMatchesInFull) {
    Assembler a;
    a.DefineSymbol("ABCDEFGHIJKLMNOPQRST", 0x1234);
    // The two names differ only in their 20th character; the report prints 16, so both rows show
    // the same name with the value right behind it.
    a.DefineSymbol("ABCDEFGHIJKLMNOPQRSX", 0x5678);
    EXPECT_EQ(a.LookupSymbol("ABCDEFGHIJKLMNOPQRST"), 0x1234);
    EXPECT_EQ(a.LookupSymbol("ABCDEFGHIJKLMNOPQRSX"), 0x5678);
    std::string listing;
    a.WriteSymbolReport(listing, nullptr, nullptr);
    EXPECT_EQ(listing,
              "\r\nSymbol Table\r\n"
              "ABCDEFGHIJKLMNOP1234   \r\n"
              "ABCDEFGHIJKLMNOP5678   \r\n");
}

TEST(SymbolTable, EmptyReportAndReset) {
    Assembler a;
    a.DefineSymbol("X", 1);
    a.ResetAssembler();
    std::string listing, window;
    a.WriteSymbolReport(listing, &window, nullptr);
    EXPECT_EQ(listing, "\r\nSymbol Table\r\n");
    EXPECT_EQ(window, "\r\n\r\nSymbol Table\r\n");
    a.FinalPass = true;
    EXPECT_EQ(a.LookupSymbol("X"), 0);
}

TEST(SymbolTable, EmptyAndPaddedNames) {
    SymbolTable t;
    EXPECT_EQ(t.Define("", 1), SymbolTable::DefineResult::Ignored);
    EXPECT_EQ(t.Define("  ", 1), SymbolTable::DefineResult::Ignored);
    EXPECT_EQ(t.Define(" X ", 2), SymbolTable::DefineResult::Added);
    ASSERT_NE(t.Find("X"), nullptr);
    EXPECT_EQ(t.Find("X")->Value, 2);
    EXPECT_EQ(t.Find("x"), nullptr);  // case folding is the scanner's job
}

TEST(SymbolTable, AnnotationNamesLastWinsAndValuesAboveFFFFAreSkipped) {
    Assembler a;
    // FIRST and SECOND both have the value 0100, and the later one names it. PAST follows a
    // one-byte NOP at FFFF, so it is 10000; cut to 16 bits it would replace KEEP at 0000.
    TwoPasses(a, {"CR EQU 0DH", "FIRST: NOP", "SECOND EQU 0100H", " ORG 0FFFFH", "TOP: NOP", "PAST: NOP"});
    AnnotationTable ann;
    ann.SetCode(0x000D, ControlCode::CodeByte);
    ann.SetName(0x0000, "KEEP");
    std::string listing;
    a.WriteSymbolReport(listing, nullptr, &ann);
    EXPECT_EQ(ann.Name(0x000D), "CR");
    EXPECT_EQ(ann.Code(0x000D), ControlCode::CodeByte);  // code untouched
    EXPECT_EQ(ann.Name(0x0100), "SECOND");
    EXPECT_EQ(ann.Name(0xFFFF), "TOP");
    EXPECT_EQ(ann.Name(0x0000), "KEEP");  // PAST = 10000 has no entry
    EXPECT_EQ(a.Symbols.Find("PAST")->Value, 0x10000);
}

TEST(SymbolTable, The16385thNameIsRefusedOnce) {
    SymbolTable t;
    std::string name;
    for (std::size_t i = 0; i < SymbolTable::SymbolCapacity; ++i) {
        name.assign(1, 'S').append(std::to_string(i));
        ASSERT_EQ(t.Define(name, static_cast<std::int32_t>(i)), SymbolTable::DefineResult::Added);
    }
    EXPECT_FALSE(t.Overflowed());
    EXPECT_EQ(t.Define("S5", 0), SymbolTable::DefineResult::Redefined);  // known names still mark
    EXPECT_EQ(t.Define("EXTRA", 1), SymbolTable::DefineResult::Full);
    EXPECT_EQ(t.Define("MORE", 2), SymbolTable::DefineResult::Full);
    EXPECT_TRUE(t.Overflowed());
    // The name kept is the first one refused, although MORE was refused after it.
    EXPECT_EQ(t.OverflowName(), "EXTRA");
    EXPECT_EQ(t.Find("EXTRA"), nullptr);
    EXPECT_EQ(t.Find("S16383")->Value, 16383);
    t.Clear();
    EXPECT_FALSE(t.Overflowed());
    EXPECT_EQ(t.Size(), 0u);
    EXPECT_EQ(t.Find("S1"), nullptr);
}

}  // namespace
}  // namespace tolvar
