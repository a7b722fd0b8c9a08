// The hex view's text and caret logic on arbitrary key sequences, driven as
// the widget drives it: each input pair is a caret move and a typed
// character. After every key each of the 17 lines keeps its 73 characters
// and CR LF, memory changes only at the address of a typed hex digit, and
// the digits shown for every byte match memory.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/hex.h"
#include "workbench/hex_view.h"

namespace {

using tolvar::HexView;

void CheckShape(const std::u16string& text) {
    if (text.size() != static_cast<std::size_t>(HexView::kTextLength)) __builtin_trap();
    for (int line = 0; line < HexView::kLines; ++line) {
        const std::size_t end = static_cast<std::size_t>(line * HexView::kLineStride + HexView::kLineWidth);
        if (text[end] != u'\r' || text[end + 1] != u'\n') __builtin_trap();
        for (std::size_t i = end - HexView::kLineWidth; i < end; ++i)
            if (text[i] == u'\r' || text[i] == u'\n') __builtin_trap();
    }
}

int DigitAt(const std::u16string& text, std::size_t at) {
    const char16_t c = text[at];
    return c < 0x80 ? tolvar::HexDigitValue(static_cast<char>(c)) : -1;
}

// The two digits of byte k on row `row` (1-16) agree with memory.
void CheckDigits(const std::u16string& text, const tolvar::Memory& memory) {
    for (int row = 1; row <= 16; ++row) {
        const std::size_t base = static_cast<std::size_t>(row * HexView::kLineStride);
        unsigned address = 0;
        for (std::size_t i = 0; i < 4; ++i) address = address * 16 + static_cast<unsigned>(DigitAt(text, base + i));
        for (unsigned k = 0; k < 16; ++k) {
            const std::size_t col = 5 + 3 * k + (k >= 8 ? 1 : 0);
            const int hi = DigitAt(text, base + col), lo = DigitAt(text, base + col + 1);
            if (hi < 0 || lo < 0) __builtin_trap();
            if (memory[static_cast<std::uint16_t>(address + k)] != static_cast<unsigned>(hi * 16 + lo))
                __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    static tolvar::Memory memory;
    static tolvar::Memory shadow;  // what memory must hold
    static HexView view;
    static const tolvar::Memory pristine = [] {
        tolvar::Memory m;
        for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
        return m;
    }();
    memory = pristine;
    shadow = pristine;

    std::uint16_t start = in.ConsumeIntegral<std::uint16_t>();
    view.Render(memory, start);
    int caret = in.ConsumeIntegralInRange<int>(0, HexView::kTextLength);
    while (in.remaining_bytes() > 0) {
        // A caret move (click or arrow key) or none, then one typed character.
        if (in.ConsumeBool()) caret = in.ConsumeIntegralInRange<int>(0, HexView::kTextLength);
        const auto ch = static_cast<char16_t>(in.ConsumeBool() ? in.ConsumeIntegral<std::uint16_t>()
                                                               : in.ConsumeIntegral<std::uint8_t>());
        const HexView::KeyResult r = view.KeyPress(memory, start, caret, ch);
        if (r.WrittenAddress) {
            if (ch >= 0x80 || tolvar::HexDigitValue(static_cast<char>(ch)) < 0) __builtin_trap();
            shadow[*r.WrittenAddress] = memory[*r.WrittenAddress];
        }
        if (std::memcmp(shadow.data(), memory.data(), memory.size()) != 0) __builtin_trap();
        if (r.ScrollTo) start = *r.ScrollTo;
        if (r.Rebuild || r.ScrollTo) view.Render(memory, start);
        CheckShape(view.Text());
        CheckDigits(view.Text(), memory);
        if (r.Caret < 0 || r.Caret > HexView::kTextLength) __builtin_trap();
        caret = r.Caret;
    }
    return 0;
}
