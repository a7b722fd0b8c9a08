// Every instruction form and rejection in tests/asm/data/instructions*.txt,
// through AssembleLine.
#include "asm/assembler.h"

#include <gtest/gtest.h>

#include "tests/asm/encode_cases.h"

namespace tolvar {
namespace {

std::string JoinMessages(const std::vector<std::string>& messages) {
    std::string text;
    for (const std::string& m : messages) text.append(m).append("\r\n");
    return text;
}

std::string Assemble(Assembler& a, const test::EncodeCase& c, bool finalPass) {
    a.ResetAssembler();
    for (const auto& [name, value] : c.symbols) a.DefineSymbol(name, value);
    a.FinalPass = finalPass;
    a.ErrorText.clear();
    a.LocationCounter = c.org;
    a.InstructionLength = 0;
    return a.AssembleLine(" " + c.source);
}

TEST(EncodeTable, EveryCaseGivesItsBytesLengthAndMessages) {
    const auto loaded = test::LoadEncodeCases();
    ASSERT_EQ(loaded.Error, "");
    const std::vector<test::EncodeCase>& cases = loaded.Value;
    Assembler a;
    for (const test::EncodeCase& c : cases) {
        SCOPED_TRACE(c.where + ": " + c.source);
        EXPECT_EQ(Assemble(a, c, true), Assembler::HexWord(c.org) + c.object);
        EXPECT_EQ(a.InstructionLength, c.length);
        EXPECT_EQ(a.ErrorText, JoinMessages(c.messages));
    }
}

// The first pass reports nothing but must move the location counter exactly
// as the final pass does, or every later label would shift.
TEST(EncodeTable, FirstPassGivesTheSameLengthSilently) {
    const auto loaded = test::LoadEncodeCases();
    ASSERT_EQ(loaded.Error, "");
    const std::vector<test::EncodeCase>& cases = loaded.Value;
    Assembler a;
    for (const test::EncodeCase& c : cases) {
        SCOPED_TRACE(c.where + ": " + c.source);
        Assemble(a, c, false);
        EXPECT_EQ(a.InstructionLength, c.length);
        EXPECT_EQ(a.ErrorText, "");
    }
}

}  // namespace
}  // namespace tolvar
