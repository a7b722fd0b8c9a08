// The console window's glass-teletype screen and its key bytes.

#include <gtest/gtest.h>

#include <string>

#include "workbench/console.h"

namespace tolvar {
namespace {

std::u16string Rows(const ConsoleScreen& s, int n) {
    const std::u16string text = s.Text();
    std::size_t end = 0;
    for (int i = 0; i < n && end != std::u16string::npos; ++i) end = text.find(u'\n', end + (i ? 1 : 0));
    return text.substr(0, end);
}

void Put(ConsoleScreen& s, const std::string& bytes) {
    for (char c : bytes) s.Put(static_cast<std::uint8_t>(c));
}

TEST(ConsoleScreen, ControlCodes) {
    struct Case {
        std::string bytes;
        std::u16string rows;  // the first three
        int row, column;
    };
    const Case cases[] = {
        {"ab\r\ncd", u"ab\ncd\n", 1, 2},
        {"abc\rX", u"Xbc\n\n", 0, 1},
        {"abc\b\bX", u"aXc\n\n", 0, 2},
        {"\b\bab", u"ab\n\n", 0, 2},              // backspace stops at column 0
        {"a\tb", u"a       b\n\n", 0, 9},
        {"a\x07\x01" "b\x7F", u"ab\n\n", 0, 2},  // other control codes show nothing
        {"\x80\xE9\x81", u"\u20AC\u00E9\n\n", 0, 3},  // Windows-1252; 81 has no character
        {"x\ny", u"x\n y\n", 1, 2},              // LF keeps the column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ConsoleScreen s;
        Put(s, c.bytes);
        EXPECT_EQ(Rows(s, 3), c.rows);
        EXPECT_EQ(s.Row(), c.row);
        EXPECT_EQ(s.Column(), c.column);
    }
}

TEST(ConsoleScreen, WrapsAtEightyAndScrolls) {
    ConsoleScreen s;
    Put(s, std::string(80, 'a'));
    EXPECT_EQ(s.Row(), 0);  // a full line and CR LF leave no blank line
    Put(s, "\r\n");
    EXPECT_EQ(s.Row(), 1);
    Put(s, std::string(81, 'b'));
    EXPECT_EQ(s.Row(), 2);
    EXPECT_EQ(s.Column(), 1);
    EXPECT_EQ(Rows(s, 3), std::u16string(80, u'a') + u"\n" + std::u16string(80, u'b') + u"\nb");

    ConsoleScreen t;
    for (int i = 0; i < 30; ++i) Put(t, std::string(1, static_cast<char>('A' + i % 26)) + "\r\n");
    EXPECT_EQ(t.Row(), 23);
    EXPECT_EQ(Rows(t, 2), u"H\nI");  // the first 7 lines scrolled off the top
}

TEST(ConsoleScreen, KeyBytes) {
    EXPECT_EQ(ConsoleKeyByte(u'a'), 'a');
    EXPECT_EQ(ConsoleKeyByte(u'\r'), 0x0D);
    EXPECT_EQ(ConsoleKeyByte(u'\u00E9'), 0xE9);
    EXPECT_EQ(ConsoleKeyByte(u'\u20AC'), 0x80);
    EXPECT_EQ(ConsoleKeyByte(u'\u4E2D'), std::nullopt);
}

}  // namespace
}  // namespace tolvar
