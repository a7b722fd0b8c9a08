/*
 * Lays out 256 bytes of memory as a fixed text grid and turns a character typed at a caret
 * position into a memory write and a caret move. KeyPress edits the text that Render built and
 * reads the row address back out of it, so Render must have run first. Redrawing and scrolling are
 * only requested through KeyResult; the caller carries them out.
 */
#include "workbench/hex_view.h"

#include <array>

#include "common/hex.h"

namespace tolvar {

namespace {

// Windows-1252 at 80-9F; 0 marks the five codes it leaves undefined.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       //
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// A byte starts as its own code, which suits 21-7E and A1-FF because Windows-1252 and Unicode
// agree there. Only 80-9F needs the lookup: 80H becomes 20AC, while 81H finds 0 and becomes a
// space.
constexpr std::array<char16_t, 256> MakeCharTable() {
    std::array<char16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        char16_t c = static_cast<char16_t>(b);
        if (b <= 0x20 || b == 0x7F) c = u' ';
        else if (b >= 0x80 && b <= 0x9F) c = kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : u' ';
        else if (b == 0xA0 || b == 0xAD) c = u' ';  // no-break space, soft hyphen: nothing visible
        t[b] = c;
    }
    return t;
}

constexpr std::array<char16_t, 256> kCharTable = MakeCharTable();

constexpr std::array<char16_t, 16> kDigits{u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7',
                                           u'8', u'9', u'A', u'B', u'C', u'D', u'E', u'F'};

void Append2(std::u16string& out, unsigned v) {
    out.push_back(kDigits[(v >> 4) & 0xF]);
    out.push_back(kDigits[v & 0xF]);
}

}  // namespace

char16_t HexView::DisplayChar(std::uint8_t byte) { return kCharTable[byte]; }

void HexView::Render(const Memory& memory, std::uint16_t start) {
    text_.clear();
    text_.append(kHeading);
    text_.append(u"\r\n");
    // Eight characters, the gap and eight more make 17. The column positions in KeyPress and
    // HexViewByteAt depend on this layout.
    std::array<char16_t, 17> chars{};
    for (unsigned row = 0; row < 16; ++row) {
        // Addresses wrap at 64K: with start FFF8H the second row is 0008H, and the ninth byte of
        // the first row comes from 0000H.
        const unsigned rowAddress = (start + 16u * row) & 0xFFFFu;
        Append2(text_, rowAddress >> 8);
        Append2(text_, rowAddress & 0xFF);
        text_.push_back(u':');
        std::size_t n = 0;
        for (unsigned k = 0; k < 16; ++k) {
            const std::uint8_t b = memory[static_cast<std::uint16_t>(rowAddress + k)];
            Append2(text_, b);
            text_.push_back(u' ');
            chars[n++] = kCharTable[b];
            if (k == 7) {
                text_.push_back(u' ');
                chars[n++] = u' ';
            }
        }
        text_.push_back(u'|');
        text_.append(chars.data(), chars.size());
        text_.append(u"|\r\n");
    }
}

HexView::KeyResult HexView::KeyPress(Memory& memory, std::uint16_t start, int caret, char16_t ch) {
    KeyResult r;
    r.Caret = caret;
    // The end position, 1275, is refused too, as no character follows it.
    if (caret < 0 || caret >= kTextLength) return r;
    const int line = caret / kLineStride;
    const int col = caret % kLineStride;
    if (line == 0) {
        r.Rebuild = true;
        return r;
    }
    if (col >= 5 && col <= 52) {
        // Removing the extra space at column 29 leaves a steady three columns per byte: m is 0 for
        // the high digit, 1 for the low and 2 for a space. Column 30 becomes 29, giving m 0 and k
        // 8.
        const int c = col > 28 ? col - 1 : col;
        const int m = (c - 5) % 3;
        const int k = (c - 5) / 3;
        // Without the range check the narrowing cast could turn U+0141 into 'A' and accept it as a
        // digit.
        const int digit = ch < 0x80 ? HexDigitValue(static_cast<char>(ch)) : -1;
        if (m != 2 && digit >= 0) {
            text_[static_cast<std::size_t>(caret)] = kDigits[static_cast<unsigned>(digit)];
            r.ReplacedAt = caret;
            // Taking the address from the displayed row makes the write land on the row shown,
            // even if `start` has changed since the last Render.
            unsigned rowAddress = 0;
            for (int i = 0; i < 4; ++i)
                rowAddress = rowAddress * 16 +
                             static_cast<unsigned>(HexDigitValue(static_cast<char>(text_[static_cast<std::size_t>(line * kLineStride + i)])));
            const auto address = static_cast<std::uint16_t>(rowAddress + static_cast<unsigned>(k));
            std::uint8_t& byte = memory[address];
            // Only the typed half changes: with 3FH in memory, A gives AFH on the high digit and
            // 3AH on the low.
            byte = m == 0 ? static_cast<std::uint8_t>((byte & 0x0F) | digit << 4)
                          : static_cast<std::uint8_t>((byte & 0xF0) | digit);
            r.WrittenAddress = address;
            // After a low digit the caret skips one space, or two after byte 7, from column 27 to
            // 30.
            r.Caret = m == 0 ? caret + 1 : (col == 27 ? caret + 3 : caret + 2);
            r.RedrawPane = true;
        }
    }
    // This runs for non-digits as well, and at column 52 it replaces the caret set above. On the
    // last row the view scrolls by 16 bytes and the caret stays on that row.
    if (col >= 52) {
        if (line < 16) {
            r.Caret = (line + 1) * kLineStride + 5;
        } else {
            r.ScrollTo = static_cast<std::uint16_t>(start + 0x10);
            r.Caret = kLastRowFirstDigit;
        }
    }
    return r;
}

}  // namespace tolvar
