/*
 * Converts the annotation table to its text form and back. Saving walks the addresses upwards and
 * merges equal codes into ranges. Loading works in two passes: each line is first parsed into an
 * Edit, and the table is touched only when the whole text has parsed. Both directions put names
 * through the same check, so a name that one refuses the other refuses too.
 */
#include "disasm/annotation_file.h"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/hex.h"
#include "common/message_quote.h"
#include "common/text.h"

namespace tolvar {

namespace {

// Indexed by the ControlCode value, so the order must follow the enum: CodeWord is 5 and gives W.
// The "-" fills slot 0 and is not written, because uncoded addresses get no code line.
constexpr char kCodeLetters[] = "-ABISWE";

// X yields CodeNone, a real value that clears a code when applied; an unknown letter yields
// nullopt, which ParseLine reports as an error.
std::optional<ControlCode> CodeFromLetter(char c) {
    switch (c) {
        case 'A': case 'a': return ControlCode::CodeAscii;
        case 'B': case 'b': return ControlCode::CodeByte;
        case 'I': case 'i': return ControlCode::CodeInstruction;
        case 'S': case 's': return ControlCode::CodeStorage;
        case 'W': case 'w': return ControlCode::CodeWord;
        case 'E': case 'e': return ControlCode::CodeEnd;
        case 'X': case 'x': return ControlCode::CodeNone;
        default: return std::nullopt;
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

// 1-4 hex digits at the front of `s`; `s` moves past them. Five or more
// digits read as a number past FFFF.
enum class AddressRead { Ok, NotHex, TooLarge };
AddressRead ReadAddress(std::string_view& s, std::uint16_t& address) {
    std::size_t n = 0;
    std::uint32_t value = 0;
    while (n < s.size() && HexDigitValue(s[n]) >= 0) {
        // Once the value passes FFFF it stops growing, but the digits are still consumed. Without
        // the guard 100000000 would wrap to 0 in 32 bits and pass as a valid address; with it the
        // value stays at 10000H and reads as too large.
        if (value <= 0xFFFF) value = value * 16 + static_cast<std::uint32_t>(HexDigitValue(s[n]));
        ++n;
    }
    if (n == 0) return AddressRead::NotHex;
    s.remove_prefix(n);
    if (value > 0xFFFF) return AddressRead::TooLarge;
    address = static_cast<std::uint16_t>(value);
    return AddressRead::Ok;
}

Result CheckName(std::uint16_t address, std::string_view name) {
    for (const char c : name) {
        // Unsigned, so that bytes from 80H up are not negative where char is signed and do not
        // count as control characters below. A tab (09H) is refused.
        const auto u = static_cast<unsigned char>(c);
        if (c == ';') return {false, fmt::format("the name at {:04X} holds \";\"", address)};
        if (u < 0x20 || u == 0x7F)
            return {false, fmt::format("the name at {:04X} holds control character {:02X}H", address, u)};
    }
    return {true, {}};
}

// Name is a view into the text being parsed, so an Edit must not outlive that text. Last is
// inclusive, and for a name it equals First.
struct Edit {
    std::uint16_t First = 0, Last = 0;
    bool IsName = false;
    ControlCode Code = ControlCode::CodeNone;
    std::string_view Name;
};

// One line's edit; nothing for blank and comment lines.
ValueResult<std::optional<Edit>> ParseLine(std::string_view line) {
    const auto fail = [](std::string why) -> ValueResult<std::optional<Edit>> { return {.Error = std::move(why)}; };
    std::string_view s = SkipBlanks(line);
    if (s.empty() || s[0] == ';') return {.Ok = true};
    Edit edit;
    // ReadAddress moves s past the digits, so the difference in size between this view and s is
    // the length of the number as typed, which the error message quotes.
    const std::string_view addressText = s;
    switch (ReadAddress(s, edit.First)) {
        case AddressRead::NotHex: return fail(fmt::format("\"{}\" does not start with a hex address", QuoteForMessage(line)));
        case AddressRead::TooLarge:
            return fail(
                fmt::format("address \"{}\" is past FFFF",
                            QuoteForMessage(addressText.substr(0, addressText.size() - s.size()))));
        case AddressRead::Ok: break;
    }
    // A single address is a range of one, so ParseAnnotations can apply both forms with the same
    // loop.
    edit.Last = edit.First;
    if (!s.empty() && s[0] == '-') {
        s.remove_prefix(1);
        const std::string_view lastText = s;
        switch (ReadAddress(s, edit.Last)) {
            case AddressRead::NotHex: return fail("the range has no hex end address after \"-\"");
            case AddressRead::TooLarge:
                return fail(
                    fmt::format("the range runs past FFFF (\"{}\")",
                                        QuoteForMessage(lastText.substr(0, lastText.size() - s.size()))));
            case AddressRead::Ok: break;
        }
        // Equal ends are accepted: 0100-0100 is the same as 0100.
        if (edit.Last < edit.First)
            return fail(fmt::format("the range {:04X}-{:04X} is reversed", edit.First, edit.Last));
    }
    if (s.empty() || !IsBlank(s[0]))
        return fail(fmt::format(
            "\"{}\": the address must be followed by a space, then a code letter or \"=\" and a name", QuoteForMessage(line)));
    s = SkipBlanks(s);
    if (!s.empty() && s[0] == '=') {
        if (edit.Last != edit.First) return fail("a name belongs to one address, not a range");
        edit.IsName = true;
        // Blanks after "=" belong to the name, so "0300 = X" sets a name that starts with a space.
        // A ";" here does not start a comment; it is part of the name, and CheckName refuses it.
        edit.Name = s.substr(1);
        // What save refuses, load refuses too, so every loaded table saves.
        Result name = CheckName(edit.First, edit.Name);
        if (!name.Ok) return fail(std::move(name.Error));
        return {.Ok = true, .Value = edit};
    }
    const std::optional<ControlCode> code = s.empty() ? std::nullopt : CodeFromLetter(s[0]);
    std::string_view rest = s.empty() ? s : SkipBlanks(s.substr(1));
    if (!code || (s.size() > 1 && !IsBlank(s[1]) && s[1] != ';') || (!rest.empty() && rest[0] != ';'))
        return fail(fmt::format("\"{}\" is not a code letter (A B E I S W X) or \"=\" and a name", QuoteForMessage(s)));
    edit.IsName = false;
    edit.Code = *code;
    return {.Ok = true, .Value = edit};
}

}  // namespace

TextResult FormatAnnotations(const AnnotationTable& table) {
    TextResult result;
    std::string& text = result.Text;
    text.reserve(64 * 1024);
    std::string name;
    std::uint32_t a = 0;
    while (a < AnnotationTable::kSize) {
        const auto at = static_cast<std::uint16_t>(a);
        const ControlCode code = table.Code(at);
        std::uint32_t next = a + 1;
        if (code != ControlCode::CodeNone) {
            while (next < AnnotationTable::kSize && table.Code(static_cast<std::uint16_t>(next)) == code) ++next;
            AppendHex4(text, a);
            if (next - 1 != a) {
                text.push_back('-');
                AppendHex4(text, next - 1);
            }
            text.push_back(' ');
            text.push_back(kCodeLetters[static_cast<int>(code)]);
            text.push_back('\n');
        }
        // Names inside the range, in order.
        for (std::uint32_t n = a; n < next; ++n) {
            const auto addr = static_cast<std::uint16_t>(n);
            if (!table.HasName(addr)) continue;
            name.clear();
            table.AppendName(name, addr);
            // One refused name fails the whole save, and the text built so far is dropped so that
            // a caller cannot mistake it for a complete file.
            if (Result checked = CheckName(addr, name); !checked.Ok) {
                result.Error = std::move(checked.Error);
                text.clear();
                return result;
            }
            AppendHex4(text, n);
            text.append(" =");
            text.append(name);
            text.push_back('\n');
        }
        a = next;
    }
    result.Ok = true;
    return result;
}

Result ParseAnnotations(std::string_view text, AnnotationTable& table, AnnotationLoad mode) {
    Result result;
    std::vector<Edit> edits;
    std::size_t lineNumber = 0;
    // A byte order mark left in place would make the first line fail, as it is neither a blank nor
    // a hex digit.
    text = SkipByteOrderMark(text);
    for (std::string_view line; TakeLine(text, line);) {
        // Blank and comment lines are counted too, so the number in an error message matches the
        // line in the file.
        ++lineNumber;
        const ValueResult<std::optional<Edit>> parsed = ParseLine(line);
        if (!parsed.Ok) {
            result.Error = fmt::format("line {}: {}", lineNumber, parsed.Error);
            return result;
        }
        if (parsed.Value) edits.push_back(*parsed.Value);
    }
    // This must come after the parsing loop: a bad line returns before it, with the old table
    // intact.
    if (mode == AnnotationLoad::Replace) {
        table.Clear();
        table.DisasmEnd = kNoDisasmEnd;
    }
    // Edits apply in file order and the later one wins: "0100-01FF B" followed by "0150 I" leaves
    // 0150 as an instruction. Codes and names occupy separate bits, so setting one at an address
    // keeps the other.
    for (const Edit& e : edits) {
        if (e.IsName) {
            table.SetName(e.First, e.Name);
        } else {
            // The counter is wider than an address on purpose: with Last at FFFF a 16-bit one
            // would wrap to 0 and the loop would not end.
            for (std::uint32_t a = e.First; a <= e.Last; ++a) table.SetCode(static_cast<std::uint16_t>(a), e.Code);
        }
    }
    result.Ok = true;
    return result;
}

Result LoadAnnotationFile(const std::filesystem::path& path, AnnotationTable& table, AnnotationLoad mode) {
    const TextResult read = ReadWholeFile(path);
    if (!read.Ok) return {false, read.Error};
    Result parsed = ParseAnnotations(read.Text, table, mode);
    // The path is added to parse errors only; a read error is passed on above as ReadWholeFile
    // worded it.
    if (!parsed.Ok) parsed.Error = fmt::format("{}: {}", path.string(), parsed.Error);
    return parsed;
}

Result SaveAnnotationFile(const std::filesystem::path& path, const AnnotationTable& table) {
    // The text is built in full before the file is written, so a refused name returns without
    // touching the disk.
    const TextResult made = FormatAnnotations(table);
    if (!made.Ok) return {false, fmt::format("{}: not saved: {}", path.string(), made.Error)};
    return WriteFileAtomic(path, std::string_view(made.Text));
}

}  // namespace tolvar
