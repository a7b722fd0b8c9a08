// Line-assembler behaviour across lines and passes, and the exact message
// texts (the golden files cannot show trailing spaces).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/assembler.h"

namespace tolvar {
namespace {

// Runs the lines as one pass from 0100 and returns the text of each. The counter, length and
// messages are reset, but symbols and EndSeen carry over from earlier calls, which lets a test
// define names before a pass and inspect them afterwards.
std::vector<std::string> RunLines(Assembler& a, bool finalPass, const std::vector<std::string>& lines) {
    a.FinalPass = finalPass;
    a.LocationCounter = 0x100;
    a.InstructionLength = 0;
    a.ErrorText.clear();
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(a.AssembleLine(l));
    return out;
}

TEST(LineAssembler, LengthsMoveTheLocationCounter) {
    Assembler a;
    // Each result starts with the line's address, so a wrong length shows up in the line after it:
    // DS 3 moves NOP to 0103, and DB 1,2 moves DW to 0106.
    EXPECT_EQ(RunLines(a, true, {" DS 3", " NOP", " DB 1,2", " DW 1", " LDIR", " NOP"}),
              (std::vector<std::string>{"0100000000", "010300", "01040102", "01060100", "0108EDB0", "010A00"}));
    // ORG shows its new address, and EQU takes no space, so both it and the following NOP are at
    // 2001.
    EXPECT_EQ(RunLines(a, true, {" ORG 2000H", " NOP", " EQU 5", " NOP"}),
              (std::vector<std::string>{"2000", "200000", "2001= 0005", "200100"}));
}

TEST(LineAssembler, LabelsTakeTheAddressBeforeTheLine) {
    Assembler a;
    RunLines(a, false, {"HERE: ORG 2000H", "THERE: DS 4", "LAST:", "SIZE EQU $"});
    // A label on an ORG line gets the counter from before the jump, 0100 and not 2000.
    EXPECT_EQ(a.Symbols.Find("HERE")->Value, 0x100);
    EXPECT_EQ(a.Symbols.Find("THERE")->Value, 0x2000);
    EXPECT_EQ(a.Symbols.Find("LAST")->Value, 0x2004);
    EXPECT_EQ(a.Symbols.Find("SIZE")->Value, 0x2004);
}

TEST(LineAssembler, EndActsOnlyInTheFinalPass) {
    Assembler a;
    a.DefineSymbol("START", 0x100);
    // The first pass must come first here: RunLines does not clear EndSeen, so the check below
    // would fail after a final pass.
    EXPECT_EQ(RunLines(a, false, {" END START"}), std::vector<std::string>{"0100"});
    EXPECT_FALSE(a.EndSeen);
    EXPECT_EQ(RunLines(a, true, {" END START"}), std::vector<std::string>{"0100*0100"});
    EXPECT_TRUE(a.EndSeen);
}

TEST(LineAssembler, FirstPassReportsNothing) {
    Assembler a;
    // In the final pass these lines would report an unknown opcode, an undefined symbol, a bad
    // number and an empty expression.
    RunLines(a, false, {" FOO", " DB NOWHERE,12AB", " DS"});
    EXPECT_EQ(a.ErrorText, "");
}

TEST(LineAssembler, ExactMessageTexts) {
    // Texts are compared with their line ends and trailing spaces. An empty operand, as in DS,
    // leaves the space after the dash; division by zero is reported as a bad expression.
    struct Case {
        const char* line;
        const char* messages;
    } cases[] = {
        {" FOO BAR", "### Undefined Opcode - FOO\r\n"},
        {" DB 12AB", "### Bad Number - 12AB\r\n"},
        {" DB NOWHERE", "### Undefined Symbol Referenced - NOWHERE\r\n"},
        {" DS", "### Bad Expression - \r\n"},
        {" DW 1/0", "### Bad Expression - 1/0\r\n"},
    };
    Assembler a;
    for (const Case& c : cases) {
        RunLines(a, true, {c.line});
        EXPECT_EQ(a.ErrorText, c.messages) << c.line;
    }
}

// The displacement comes back as two hex digits of its low byte, without a message when higher
// bits are dropped: 300 is 12CH and gives 2C. In (IX-5+2) the minus belongs to the 5 alone, so the
// result is -3, or FD.
TEST(LineAssembler, IndexDisplacement) {
    const std::pair<const char*, const char*> cases[] = {
        {"(IX+5)", "05"}, {"(IX)", "00"},  {"(IY+0FFH)", "FF"}, {"(IX+300)", "2C"},
        {"(IX+-5)", "FB"}, {"(IX-5)", "FB"}, {"(IX-5+2)", "FD"}, {"(IX+LOOP)", "05"},
    };
    Assembler a;
    a.DefineSymbol("LOOP", 0x105);
    a.FinalPass = true;
    for (const auto& [operand, expected] : cases) EXPECT_EQ(a.IndexDisplacement(operand), expected) << operand;
    EXPECT_EQ(a.ErrorText, "");
}

// Parentheses usually add 64 to a register's code: A is 7 and (A) is 71, BC is 10 and (BC) is 74.
// (HL) is the exception with 6, while HL is 12. For other expressions 64 is subtracted instead,
// from -1 to -65. IX and IXL share 14, so the code alone does not tell them apart.
TEST(LineAssembler, ClassifyOperand) {
    const std::pair<const char*, int> cases[] = {
        {"(HL)", 6},  {"(C)", 65},  {"(IX+7)", 78}, {"(IY)", 79}, {"IX", 14},    {"IXL", 14},
        {"(1234H)", -65}, {"LOOP", -1}, {"", -2},   {"A", 7},     {"I", 8},      {"R", 9},
        {"BC", 10},   {"SP", 13},   {"AF", 16},     {"AF'", 17},  {"(BC)", 74},  {"(DE)", 75},
        {"(SP)", 77}, {"(A)", 71},  {"( HL )", 6},  {"(", -65},   {"HL", 12},    {"(HL", 68},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Assembler::ClassifyOperand(text), expected) << text;
}

TEST(LineAssembler, HexHelpers) {
    EXPECT_EQ(Assembler::HexByte(0x0A), "0A");
    // The helpers keep the low 8 or 16 bits and drop the rest, so negative values appear in two's
    // complement.
    EXPECT_EQ(Assembler::HexByte(0x1234), "34");
    EXPECT_EQ(Assembler::HexByte(-2), "FE");
    EXPECT_EQ(Assembler::HexWord(0x12345), "2345");
    EXPECT_EQ(Assembler::HexWord(-1), "FFFF");
    EXPECT_EQ(Assembler::HexWord(5), "0005");
    EXPECT_EQ(Assembler::HexWordLE(0x1234), "3412");
    EXPECT_EQ(Assembler::BinaryToDecimal("1010B"), "10");
    // A tab becomes one space, whatever column it stands in.
    EXPECT_EQ(Assembler::ExpandTabs("\tLD\tA,B"), " LD A,B");
}

// Without the file assembly's cap, 33,000 lines of DS 0FFFFH would carry
// the location counter past 2^31.
TEST(LineAssembler, LocationCounterNeverOverflows) {
    Assembler a;
    a.FinalPass = false;
    // 33,000 times 65,535 is 2,162,655,000, above the signed 32-bit maximum of 2,147,483,647. A
    // counter that wrapped would turn negative and fail the check below.
    for (int i = 0; i < 33000; ++i) a.AssembleLine(" DS 0FFFFH");
    a.AssembleLine(" NOP");
    EXPECT_GT(a.LocationCounter, 0x7FFF0000);
}

}  // namespace
}  // namespace tolvar
