#pragma once
// The memory hex view as text, and the in-place editor's caret arithmetic.
// The Qt widget only shows Text() and forwards typed characters here.
//
// Text: 17 lines of 73 characters, each followed by CR LF (75 positions a
// line, 1275 in all). Line 0 is the heading; lines 1-16 are rows:
//
//   col 0-3   row address        col 54      '|'
//   col 4     ':'                col 55-62   characters of bytes 0-7
//   col 5+3k  byte k (k 0-7):    col 63      ' '
//             hi, lo, space      col 64-71   characters of bytes 8-15
//   col 29    extra space        col 72      '|'
//   col 6+3k  byte k (k 8-15)
//
// Caret positions count characters before the caret in that text, CR LF
// included; line = p / 75, col = p % 75.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/machine.h"

namespace tolvar {

class HexView {
public:
    static constexpr int kLines = 17;
    static constexpr int kLineWidth = 73;
    static constexpr int kLineStride = 75;
    static constexpr int kTextLength = kLines * kLineStride;
    static constexpr int kLastRowFirstDigit = 16 * kLineStride + 5;  // 1205

    static constexpr std::u16string_view kHeading =
        u"      0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F |01234567 89ABCDEF|";

    HexView() { text_.reserve(kTextLength); }

    // Rebuilds the whole text from memory, the first row at `start`.
    void Render(const Memory& memory, std::uint16_t start);

    const std::u16string& Text() const { return text_; }

    // What one typed character did.
    struct KeyResult {
        bool Rebuild = false;                      // heading: redraw the view
        std::optional<int> ReplacedAt;             // a digit now stands here
        std::optional<std::uint16_t> WrittenAddress;
        bool RedrawPane = false;
        std::optional<std::uint16_t> ScrollTo;     // new start: put it in the start box
        int Caret = 0;                             // where the caret goes
    };

    // `start` is the start box's value, used only to scroll on the last row.
    KeyResult KeyPress(Memory& memory, std::uint16_t start, int caret, char16_t ch);

    // The character the column at the right shows for a byte: Windows-1252,
    // a space for 00-20H and for every byte without a printable character.
    static char16_t DisplayChar(std::uint8_t byte);

private:
    std::u16string text_;
};

}  // namespace tolvar
