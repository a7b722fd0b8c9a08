/*
 * Checks how text is split into lines and how a leading UTF-8 byte order mark is dropped. Each row
 * of the line table is split under both LineBreaks modes.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace tolvar {
namespace {

std::vector<std::string> Lines(std::string_view text, LineBreaks breaks) {
    std::vector<std::string> lines;
    // TakeLine removes each line from the front of text, here a local view, and returns false at
    // the end, so a closing break adds no empty line.
    for (std::string_view line; TakeLine(text, line, breaks);) lines.emplace_back(line);
    return lines;
}

TEST(TakeLine, SplitsAsTheFileReadersDo) {
    using V = std::vector<std::string>;
    struct Case {
        std::string_view text;
        // The columns differ where a CR is neither part of CR LF nor last in the text. Lf drops
        // just one CR at a line's end, so a\r\r\n leaves a\r.
        V lf, crOrLf;
    } cases[] = {
        {"", {}, {}},
        {"a", {"a"}, {"a"}},
        {"a\n", {"a"}, {"a"}},
        {"a\r\nb\r\n", {"a", "b"}, {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}, {"a", "", "b"}},
        {"a\rb\n", {"a\rb"}, {"a", "b"}},
        {"a\r", {"a"}, {"a"}},
        {"a\r\r\n", {"a\r"}, {"a", ""}},
        {"\n", {""}, {""}},
        {"\r\n\r\n", {"", ""}, {"", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lines(c.text, LineBreaks::Lf), c.lf) << testing::PrintToString(std::string(c.text));
        EXPECT_EQ(Lines(c.text, LineBreaks::CrOrLf), c.crOrLf) << testing::PrintToString(std::string(c.text));
    }
}

TEST(SkipByteOrderMark, TakesOffOneLeadingMarkOnly) {
    EXPECT_EQ(SkipByteOrderMark("\xEF\xBB\xBFSTART"), "START");
    EXPECT_EQ(SkipByteOrderMark("\xEF\xBB\xBF\xEF\xBB\xBFX"), "\xEF\xBB\xBFX");  // a second one is text
    EXPECT_EQ(SkipByteOrderMark("\xEF\xBB\xBF"), "");
    EXPECT_EQ(SkipByteOrderMark("\xEF\xBB"), "\xEF\xBB");
    EXPECT_EQ(SkipByteOrderMark("A\xEF\xBB\xBF"), "A\xEF\xBB\xBF");
    EXPECT_EQ(SkipByteOrderMark(""), "");
}

}  // namespace
}  // namespace tolvar
