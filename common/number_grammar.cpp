/*
 * Turns option text into numbers, hex for addresses and decimal for counts. Both parsers trim
 * blanks, drop at most one marker and then require digits to the end. Bad text gives nothing,
 * which ReadAddressOption turns into a message.
 */
#include "common/number_grammar.h"

#include <limits>

#include <fmt/format.h>

#include "common/hex.h"
#include "common/message_quote.h"

namespace tolvar {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::uint16_t> ParseAddressText(std::string_view text) {
    text = TrimBlanks(text);
    // One marker is removed at most, so 0x12h keeps its h and fails the digit test. A lone "$" is
    // left in place and fails there too.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    else if (text.size() > 1 && text[0] == '$')
        text.remove_prefix(1);
    else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H'))
        text.remove_suffix(1);
    // Leading zeros do not count toward the four digits: 0A005H, the
    // assembler's way of writing A005H, is A005.
    while (text.size() > 4 && text.front() == '0') text.remove_prefix(1);
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        const int d = HexDigitValue(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return static_cast<std::uint16_t>(value);
}

std::optional<std::uint64_t> ParseCountText(std::string_view text, CountOverflow overflow) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, which could wrap. The maximum ends in 5, so at value = kMax /
        // 10 a digit 5 still fits and a 6 overflows.
        if (value > (kMax - digit) / 10) {
            if (overflow == CountOverflow::Refuse) return std::nullopt;
            // The loop goes on, so a later non-digit still refuses the text, while further digits
            // leave the value at the maximum.
            value = kMax;
        } else {
            value = value * 10 + digit;
        }
    }
    return value;
}

ValueResult<std::optional<std::uint16_t>> ReadAddressOption(std::string_view text, std::string_view option) {
    // Ok with no address inside, so callers must look at Value too. Text of blanks alone is not
    // empty here and gives the error.
    if (text.empty()) return {.Ok = true};
    if (const auto address = ParseAddressText(text)) return {.Ok = true, .Value = address};
    return {.Error = fmt::format("{} \"{}\" is not an address: give 1 to 4 hex digits, as 1234, 0x1234, $1234 or 1234h",
                                 option, QuoteForMessage(text))};
}

}  // namespace tolvar
