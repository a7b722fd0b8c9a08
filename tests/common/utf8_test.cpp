#include <gtest/gtest.h>

#include <string>

#include "common/utf8.h"

namespace tolvar {
namespace {

// Well-formed sequences stay; every other byte becomes U+00XX.
TEST(Utf8FromBytes, KeepsUtf8AndReadsOtherBytesAsLatin1) {
    const struct {
        std::string in;
        bool valid;
        std::string out;
    } cases[] = {
        {"", true, ""},
        {"plain ASCII\t\x01\x7F", true, "plain ASCII\t\x01\x7F"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
        {"caf\xE9", false, "caf\xC3\xA9"},                          // Latin-1
        {"\x80\xBF\xFF", false, "\xC2\x80\xC2\xBF\xC3\xBF"},        // stray continuation bytes, FF
        {"a\xC3", false, "a\xC3\x83"},                              // cut short at the end
        {"\xE2\x82z", false, "\xC3\xA2\xC2\x82z"},                  // cut short before a letter
        {"\xC0\xAF", false, "\xC3\x80\xC2\xAF"},                    // overlong "/"
        {"\xE0\x9F\xBF", false, "\xC3\xA0\xC2\x9F\xC2\xBF"},        // overlong three-byte form
        {"\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xC2\x80"},        // surrogate D800
        {"\xF4\x90\x80\x80", false, "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},  // past 10FFFF
        {"\xF5\x80", false, "\xC3\xB5\xC2\x80"},
        {"\xE9\xC3\xA9", false, "\xC3\xA9\xC3\xA9"},                // a bad byte, then a good sequence
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(IsValidUtf8(c.in), c.valid);
        EXPECT_EQ(Utf8FromBytes(c.in), c.out);
        EXPECT_TRUE(IsValidUtf8(Utf8FromBytes(c.in)));
    }
    // Every byte alone.
    for (unsigned b = 0; b < 256; ++b) EXPECT_TRUE(IsValidUtf8(Utf8FromBytes(std::string(1, static_cast<char>(b))))) << b;
}

}  // namespace
}  // namespace tolvar
