/*
 * Types control letters, addresses and names into an AnnotationTable through ApplyControlLetter
 * and SetSymbolName, then reads the table back to see what was stored. The control letter tests
 * check both what the call reports (the text to show and the kind of edit) and which addresses
 * changed. E and X get their own tests because they reach past the typed address. Each test, and
 * each table-driven case, starts from a new table, so nothing carries over between them.
 */
#include <gtest/gtest.h>

#include "workbench/annotation_editor.h"

using namespace tolvar;

namespace {

TEST(ControlEditor, LettersStoreTheirCodesAndShowUpperCase) {
    struct Case {
        const char* letter;
        const char* shown;
        ControlCode code;
    } cases[] = {
        {"a", "A", ControlCode::CodeAscii}, {"B", "B", ControlCode::CodeByte},
        {"b", "B", ControlCode::CodeByte},  {"i", "I", ControlCode::CodeInstruction},
        {"S", "S", ControlCode::CodeStorage}, {"w", "W", ControlCode::CodeWord},
    };
    for (const auto& c : cases) {
        AnnotationTable table;
        const auto result = ApplyControlLetter(table, "0100", c.letter);
        EXPECT_EQ(result.Text, c.shown) << c.letter;
        EXPECT_EQ(result.Edit, ControlEdit::Stored) << c.letter;
        EXPECT_EQ(table.Code(0x0100), c.code) << c.letter;
        EXPECT_EQ(table.Code(0x00FF), ControlCode::CodeNone) << c.letter;
        EXPECT_EQ(table.Code(0x0101), ControlCode::CodeNone) << c.letter;
    }
}

TEST(ControlEditor, OtherTextAndBadAddressesStoreNothing) {
    // The first row varies the letter at a good address, the second the address with a good
    // letter. The shown text is upper-cased even when nothing is stored.
    struct Case {
        const char* address;
        const char* letter;
        const char* shown;
    } cases[] = {
        {"0100", "q", "Q"}, {"0100", "", ""},     {"0100", "ab", "AB"}, {"0100", " ", " "},
        {"", "B", "B"},     {"01G0", "B", "B"},   {"12345", "B", "B"},  {"  ", "E", "E"},
    };
    for (const auto& c : cases) {
        AnnotationTable table;
        // A code already in place reveals a refused edit that clears or overwrites it; an empty
        // table would hide a clear.
        table.SetCode(0x0100, ControlCode::CodeWord);
        const auto result = ApplyControlLetter(table, c.address, c.letter);
        EXPECT_EQ(result.Text, c.shown);
        EXPECT_EQ(result.Edit, ControlEdit::None) << c.address << "/" << c.letter;
        EXPECT_EQ(table.Code(0x0100), ControlCode::CodeWord);
        // Address 0000 would change if unreadable address text were taken as zero, as
        // SetSymbolName takes empty text.
        EXPECT_EQ(table.Code(0x0000), ControlCode::CodeNone);
    }
}

TEST(ControlEditor, EndCodesFiveAddressesAndDropsThosePastFFFF) {
    AnnotationTable table;
    EXPECT_EQ(ApplyControlLetter(table, "0100", "e").Edit, ControlEdit::EndStored);
    for (unsigned a = 0x00FF; a <= 0x0105; ++a)
        EXPECT_EQ(table.Code(static_cast<std::uint16_t>(a)),
                  a >= 0x0100 && a <= 0x0104 ? ControlCode::CodeEnd : ControlCode::CodeNone)
            << a;

    AnnotationTable top;
    ApplyControlLetter(top, "fffd", "E");
    EXPECT_EQ(top.Code(0xFFFC), ControlCode::CodeNone);
    // The counter is wider than 16 bits because a std::uint16_t never exceeds FFFF, so the loop
    // would not end.
    for (unsigned a = 0xFFFD; a <= 0xFFFF; ++a) EXPECT_EQ(top.Code(static_cast<std::uint16_t>(a)), ControlCode::CodeEnd);
    // Five codes from FFFD would wrap to 0000 and 0001 after FFFF; these must stay uncoded.
    for (unsigned a = 0; a < 4; ++a) EXPECT_EQ(top.Code(static_cast<std::uint16_t>(a)), ControlCode::CodeNone);
}

TEST(ControlEditor, XOnAnEndCodeClearsEveryEndAndResetsDisasmEnd) {
    AnnotationTable table;
    ApplyControlLetter(table, "0000", "E");
    ApplyControlLetter(table, "8000", "E");
    ApplyControlLetter(table, "8002", "B");  // one of five replaced
    table.SetCode(0x0200, ControlCode::CodeWord);
    table.DisasmEnd = 0x8000;

    // X on a non-End code clears that address only.
    EXPECT_EQ(ApplyControlLetter(table, "0200", "x").Edit, ControlEdit::Stored);
    EXPECT_EQ(table.Code(0x0200), ControlCode::CodeNone);
    EXPECT_EQ(table.Code(0x8000), ControlCode::CodeEnd);
    EXPECT_EQ(table.DisasmEnd, 0x8000);

    // Address 0000 holds an End code, so this X also clears the separate run at 8000.
    EXPECT_EQ(ApplyControlLetter(table, "0000", "X").Edit, ControlEdit::EndsCleared);
    for (unsigned a : {0x0000u, 0x0004u, 0x8000u, 0x8001u, 0x8003u, 0x8004u})
        EXPECT_EQ(table.Code(static_cast<std::uint16_t>(a)), ControlCode::CodeNone) << a;
    EXPECT_EQ(table.Code(0x8002), ControlCode::CodeByte);
    EXPECT_EQ(table.DisasmEnd, kNoDisasmEnd);
}

TEST(SymbolEditor, StoresNamesExactlyAndEmptyAddressReadsAsZero) {
    AnnotationTable table;
    EXPECT_TRUE(SetSymbolName(table, "01a3", " Loop 1 "));
    EXPECT_EQ(table.Name(0x01A3), " Loop 1 ");
    EXPECT_TRUE(SetSymbolName(table, "", "ZERO"));
    EXPECT_EQ(table.Name(0x0000), "ZERO");
    EXPECT_TRUE(SetSymbolName(table, "1A3", ""));
    EXPECT_EQ(table.Name(0x01A3), "");
    EXPECT_FALSE(SetSymbolName(table, "XYZ", "BAD"));
    EXPECT_FALSE(SetSymbolName(table, "10000", "BAD"));
    // Neither refused address may land here: "10000" cut to 16 bits would be 0000.
    EXPECT_EQ(table.Name(0x0000), "ZERO");
}

TEST(ControlEditor, LegendText) {
    EXPECT_EQ(kControlLegend,
              "A - ASCII\r\nB - Byte\r\nE - END\r\nI - Instruction\r\nS - Storage\r\nW - Word\r\nX - Clear");
}

}  // namespace
