// The data renderers: the lines that a region coded A, B, S or W renders.
#include "common/hex.h"
#include "disasm/disassembler.h"

namespace tolvar {

namespace {

// A printable byte 20-7E as itself between apostrophes (the apostrophe is
// not doubled, so it shows as '''), any other byte as hex.
template <typename Text>
void AppendAsciiItem(Text& out, std::uint8_t b) {
    if (b >= 0x20 && b <= 0x7E) {
        out.push_back('\'');
        out.push_back(static_cast<char>(b));
        out.push_back('\'');
    } else {
        AppendHex2(out, b);
        out.push_back('H');
    }
}

}  // namespace

// DEFB with up to six items; a named or coded address starts the next line.
// BytesText is the address alone.
template <typename Text>
void Disassembler::RenderAscii(std::int32_t& cursor, Text& bytesText, Text& out) {
    bytesText.pop_back();
    out.append("DEFB  ");
    AppendAsciiItem(out, DisasmFetch(cursor));
    for (int k = 1; k < 6; ++k) {
        if (table_.StartsLine(static_cast<std::uint16_t>(cursor))) break;
        out.append(", ");
        AppendAsciiItem(out, DisasmFetch(cursor));
    }
}

template <typename Text>
void Disassembler::RenderByte(std::int32_t& cursor, Text& bytesText, Text& out) {
    const std::uint8_t b = DisasmFetch(cursor);
    AppendHex2(bytesText, b);
    out.append("DEFB  ");
    AppendHex2(out, b);
    out.push_back('H');
}

// One DEFS for the first byte and every following byte up to the next named
// or coded address. The run ignores DisasmEnd; it can wrap past FFFF and at
// the latest stops at the S-coded address where the mode began (after
// 65536 bytes when the line starts there). The bytes are not shown.
template <typename Text>
void Disassembler::RenderStorage(std::int32_t& cursor, Text& out) {
    std::uint32_t count = 0;
    do {
        DisasmFetch(cursor);
        ++count;
    } while (count < AnnotationTable::kSize && !table_.StartsLine(static_cast<std::uint16_t>(cursor)));
    out.append("DEFS  ");
    AppendHexShort(out, count);
    out.push_back('H');
}

// Low byte first in memory and in BytesText, value order in the statement.
// Words are numbers, never names.
template <typename Text>
void Disassembler::RenderWord(std::int32_t& cursor, Text& bytesText, Text& out) {
    out.append("DEFW  ");
    OperandWord(cursor, bytesText, out);
}

template void Disassembler::RenderAscii<TextBuffer>(std::int32_t&, TextBuffer&, TextBuffer&);
template void Disassembler::RenderByte<TextBuffer>(std::int32_t&, TextBuffer&, TextBuffer&);
template void Disassembler::RenderStorage<TextBuffer>(std::int32_t&, TextBuffer&);
template void Disassembler::RenderWord<TextBuffer>(std::int32_t&, TextBuffer&, TextBuffer&);
template void Disassembler::RenderAscii<NullText>(std::int32_t&, NullText&, NullText&);
template void Disassembler::RenderByte<NullText>(std::int32_t&, NullText&, NullText&);
template void Disassembler::RenderStorage<NullText>(std::int32_t&, NullText&);
template void Disassembler::RenderWord<NullText>(std::int32_t&, NullText&, NullText&);

}  // namespace tolvar
