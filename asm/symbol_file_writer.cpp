/*
 * Formats the symbol table as EQU lines and writes them to a file. Each entry passes a name check
 * and a range check; one that fails becomes a message instead of a line, and the rest still go
 * out. The messages travel back beside the result of the write.
 */
#include "asm/symbol_file_writer.h"

#include <array>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/message_quote.h"
#include "common/text.h"

namespace tolvar {

namespace {

// Compares in upper case, so "hl" and "Hl" are refused like "HL".
bool IsReservedName(std::string_view name) {
    static constexpr std::array<std::string_view, 30> kReserved = {
        "A",  "B",  "C",  "D",  "E",  "H",  "L",   "I",   "R",  "F",   "BC",  "DE",  "HL",  "SP", "IX",
        "IY", "AF", "NZ", "Z",  "NC", "PO", "PE",  "P",   "M",  "IXH", "IXL", "IYH", "IYL", "$",  "AF'"};
    const std::string upper = UpperAscii(name);
    for (const std::string_view r : kReserved)
        if (upper == r) return true;
    return false;
}

}  // namespace

bool IsPortableSymbolName(std::string_view name) {
    if (name.empty()) return false;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name[0])) return false;
    for (const char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return !IsReservedName(name);
}

SymbolFileText FormatSymbolFile(const SymbolTable& symbols) {
    SymbolFileText out;
    // An estimate only: a line has 13 characters besides the name, which leaves 11 for the name
    // before the text must grow.
    out.Text.reserve(symbols.Size() * 24);
    for (const SymbolEntry& e : symbols.Entries()) {
        if (!IsPortableSymbolName(e.Name)) {
            out.Skipped.push_back(
                fmt::format("{}: not written, not a name other assemblers read", QuoteForMessage(e.Name)));
            continue;
        }
        // The cast below shows a negative value as its 32-bit pattern, so -1 is reported as
        // FFFFFFFFH.
        if (e.Value < 0 || e.Value > 0xFFFF) {
            out.Skipped.push_back(fmt::format("{}: not written, value {:X}H is outside 0000-FFFF",
                                              QuoteForMessage(e.Name), static_cast<std::uint32_t>(e.Value)));
            continue;
        }
        // The fixed 0 in front keeps a value such as FF00H from reading as a name: it becomes
        // 0FF00H, and 16 becomes 00010H.
        fmt::format_to(std::back_inserter(out.Text), "{}: EQU 0{:04X}H\n", e.Name, e.Value);
    }
    return out;
}

SymbolWriteResult WriteSymbolFile(const std::filesystem::path& path, const SymbolTable& symbols) {
    SymbolFileText file = FormatSymbolFile(symbols);
    const Result written = WriteFileAtomic(path, std::string_view(file.Text));
    return {written.Ok, written.Error, std::move(file.Skipped)};
}

}  // namespace tolvar
