// Odd operands through every family mnemonic: whatever the text, a line
// either yields exactly InstructionLength bytes or none, and the length is the
// same in both passes.
#include "asm/assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvar {
namespace {

// Tries each mnemonic with every ordered pair of operands, 33 * 40 * 40 = 52800 lines, each
// assembled in both passes. Error text is not checked, since many of these lines are meaningless.
TEST(EncodeRobustness, CodeIsExactlyTheLengthOrNothingForAnyOperands) {
    const char* mnemonics[] = {"LD",  "EX",  "PUSH", "POP", "INC", "DEC", "ADD", "ADC", "SUB", "SBC", "AND",
                               "XOR", "OR",  "CP",   "RLC", "RRC", "RL",  "RR",  "SLA", "SRA", "SRL", "BIT",
                               "RES", "SET", "DJNZ", "JR",  "JP",  "CALL", "RET", "RST", "IM",  "IN",  "OUT"};
    const std::vector<std::string> operands = {
        "",      "A",      "(HL)",   "HL",      "IX",    "(IX+5)", "(IY)",   "(C)",    "(SP)",  "AF'",
        "5",     "(5)",    "'X'",    "'XY'",    "\"\"",  "''",     "'",      "(",      ")",     "()",
        "(IX+",  "(IX-5)", "(IX+-",  "$",       "$+",    "$-",     "$+999999999999", "NZ",  "PE",  "7",
        "8",     "-1",     "0FFFFFH", "12AB",   "1/0",   "+",      "IXH",    "(HL",    "38H",   "2"};
    // One assembler serves all lines, so the fields set before each AssembleLine call must be
    // reset or an earlier line's length and errors would carry over.
    Assembler a;
    for (const char* m : mnemonics) {
        for (const std::string& op1 : operands) {
            for (const std::string& op2 : operands) {
                std::string line = std::string(" ") + m;
                // An empty first operand with a second one still gives a line such as " LD ,A";
                // two empty ones leave the bare mnemonic.
                if (!op1.empty() || !op2.empty()) line += " " + op1;
                if (!op2.empty()) line += "," + op2;
                SCOPED_TRACE(line);
                int lengths[2];
                for (int pass = 0; pass < 2; ++pass) {
                    a.FinalPass = pass == 1;
                    a.ErrorText.clear();
                    a.LocationCounter = 0x0100;
                    a.InstructionLength = 0;
                    a.AssembleLine(line);
                    lengths[pass] = a.InstructionLength;
                    // Object text holds two hex digits per byte, so a three-byte instruction must
                    // give six characters.
                    if (!a.ObjectText().empty()) {
                        ASSERT_EQ(a.ObjectText().size(), 2u * static_cast<unsigned>(a.InstructionLength)) << a.ObjectText();
                    }
                    // No Z80 instruction is longer than four bytes.
                    ASSERT_LE(a.InstructionLength, 4);
                }
                // If the passes disagreed on a length, addresses after the line would shift
                // between them.
                ASSERT_EQ(lengths[0], lengths[1]);
            }
        }
    }
}

}  // namespace
}  // namespace tolvar
