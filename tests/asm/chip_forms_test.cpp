// The assembler in Z80 chip mode (Assembler::Chip): the undocumented forms
// the chip disassembler writes, and what stays as it was without it.

#include <gtest/gtest.h>

#include <string>

#include "asm/assembler.h"

namespace tolvar {
namespace {

struct Assembled {
    std::string object;  // the object part: the code in hex
    std::string errors;
};

Assembled AssembleOne(const std::string& statement, bool chip) {
    Assembler a;
    a.Chip = chip;
    a.FinalPass = true;
    a.LocationCounter = 0x100;
    a.AssembleLine("        " + statement);
    return {a.ObjectText(), a.ErrorText};
}

TEST(ChipAssembly, UndocumentedForms) {
    const struct {
        const char* statement;
        const char* code;
    } cases[] = {
        {"LD    IXH,05H", "DD2605"},     {"LD IYL,'A'", "FD2E41"},    {"LD    B,IXH", "DD44"},
        {"LD    IYL,A", "FD6F"},         {"LD    IXH,IXL", "DD65"},   {"ld iyh,iyh", "FD64"},
        {"INC   IXL", "DD2C"},           {"DEC   IYH", "FD25"},       {"ADD   A,IXH", "DD84"},
        {"ADC   A,IYL", "FD8D"},         {"SBC   A,IXL", "DD9D"},     {"SUB   IXH", "DD94"},
        {"AND   IYH", "FDA4"},           {"XOR   IXL", "DDAD"},       {"OR    IYL", "FDB5"},
        {"CP    IXH", "DDBC"},           {"SLL   B", "CB30"},         {"SLL   (HL)", "CB36"},
        {"SLL   A", "CB37"},             {"SLL   (IX+05H)", "DDCB0536"},
        {"SLL   (IY-01H),A", "FDCBFF37"}, {"RLC   (IX+02H),B", "DDCB0200"},
        {"SRL   (IY-80H),L", "FDCB803D"}, {"SET   3,(IY+01H),A", "FDCB01DF"},
        {"RES   0,(IX-01H),D", "DDCBFF82"}, {"IN    F,(C)", "ED70"},  {"IN (C)", "ED70"},
        {"OUT   (C),0", "ED71"},
        // Signed displacements, and the documented forms beside the new ones.
        {"LD    A,(IX-01H)", "DD7EFF"},  {"LD    (IY+7FH),A", "FD777F"}, {"LD    (IY-80H),05H", "FD368005"},
        {"RLC   (IX-02H)", "DDCBFE06"},  {"SET   3,(IY+01H)", "FDCB01DE"}, {"LD    H,(IX+01H)", "DD6601"},
        {"LD    A,H", "7C"},             {"IN    A,(C)", "ED78"},     {"OUT   (C),A", "ED79"},
        {"DEFB  DDH", "DD"},
    };
    for (const auto& c : cases) {
        const Assembled r = AssembleOne(c.statement, true);
        EXPECT_EQ(r.object, c.code) << c.statement;
        EXPECT_EQ(r.errors, "") << c.statement;
    }
}

TEST(ChipAssembly, BadChipFormsAreRefused) {
    for (const char* statement : {"LD    H,IXH", "LD    IXH,IYL", "LD    IXL,(HL)", "LD    (HL),IXH",
                                  "SLL   (C)", "SLL   B,C", "SET   9,(IX+01H),B", "RES   1,(IX+01H),(HL)",
                                  "ADD   HL,IXH"}) {
        EXPECT_NE(AssembleOne(statement, true).errors, "") << statement;
    }
}

TEST(ChipAssembly, WithoutChipModeTheFormsAreNotInstructions) {
    // As before: SLL is no mnemonic, IXH a symbol, the copy register of a
    // rotate not read, IN F,(C) and OUT (C),0 refused.
    EXPECT_EQ(AssembleOne("SLL   B", false).errors, "### Undefined Opcode - SLL\r\n");
    EXPECT_NE(AssembleOne("LD    IXH,05H", false).object, "DD2605");
    EXPECT_EQ(AssembleOne("LD    A,(IX-01H)", false).errors, "### Bad Number - -01H\r\n");
    EXPECT_EQ(AssembleOne("LD    A,(IX-5)", false).object, "DD7EFB");
    EXPECT_EQ(AssembleOne("RLC   (IX+02H),B", false).object, "DDCB0206");
    EXPECT_EQ(AssembleOne("SET   3,(IY+01H),A", false).object, "FDCB01DE");
    EXPECT_NE(AssembleOne("IN    F,(C)", false).errors, "");
    EXPECT_NE(AssembleOne("OUT   (C),0", false).errors, "");
}

}  // namespace
}  // namespace tolvar
