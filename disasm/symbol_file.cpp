/*
 * Turns symbol text into a list of names with 16-bit values and gives those names to the addresses
 * in an annotation table. Text is taken line by line; a search for the listing heading decides
 * once, for the whole text, which of the two line readers is used. Both readers hand back the name
 * as a view into the line, and it is copied only when the symbol is kept. Loading parses the whole
 * text before it touches the table, so a failed read returns with the names as they were.
 */
#include "disasm/symbol_file.h"

#include <optional>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/hex.h"
#include "common/message_quote.h"
#include "common/text.h"

namespace tolvar {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Setting bit 0x20 folds the case of ASCII letters: 'E' (45H) becomes 'e' (65H). It also makes
// some other characters equal, such as '@' and '`', so one side should be all letters, as "EQU"
// is.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

// Digits of `base` only; nothing when empty or not digits. Saturates far
// above FFFF so that huge values read as out of range, not wrapped.
std::optional<std::uint32_t> Digits(std::string_view s, int base) {
    if (s.empty()) return std::nullopt;
    std::uint32_t v = 0;
    for (const char c : s) {
        const int d = HexDigitValue(c);
        if (d < 0 || d >= base) return std::nullopt;
        // The largest v still multiplied is FFFFFFH, giving at most FFFFFFFH in base 16, which
        // fits 32 bits. Any further digit sets 1000000H, and v then stays there.
        v = v > 0xFFFFFF ? 0x1000000 : v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    return v;
}

// 1234H, $1234, 0x1234, #1234 or decimal.
std::optional<std::uint32_t> ParseValue(std::string_view s) {
    if (s.empty()) return std::nullopt;
    // The suffix is tested before the prefixes, so 0x12H goes on as the digits "0x12" and fails at
    // the x. A lone "H" leaves no digits and gives nothing.
    if (s.back() == 'H' || s.back() == 'h') return Digits(s.substr(0, s.size() - 1), 16);
    if (s[0] == '$' || s[0] == '#') return Digits(s.substr(1), 16);
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return Digits(s.substr(2), 16);
    return Digits(s, 10);
}

enum class LineKind { Symbol, NotSymbol };

LineKind ParseEquLine(std::string_view line, std::string_view& name, std::optional<std::uint32_t>& value) {
    std::string_view valueText;
    // The first '=' decides the form. In "A = B = 1" the value text is "B = 1", which is no
    // number, so the line is refused.
    if (const std::size_t eq = line.find('='); eq != std::string_view::npos) {
        name = Trim(line.substr(0, eq));
        valueText = Trim(line.substr(eq + 1));
    } else {
        // NAME[:] EQU value, three words.
        std::string_view words[3];
        std::size_t count = 0;
        std::string_view rest = line;
        while (true) {
            rest = Trim(rest);
            if (rest.empty()) break;
            // A fourth word refuses the line, as in "A EQU 1 2", and keeps the index within
            // words[].
            if (count == 3) return LineKind::NotSymbol;
            std::size_t end = 0;
            while (end < rest.size() && !IsBlank(rest[end])) ++end;
            words[count++] = rest.substr(0, end);
            rest.remove_prefix(end);
        }
        if (count != 3 || !EqualsNoCase(words[1], "EQU")) return LineKind::NotSymbol;
        name = words[0];
        valueText = words[2];
    }
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    if (name.empty()) return LineKind::NotSymbol;
    // Splitting at '=' can leave blanks inside the name, as in "MY VAL = 1"; such names are
    // refused here. The cast keeps bytes from 80H up from counting as negative where char is
    // signed.
    for (const char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return LineKind::NotSymbol;
    value = ParseValue(valueText);
    return value ? LineKind::Symbol : LineKind::NotSymbol;
}

// A line of a listing's "Symbol Table" block: name in columns 1-16, four
// hex digits in 17-20, then nothing or a space.
bool ParseListingSymbol(std::string_view line, std::string_view& name, std::optional<std::uint32_t>& value) {
    // Twenty characters are the least that hold the value, and substr(16, 4) relies on that
    // length. A fifth digit in column 21 refuses the line.
    if (line.size() < 20 || (line.size() > 20 && line[20] != ' ')) return false;
    value = Digits(line.substr(16, 4), 16);
    if (!value) return false;
    name = line.substr(0, 16);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return !name.empty() && name[0] != ' ';
}

}  // namespace

SymbolFileResult ParseSymbolText(std::string_view text) {
    SymbolFileResult result;
    text = SkipByteOrderMark(text);
    // A listing: only its symbol block holds symbols.
    bool inListingBlock = false;
    const bool isListing = text.find("\nSymbol Table\r") != std::string_view::npos ||
                           text.find("\nSymbol Table\n") != std::string_view::npos;
    std::size_t lineNumber = 0;
    for (std::string_view line; TakeLine(text, line);) {
        // Counted before any line is passed over, so FirstSkippedLine is a position in the whole
        // text, also in a listing.
        ++lineNumber;

        if (isListing && !inListingBlock) {
            inListingBlock = line == "Symbol Table";
            continue;
        }
        std::string_view name;
        std::optional<std::uint32_t> value;
        bool symbol;
        if (inListingBlock) {
            if (Trim(line).empty()) continue;
            symbol = ParseListingSymbol(line, name, value);
        } else {
            // Without a ';' find gives npos and substr takes the whole line. A line with only a
            // comment becomes blank and is not counted as skipped.
            std::string_view body = line.substr(0, line.find(';'));
            if (Trim(body).empty()) continue;
            symbol = ParseEquLine(body, name, value) == LineKind::Symbol;
        }
        if (!symbol) {
            if (result.SkippedLines++ == 0) {
                result.FirstSkippedLine = lineNumber;
                result.FirstSkippedText = std::string(line.substr(0, 80));
            }
            continue;
        }
        // 10000H is a well-formed symbol line, so it counts in OutOfRange and not in SkippedLines,
        // from which the warning is made.
        if (*value > 0xFFFF) {
            ++result.OutOfRange;
            continue;
        }
        result.Symbols.push_back({std::string(name), static_cast<std::uint16_t>(*value)});
    }
    return result;
}

std::string SkippedLinesWarning(const SymbolFileResult& result) {
    if (result.SkippedLines == 0) return {};
    return fmt::format("{} line{} not read as symbols, the first line {}: \"{}\"", result.SkippedLines,
                       result.SkippedLines == 1 ? "" : "s", result.FirstSkippedLine,
                       QuoteForMessage(result.FirstSkippedText));
}

void ApplySymbols(const SymbolFileResult& symbols, AnnotationTable& table) {
    for (const SymbolDefinition& s : symbols.Symbols) table.SetName(s.Value, s.Name);
}

SymbolLoadResult LoadSymbolFile(const std::filesystem::path& path, AnnotationTable& table) {
    SymbolLoadResult loaded;
    const TextResult read = ReadWholeFile(path);
    if (!read.Ok) {
        loaded.Error = read.Error;
        return loaded;
    }
    const SymbolFileResult result = ParseSymbolText(read.Text);
    ApplySymbols(result, table);
    const std::string skipped = SkippedLinesWarning(result);
    // Skipped lines do not fail the load: Ok is still set, and the symbols that were read are
    // already in the table.
    if (!skipped.empty()) loaded.Warning = fmt::format("{}: {}", path.string(), skipped);
    loaded.Ok = true;
    return loaded;
}

}  // namespace tolvar
