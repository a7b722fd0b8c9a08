/*
 * Checks two text-to-number parsers against tables that pair each input with its value, or with
 * nullopt for a refusal. Addresses are read as hexadecimal and counts as decimal, and both accept
 * blanks around the number.
 */
#include "common/number_grammar.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace tolvar;

namespace {

// A prefix and the h suffix exclude each other. Leading zeros do not use up the four digits, but
// the value must fit 16 bits: 0x000001 is 1, while 010000 is one past FFFF.
TEST(NumberGrammar, AddressesInEverySpellingAndNothingElse) {
    const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> cases = {
        {"1234", 0x1234}, {"0x1234", 0x1234}, {"0X00ff", 0x00FF}, {"$1234", 0x1234}, {"1234h", 0x1234},
        {"BEEFH", 0xBEEF}, {"0", 0x0000}, {"ffff", 0xFFFF}, {" \t$C000 ", 0xC000}, {"0h", 0x0000},
        {"0A005H", 0xA005}, {"0x000001", 0x0001},  // leading zeros beyond four digits
        // Not addresses.
        {"", std::nullopt}, {"  ", std::nullopt}, {"0x", std::nullopt}, {"$", std::nullopt}, {"h", std::nullopt},
        {"12345", std::nullopt}, {"0x12345", std::nullopt}, {"010000", std::nullopt}, {"-1", std::nullopt}, {"+1", std::nullopt},
        {"$0x12", std::nullopt}, {"0x12h", std::nullopt}, {"G1", std::nullopt}, {"$ 12", std::nullopt},
        {"12 h", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(ParseAddressText(text), want) << '"' << text << '"';
}

TEST(NumberGrammar, CountsFitIn64BitsOrAreRefused) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // 18446744073709551615 is 2^64 - 1; the number after it must be refused, not wrapped to 0.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"0", 0}, {"+7", 7}, {" 42\t", 42}, {"18446744073709551615", kMax}, {"000000000000000000000001", 1},
        {"18446744073709551616", std::nullopt}, {"99999999999999999999999", std::nullopt}, {"", std::nullopt},
        {"-1", std::nullopt}, {"1.5", std::nullopt}, {"0x10", std::nullopt}, {"+", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(ParseCountText(text), want) << '"' << text << '"';
}

}  // namespace
