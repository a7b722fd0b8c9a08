// The data renderers: the lines that a region coded A, B, S or W renders.
#include <fmt/format.h>

#include "common/hex.h"
#include "disasm/disassembler.h"

namespace tolvar {

namespace {

// A printable byte 20-7E as itself between apostrophes (the apostrophe is
// not doubled, so it shows as '''), any other byte as hex.
void AppendAsciiItem(std::string& out, std::uint8_t b) {
    if (b >= 0x20 && b <= 0x7E) {
        out.push_back('\'');
        out.push_back(static_cast<char>(b));
        out.push_back('\'');
    } else {
        AppendHex2(out, b);
        out.push_back('H');
    }
}

bool StartsNewLine(const AddressInfo& info) {
    return info.Code != ControlCode::CodeNone || !info.SymbolName.empty();
}

}  // namespace

// DEFB with up to six items; a named or coded address starts the next line.
// BytesText is the address alone.
void Disassembler::RenderAscii(std::int32_t& cursor, std::string& bytesText, std::string& out) {
    bytesText.pop_back();
    out.append("DEFB  ");
    AppendAsciiItem(out, DisasmFetch(cursor));
    for (int k = 1; k < 6; ++k) {
        if (StartsNewLine(table_[static_cast<std::uint16_t>(cursor)])) break;
        out.append(", ");
        AppendAsciiItem(out, DisasmFetch(cursor));
    }
}

void Disassembler::RenderByte(std::int32_t& cursor, std::string& bytesText, std::string& out) {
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
void Disassembler::RenderStorage(std::int32_t& cursor, std::string& out) {
    std::uint32_t count = 0;
    do {
        DisasmFetch(cursor);
        ++count;
    } while (count < AnnotationTable::kSize && !StartsNewLine(table_[static_cast<std::uint16_t>(cursor)]));
    fmt::format_to(std::back_inserter(out), "DEFS  {:X}H", count);
}

// Low byte first in memory and in BytesText, value order in the statement.
// Words are numbers, never names.
void Disassembler::RenderWord(std::int32_t& cursor, std::string& bytesText, std::string& out) {
    out.append("DEFW  ");
    OperandWord(cursor, bytesText, out);
}

}  // namespace tolvar
