// The data renderers: the lines that a region coded A, B, S or W renders.
#include "common/hex.h"
#include "disasm/disassembler.h"

namespace tolvar {

namespace {

// A printable byte 20-7E as itself between apostrophes (the apostrophe is
// not doubled, so it shows as '''), any other byte as hex.
void AppendAsciiItem(LineWriter& out, std::uint8_t b) {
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
// The bytes column is the address alone.
LineBytes Disassembler::RenderAscii(std::int32_t& cursor, LineWriter& out) {
    const auto address = static_cast<std::uint16_t>(cursor);
    out.append("DEFB  ");
    AppendAsciiItem(out, DisasmFetch(cursor));
    for (int k = 1; k < 6; ++k) {
        if (table_.StartsLine(static_cast<std::uint16_t>(cursor))) break;
        out.append(", ");
        AppendAsciiItem(out, DisasmFetch(cursor));
    }
    return {address, 4};
}

LineBytes Disassembler::RenderByte(std::int32_t& cursor, LineWriter& out) {
    const auto address = static_cast<std::uint16_t>(cursor);
    out.append("DEFB  ");
    OperandByte(cursor, out);
    return {address, 7};
}

// One DEFS for the first byte and every following byte up to the next named
// or coded address. The run ignores DisasmEnd; it can wrap past FFFF and at
// the latest stops at the S-coded address where the mode began (after
// 65536 bytes when the line starts there). The bytes are not shown.
LineBytes Disassembler::RenderStorage(std::int32_t& cursor, LineWriter& out) {
    const auto address = static_cast<std::uint16_t>(cursor);
    std::uint32_t count = 0;
    do {
        DisasmFetch(cursor);
        ++count;
    } while (count < AnnotationTable::kSize && !table_.StartsLine(static_cast<std::uint16_t>(cursor)));
    out.append("DEFS  ");
    AppendHexShort(out, count);
    out.push_back('H');
    return {address, 5};
}

// Low byte first in memory and in the bytes column, value order in the
// statement. Words are numbers, never names.
LineBytes Disassembler::RenderWord(std::int32_t& cursor, LineWriter& out) {
    const auto address = static_cast<std::uint16_t>(cursor);
    out.append("DEFW  ");
    OperandWord(cursor, out);
    return {address, 9};
}

}  // namespace tolvar
