// Golden-data runners for the scanner, the expression evaluator and the line
// assembler: every case is a line in tests/asm/data; a new case is a new line.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "common/text.h"

namespace tolvar {
namespace {

// One line of a data file split into columns. The number counts from 1 and includes skipped lines,
// so a failure trace points at the right place in the file.
struct CaseLine {
    int LineNumber = 0;
    std::vector<std::string> Fields;  // Fields[0] keeps its leading spaces
};

// Turns a backslash followed by t into a tab, so that the data files can show tabs. Other
// backslashes stay as they are, including one at the very end of the text.
std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 't') {
            out.push_back('\t');
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Lines of "source | field | field ..."; "#" lines and blank lines are
// skipped; "@" lines are directives returned with their text in Fields[0].
std::vector<CaseLine> ReadCases(const std::string& name) {
    std::ifstream in(std::string(TOLVAR_TEST_DATA) + "/" + name);
    // ASSERT_TRUE cannot be used in a function that returns a value. A missing file is therefore
    // recorded as a failure and yields an empty list.
    EXPECT_TRUE(in) << "cannot open " << name;
    std::vector<CaseLine> cases;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline removes the LF only, so a data file with CRLF ends would otherwise leave a CR in
        // the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        CaseLine c;
        c.LineNumber = number;
        if (line[0] == '@') {
            c.Fields.push_back(line);
            cases.push_back(c);
            continue;
        }
        // The source ends at the first bar with a space on both sides, so a bar inside it without
        // those spaces does not split it. " LD A,5 | 01003E05 | " gives " LD A,5", "01003E05" and
        // an empty third field. Leading spaces are kept because they separate a mnemonic from a
        // label.
        std::size_t at = line.find(" | ");
        if (at == std::string::npos && line.rfind(" |", 0) == 0) at = 0;
        c.Fields.push_back(Unescape(line.substr(0, at)));
        std::string rest = at == std::string::npos ? "" : line.substr(at + 3);
        std::size_t from = 0;
        for (;;) {
            std::size_t bar = rest.find('|', from);
            // On the last field bar is npos; the count is then huge and substr stops at the end of
            // the text.
            c.Fields.emplace_back(TrimSpaces(rest.substr(from, bar - from)));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        cases.push_back(c);
    }
    return cases;
}

// ErrorText as " // "-joined messages, trailing spaces of each dropped (the
// data file cannot show them; exact texts are checked in line_assembler_test).
std::string Messages(const std::string& errorText) {
    std::string out;
    std::size_t from = 0;
    while (from < errorText.size()) {
        std::size_t end = errorText.find("\r\n", from);
        if (end == std::string::npos) end = errorText.size();
        if (!out.empty()) out += " // ";
        out += TrimSpaces(errorText.substr(from, end - from));
        // Steps over the CRLF. After a final message without one this passes the end of the text,
        // which also ends the loop.
        from = end + 2;
    }
    return out;
}

// A column left out reads as empty, so a case without messages can simply stop early.
std::string Field(const CaseLine& c, std::size_t i) { return i < c.Fields.size() ? c.Fields[i] : ""; }

// Returns true if the line was a directive, telling the caller to go on to the next one. "@lc
// 0100" sets the location counter and "@sym LOOP 0105" defines a symbol, both in hex; for @lc the
// number lands in name.
bool ApplyDirective(Assembler& a, const CaseLine& c) {
    // An empty source is fine here: indexing a string at its size gives a zero character, which is
    // not '@'.
    if (c.Fields[0][0] != '@') return false;
    std::istringstream in(c.Fields[0]);
    std::string what, name, value;
    in >> what >> name >> value;
    if (what == "@lc") a.LocationCounter = std::stoi(name, nullptr, 16);
    if (what == "@sym") a.DefineSymbol(name, std::stoi(value, nullptr, 16));
    return true;
}

TEST(GoldenScan, SplitLine) {
    Assembler a;
    for (const CaseLine& c : ReadCases("scan.txt")) {
        // SplitLine is called directly, so the test expands the tabs itself first.
        a.SplitLine(Assembler::ExpandTabs(c.Fields[0]));
        SCOPED_TRACE("scan.txt:" + std::to_string(c.LineNumber) + " [" + c.Fields[0] + "]");
        EXPECT_EQ(a.LabelField(), Field(c, 1));
        EXPECT_EQ(a.MnemonicField(), Field(c, 2));
        EXPECT_EQ(a.Operand1(), Field(c, 3));
        EXPECT_EQ(a.Operand2(), Field(c, 4));
    }
}

TEST(GoldenExpressions, WordAndByte) {
    Assembler a;
    a.FinalPass = true;
    for (const CaseLine& c : ReadCases("expr.txt")) {
        if (ApplyDirective(a, c)) continue;
        SCOPED_TRACE("expr.txt:" + std::to_string(c.LineNumber) + " [" + c.Fields[0] + "]");
        a.ErrorText.clear();
        EXPECT_EQ(Assembler::HexWord(a.EvaluateWord(c.Fields[0])), Field(c, 1));
        // Saved before the byte evaluation clears ErrorText. Both evaluations must report the same
        // messages, so they share one column.
        const std::string wordMessages = Messages(a.ErrorText);
        a.ErrorText.clear();
        EXPECT_EQ(Assembler::HexByte(a.EvaluateByte(c.Fields[0])), Field(c, 2));
        EXPECT_EQ(wordMessages, Field(c, 3));
        EXPECT_EQ(Messages(a.ErrorText), Field(c, 3));
    }
}

TEST(GoldenLines, FinalPassAt0100) {
    Assembler a;
    std::vector<CaseLine> symbols;
    for (const CaseLine& c : ReadCases("lines.txt")) {
        if (ApplyDirective(a, c)) continue;
        SCOPED_TRACE("lines.txt:" + std::to_string(c.LineNumber) + " [" + c.Fields[0] + "]");
        // The state is set again for each case so that lengths, an END or messages from one line
        // cannot affect the next. Symbols from @sym lines stay defined.
        a.FinalPass = true;
        a.LocationCounter = 0x100;
        a.InstructionLength = 0;
        a.EndSeen = false;
        a.ErrorText.clear();
        EXPECT_EQ(a.AssembleLine(c.Fields[0]), Field(c, 1));
        EXPECT_EQ(Messages(a.ErrorText), Field(c, 2));
    }
}

}  // namespace
}  // namespace tolvar
