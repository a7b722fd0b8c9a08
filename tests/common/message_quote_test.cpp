/*
 * Runs a table of inputs through QuoteForMessage: printable ASCII stays as it is, quotes and
 * backslashes included, other bytes become \xNN escapes, and text past the limit, 60 characters by
 * default, ends in three dots.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/message_quote.h"

namespace tolvar {
namespace {

TEST(QuoteForMessage, EscapesAndCutsWhatIsNotShortPlainText) {
    const std::string sixty(60, 'a');
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"START EQU 100H ; \"x\" \\", "START EQU 100H ; \"x\" \\"},  // printable ASCII as it is
        {sixty, sixty},
        {sixty + "b", sixty + "..."},
        {std::string(1 << 20, 'z'), std::string(60, 'z') + "..."},
        {"A\x1A", "A\\x1A"},
        {"\t\r\n\x1B[2J\x7F", "\\x09\\x0D\\x0A\\x1B[2J\\x7F"},
        {std::string("\0", 1), "\\x00"},
        {"caf\xE9 \xC3\xA9", "caf\\xE9 \\xC3\\xA9"},
        // An escape that would pass the limit is left out whole.
        {std::string(57, 'a') + "\x01", std::string(57, 'a') + "..."},
        {std::string(56, 'a') + "\x01", std::string(56, 'a') + "\\x01"},
        {std::string(56, 'a') + "\x01" + "b", std::string(56, 'a') + "\\x01..."},
    };
    // The failure text shows at most 80 bytes of the input, since one row is a megabyte long.
    for (const auto& c : cases) EXPECT_EQ(QuoteForMessage(c.in), c.out) << testing::PrintToString(c.in.substr(0, 80));
    // The limit counts the kept characters only; the dots come on top of it.
    EXPECT_EQ(QuoteForMessage("abcdef", 4), "abcd...");
}

}  // namespace
}  // namespace tolvar
