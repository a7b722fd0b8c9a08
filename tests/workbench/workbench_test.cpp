// The window's plain logic, without a display: hex view text and editor
// arithmetic, address-box keys, register texts, dialog filters, panels.

#include <gtest/gtest.h>

#include <string>

#include "workbench/address_boxes.h"
#include "workbench/file_dialogs.h"
#include "workbench/hex_view.h"
#include "workbench/panels.h"
#include "workbench/registers.h"

namespace tolvar {
namespace {

std::u16string Line(const HexView& v, int line) {
    return v.Text().substr(static_cast<std::size_t>(line * HexView::kLineStride), HexView::kLineWidth);
}

std::u16string U(std::string_view s) { return std::u16string(s.begin(), s.end()); }

TEST(HexViewText, SeventeenLinesOfSeventyThreeWithHeading) {
    Memory mem{};
    HexView v;
    v.Render(mem, 0x0100);
    // A wrong size stops the test here, because the loop below indexes as far as 16 * 75 + 74 =
    // 1274.
    ASSERT_EQ(v.Text().size(), 1275u);
    for (int line = 0; line < HexView::kLines; ++line) {
        const auto at = static_cast<std::size_t>(line * HexView::kLineStride);
        EXPECT_EQ(v.Text()[at + 73], u'\r');
        EXPECT_EQ(v.Text()[at + 74], u'\n');
    }
    EXPECT_EQ(Line(v, 0), U("      0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F |01234567 89ABCDEF|"));
    EXPECT_EQ(Line(v, 1), U("0100:00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 |                 |"));
    EXPECT_EQ(Line(v, 16).substr(0, 5), U("01F0:"));
}

TEST(HexViewText, RowsStartAtTheGivenAddressAndWrapPastFFFF) {
    Memory mem{};
    // The low half of an address is also its content, so a wrong row start shows in the digits:
    // 0115 reads 15.
    for (unsigned a = 0; a < 0x10000; ++a) mem[static_cast<std::uint16_t>(a)] = static_cast<std::uint8_t>(a);
    HexView v;
    v.Render(mem, 0x0105);
    EXPECT_EQ(Line(v, 1).substr(0, 8), U("0105:05 "));
    EXPECT_EQ(Line(v, 2).substr(0, 5), U("0115:"));
    v.Render(mem, 0xFFF8);
    EXPECT_EQ(Line(v, 1).substr(0, 53), U("FFF8:F8 F9 FA FB FC FD FE FF  00 01 02 03 04 05 06 07"));
    EXPECT_EQ(Line(v, 2).substr(0, 5), U("0008:"));
}

TEST(HexViewText, CharacterColumnUsesWindows1252AndSpacesForTheRest) {
    Memory mem{};
    const std::uint8_t row[16] = {0x41, 0x42, 0x00, 0x20, 0x7E, 0x7F, 0x80, 0x81, 0x0D, 0x0A, 0x09, 0xA0, 0xAD, 0xE9, 0x9D, 0xFF};
    for (int k = 0; k < 16; ++k) mem[static_cast<std::uint16_t>(0x200 + k)] = row[k];
    HexView v;
    v.Render(mem, 0x0200);
    // The character column starts at 54: 5 for the address, 48 for the byte pairs with their gaps,
    // 1 space. 81 and 9D have no character in Windows-1252, and the no-break space A0 and soft
    // hyphen AD are blanked too. One blank after the euro sign is the gap between the halves.
    EXPECT_EQ(Line(v, 1).substr(54), u"|AB  ~ \u20AC       \u00E9 \u00FF|");
    // No byte may break a row: every one of the 256 shows as one printable
    // character or a space.
    for (unsigned b = 0; b < 256; ++b) {
        const char16_t c = HexView::DisplayChar(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(c == u' ' || (c > 0x20 && c != 0x7F && (c < 0x80 || c > 0x9F))) << b;
    }
}

// One key press on zeroed memory shown from 0100. With written empty, memory must stay untouched
// and value isn't looked at.
struct EditCase {
    const char* name;
    int caret;
    char16_t ch;
    std::optional<std::uint16_t> written;  // address changed
    std::uint8_t value;                    // its new value
    int caretAfter;
    std::optional<std::uint16_t> scrollTo;
};

TEST(HexViewEditor, CaretArithmeticAndNibbles) {
    // The high digit of byte k is at 5 + 3k within its row, plus 1 from byte 8 on for the double
    // space. Byte 7's low digit is 5 + 21 + 1 = 27 and byte 8's high digit 5 + 24 + 1 = 30, so the
    // caret moves 3 there instead of 2.
    constexpr int row1 = 75, row16 = 16 * 75;
    const EditCase cases[] = {
        {"high digit of byte 0", row1 + 5, u'c', 0x0100, 0xC0, row1 + 6, {}},
        {"low digit of byte 0", row1 + 6, u'5', 0x0100, 0x05, row1 + 8, {}},
        {"low digit of byte 7 skips the double space", row1 + 27, u'1', 0x0107, 0x01, row1 + 30, {}},
        {"high digit of byte 8", row1 + 30, u'F', 0x0108, 0xF0, row1 + 31, {}},
        {"low digit of byte 15 wraps to the next row", row1 + 52, u'a', 0x010F, 0x0A, 2 * 75 + 5, {}},
        {"low digit of byte 15 on row 16 scrolls", row16 + 52, u'9', 0x01FF, 0x09, 1205, 0x0110},
        {"non-hex key", row1 + 5, u'g', {}, 0, row1 + 5, {}},
        {"space", row1 + 5, u' ', {}, 0, row1 + 5, {}},
        {"backspace", row1 + 6, u'\b', {}, 0, row1 + 6, {}},
        {"separator", row1 + 7, u'1', {}, 0, row1 + 7, {}},
        {"extra space after byte 7", row1 + 29, u'1', {}, 0, row1 + 29, {}},
        {"row address", row1 + 2, u'1', {}, 0, row1 + 2, {}},
        {"character column moves on to the next row", row1 + 60, u'1', {}, 0, 2 * 75 + 5, {}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Memory mem{};
        HexView v;
        v.Render(mem, 0x0100);
        const std::u16string before = v.Text();
        const auto r = v.KeyPress(mem, 0x0100, c.caret, c.ch);
        EXPECT_EQ(r.Caret, c.caretAfter);
        EXPECT_EQ(r.ScrollTo, c.scrollTo);
        EXPECT_EQ(r.WrittenAddress, c.written);
        if (c.written) {
            EXPECT_EQ(mem[*c.written], c.value);
            EXPECT_TRUE(r.RedrawPane);
            std::u16string expected = before;
            // The typed digit is the one character that changes in the text. The character column
            // keeps its rendered state: C0 has a character in Windows-1252, yet a space is still
            // expected there.
            expected[static_cast<std::size_t>(c.caret)] = static_cast<char16_t>(std::toupper(static_cast<int>(c.ch)));
            EXPECT_EQ(v.Text(), expected);
        } else {
            EXPECT_EQ(mem, Memory{});
            EXPECT_EQ(v.Text(), before);
            EXPECT_FALSE(r.RedrawPane);
        }
    }
}

TEST(HexViewEditor, TwoDigitsMakeAByteAndTheHeadingOnlyRebuilds) {
    Memory mem{};
    mem[0x0100] = 0x3E;
    HexView v;
    v.Render(mem, 0x0100);
    // Caret 80 is 75 + 5, the high digit of 0100. The byte goes from 3E to CE to C5, since a key
    // replaces its own four bits and keeps the other four.
    auto r = v.KeyPress(mem, 0x0100, 80, u'c');
    r = v.KeyPress(mem, 0x0100, r.Caret, u'5');
    EXPECT_EQ(mem[0x0100], 0xC5);
    EXPECT_EQ(r.Caret, 83);

    const auto heading = v.KeyPress(mem, 0x0100, 10, u'7');
    EXPECT_TRUE(heading.Rebuild);
    EXPECT_EQ(mem[0x0100], 0xC5);

    // Scrolling from FFF0 runs on to 0000.
    const auto scroll = v.KeyPress(mem, 0xFFF0, 16 * 75 + 60, u'x');
    // x is no hex digit, yet in the character column of the last row it still asks for a scroll by
    // one row.
    EXPECT_EQ(scroll.ScrollTo, 0x0000);
}

TEST(HexViewEditor, RowAddressComesFromTheLineText) {
    Memory mem{};
    HexView v;
    v.Render(mem, 0xFFF8);
    // Byte 9 of row 1 is 0001, past the wrap.
    const auto r = v.KeyPress(mem, 0xFFF8, 75 + 33, u'7');
    EXPECT_EQ(r.WrittenAddress, 0x0001);
    EXPECT_EQ(mem[0x0001], 0x70);
}

TEST(AddressBoxes, PcBoxKeys) {
    struct Case {
        const char* text;
        StepKey key;
        bool mod;
        std::optional<std::string> result;
    } cases[] = {
        {"0100", StepKey::PageUp, false, "0110"}, {"0100", StepKey::PageUp, true, "0200"},
        {"0100", StepKey::Up, false, "0101"},     {"FFFF", StepKey::Up, false, "0000"},
        {"0000", StepKey::Down, false, "FFFF"},   {"0005", StepKey::PageDown, true, "FF05"},
        {"000F", StepKey::Up, false, "0010"},     {"0100", StepKey::Up, true, "0100"},
        {"12", StepKey::Up, false, "0013"},       {"", StepKey::Up, false, std::nullopt},
        {"12G4", StepKey::Up, false, std::nullopt},
    };
    // PageUp and PageDown step by 10h, or 100h with the modifier, and Up and Down by 1; results
    // wrap at 16 bits, as 0005 - 100h = FF05. Up with the modifier changes nothing. Short text is
    // read as a number, 12 becoming 0013, while empty or non-hex text gives no result.
    for (const Case& c : cases) EXPECT_EQ(StepPcBox(c.text, c.key, c.mod), c.result) << c.text;
}

TEST(AddressBoxes, StartBoxKeysAndReading) {
    // The steps are sixteen times those of the PC box: 10h, 100h, and 1000h with the modifier, so
    // 0100 - 1000h wraps to F100.
    EXPECT_EQ(StepStartBox("0100", StepKey::PageDown, false), "0000");
    EXPECT_EQ(StepStartBox("0100", StepKey::PageDown, true), "F100");
    EXPECT_EQ(StepStartBox("0100", StepKey::Up, false), "0110");
    EXPECT_EQ(StepStartBox("0100", StepKey::PageUp, true), "1100");
    EXPECT_EQ(StepStartBox("0100", StepKey::Down, true), "0100");
    // Stepping refuses text shorter than four digits here, where the PC box accepts it.
    EXPECT_EQ(StepStartBox("100", StepKey::Up, false), std::nullopt);
    EXPECT_EQ(StepStartBox("01X0", StepKey::Up, false), std::nullopt);

    // Reading is more lenient than stepping: short text counts, and empty or non-hex text is 0.
    EXPECT_EQ(ReadStartBox("12"), 0x0012);
    EXPECT_EQ(ReadStartBox(""), 0x0000);
    EXPECT_EQ(ReadStartBox("ZZ"), 0x0000);
    EXPECT_EQ(ReadStartBox("c000"), 0xC000);
}

TEST(AddressBoxes, PcBoxChangeRule) {
    // Three digits leave Pc empty, so a half-typed address doesn't move PC. The text comes back in
    // upper case even when it is no address, as with 12g4.
    auto c = OnPcBoxChanged("123");
    EXPECT_EQ(c.Text, "123");
    EXPECT_FALSE(c.Pc);
    c = OnPcBoxChanged("123a");
    EXPECT_EQ(c.Text, "123A");
    EXPECT_EQ(c.Pc, 0x123A);
    c = OnPcBoxChanged("12g4");
    EXPECT_EQ(c.Text, "12G4");
    EXPECT_FALSE(c.Pc);
}

TEST(Registers, FlagsComposeF) {
    MachineState s;
    RegisterTexts t;
    ComposeRegisters(s, t);
    EXPECT_EQ(t.labels[1], "00");
    EXPECT_EQ(t.labels[2], "13");
    EXPECT_EQ(t.labels[18], "7FFF");
    EXPECT_EQ(t.pc, "0000");
    s.FlagS = s.FlagZ = s.FlagC = true;
    s.F = 0xFF;  // stale bits 5 and 3 never show
    ComposeRegisters(s, t);
    // S is 80h, Z 40h and C 01h, together C1. ComposeRegisters rebuilds F from the flags and
    // stores it back into the state, replacing FF.
    EXPECT_EQ(t.labels[1], "C1");
    EXPECT_EQ(s.F, 0xC1);
    std::string flags;
    for (std::size_t i = 21; i < 27; ++i) flags += t.labels[i];
    EXPECT_EQ(flags, "110001");
}

TEST(FileFilters, OldPairsBecomeQtFilters) {
    struct Case {
        const char* old;
        const char* qt;
    } cases[] = {
        {"HEX Files|*.hex|*.*|All files", "HEX Files (*.hex);;All files (*.* *)"},
        {".bin Files|*.bin||*.*|All files", ".bin Files (*.bin);;All files (*.* *)"},
        {".bin files|*.bin|*.*|All files", ".bin files (*.bin);;All files (*.* *)"},
        {"CPM Files|*.com||*.*|All files", "CPM Files (*.com);;All files (*.* *)"},
        {"Hex File|*.HEX|All FIles|*.*", "Hex File (*.HEX);;All FIles (*.* *)"},
        {"Assembly File|*.z80|All FIles|*.*", "Assembly File (*.z80);;All FIles (*.* *)"},
        {"z80 Assembly File|*.z80|Assembly File|*.asm|All FIles|*.*",
         "z80 Assembly File (*.z80);;Assembly File (*.asm);;All FIles (*.* *)"},
        {"Sources|*.z80;*.asm", "Sources (*.z80 *.asm)"},
        {"*.bin", "*.bin (*.bin)"},
        {"", ""},
    };
    // Fields form pairs in which the pattern may stand before or after its description, and the
    // empty field between doubled bars is skipped. *.* gains a bare * for names without a dot,
    // semicolons become spaces, and a lone pattern is its own description.
    for (const Case& c : cases) EXPECT_EQ(ToQtFilter(c.old), c.qt) << c.old;
}

TEST(Panels, CycleAndCaptions) {
    EXPECT_EQ(NextPanel(kPanelExecute), kPanelLoadSave);
    EXPECT_EQ(NextPanel(kPanelLoadSave), kPanelAssembler);
    EXPECT_EQ(NextPanel(kPanelAssembler), kPanelExecute);
    // The caption names the panel NextPanel would give, not the one on show.
    EXPECT_EQ(SwitchCaption(kPanelAssembler), "Show Execute");
    EXPECT_EQ(SwitchCaption(kPanelExecute), "Show Load/Save");
    EXPECT_EQ(SwitchCaption(kPanelLoadSave), "Show Assembler");
    for (int p = 0; p < 3; ++p) EXPECT_EQ(PanelRules(p).size(), PanelRules(0).size());
}

}  // namespace
}  // namespace tolvar
