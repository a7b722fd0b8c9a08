// INC, DEC, ADD, ADC, SUB, SBC, AND, XOR, OR, CP, RLC, RRC, RL, RR, SLA,
// SRA, SRL, BIT, RES, SET.
#include "asm/encode_util.h"

namespace tolvar {

namespace {

using namespace encode;

// Appends prefix, opcode and d of an indexed operand.
void AppendIndexed(Assembler& a, int c, int opcode, std::string_view operand) {
    AppendBytes(a.ObjectText, IndexPrefix(c), opcode);
    a.ObjectText.append(a.IndexDisplacement(operand));
}

// INC r 00 rrr 100   INC rr 00 pp0 011   INC (IX+d) DD 34 d
// DEC r 00 rrr 101   DEC rr 00 pp1 011   DEC (IX+d) DD 35 d
void EncodeIncDec(Assembler& a, int c1, bool dec) {
    std::string& out = a.ObjectText;
    const int step = dec ? 1 : 0;
    if (IsRegister8(c1)) {
        AppendByte(out, 0x04 + 8 * c1 + step);
        a.InstructionLength = 1;
    } else if (IsPair(c1)) {
        AppendByte(out, 0x03 + 16 * PairField(c1) + 8 * step);
        a.InstructionLength = 1;
    } else if (c1 == oc::IX || c1 == oc::IY) {
        AppendBytes(out, IndexPrefix(c1), 0x23 + 8 * step);
        a.InstructionLength = 2;
    } else if (IsIndexed(c1)) {
        AppendIndexed(a, c1, 0x34 + step, a.Operand1);
        a.InstructionLength = 3;
    } else if (dec) {
        Reject(a, BadDestination, a.Operand1, 0);
    } else {
        Reject(a, BadSource, a.Operand1, 1);
    }
}

// The 8-bit ALU forms on operand s (class c):
//   alu r        10 alu rrr
//   alu (IX+d)   DD 10 alu 110 d
//   alu n        11 alu 110 n
// Returns false, with nothing appended, when s is none of these.
bool EncodeAlu8(Assembler& a, int alu, int c, std::string_view operand) {
    std::string& out = a.ObjectText;
    if (IsRegister8(c)) {
        AppendByte(out, 0x80 + 8 * alu + c);
        a.InstructionLength = 1;
    } else if (IsIndexed(c)) {
        AppendIndexed(a, c, 0x86 + 8 * alu, operand);
        a.InstructionLength = 3;
    } else if (c == oc::Value) {
        AppendByte(out, 0xC6 + 8 * alu);
        if (!AppendImmediateByte(a, operand)) {
            Reject(a, BadSource, operand, 2);
            return true;
        }
        a.InstructionLength = 2;
    } else {
        return false;
    }
    return true;
}

// ADD/ADC/SBC A,s as above.
// ADD HL,rr 00 pp1 001; ADC HL,rr ED 01 pp1 010; SBC HL,rr ED 01 pp0 010.
// ADD IX,rr DD 00 pp1 001, with IX (IY) itself in the HL slot.
void EncodeAddFamily(Assembler& a, int alu, int c1, int c2) {
    std::string& out = a.ObjectText;
    if (c1 == oc::RegA) {
        if (!EncodeAlu8(a, alu, c2, a.Operand2)) Reject(a, BadSource, a.Operand2, 0);
        return;
    }
    if (c1 == oc::HL) {
        const bool add = alu == 0;
        if (!IsPair(c2)) return Reject(a, BadSource, a.Operand2, add ? 0 : 2);
        const int p = PairField(c2);
        if (add) {
            AppendByte(out, 0x09 + 16 * p);
            a.InstructionLength = 1;
        } else {
            AppendBytes(out, PrefixED, (alu == 1 ? 0x4A : 0x42) + 16 * p);
            a.InstructionLength = 2;
        }
        return;
    }
    if ((c1 == oc::IX || c1 == oc::IY) && alu == 0) {
        int p;
        if (c2 == c1)
            p = 2;
        else if (c2 == oc::BC || c2 == oc::DE || c2 == oc::SP)
            p = PairField(c2);
        else
            return Reject(a, BadSource, a.Operand2, 0);
        AppendBytes(out, IndexPrefix(c1), 0x09 + 16 * p);
        a.InstructionLength = 2;
        return;
    }
    Reject(a, BadDestination, a.Operand1, 0);
}

// SUB/AND/XOR/OR/CP s: one operand; a second one is reported and dropped.
void EncodeLogic(Assembler& a, int alu, int c1, int c2) {
    if (c2 != oc::Empty) a.LogAsmError("### Extra Operand - ", a.Operand2);
    if (!EncodeAlu8(a, alu, c1, a.Operand1)) Reject(a, BadSource, a.Operand1, 0);
}

// rot r         CB 00 rot rrr
// rot (IX+d)    DD CB d 00 rot 110
// rot: RLC=0 RRC=1 RL=2 RR=3 SLA=4 SRA=5 (SLL=6, not assembled) SRL=7
void EncodeRotate(Assembler& a, int rot, int c1) {
    if (IsRegister8(c1)) {
        AppendBytes(a.ObjectText, PrefixCB, 8 * rot + c1);
        a.InstructionLength = 2;
    } else if (IsIndexed(c1)) {
        AppendIndexed(a, c1, PrefixCB, a.Operand1);
        AppendByte(a.ObjectText, 8 * rot + 6);
        a.InstructionLength = 4;
    } else {
        Reject(a, BadOperand, a.Operand1, 0);
    }
}

// BIT b,r  CB 01 bbb rrr       BIT b,(IX+d)  DD CB d 01 bbb 110
// RES b,r  CB 10 bbb rrr       RES b,(IX+d)  DD CB d 10 bbb 110
// SET b,r  CB 11 bbb rrr       SET b,(IX+d)  DD CB d 11 bbb 110
// b is written as one decimal digit 0-7.
void EncodeBit(Assembler& a, int base, int c2) {
    const std::string_view b = a.Operand1;
    if (b.size() != 1 || b[0] < '0' || b[0] > '7') return Reject(a, "### Bad Bit Number (0-8) - ", b, 0);
    const int field = base + 8 * (b[0] - '0');
    if (IsRegister8(c2)) {
        AppendBytes(a.ObjectText, PrefixCB, field + c2);
        a.InstructionLength = 2;
    } else if (IsIndexed(c2)) {
        AppendIndexed(a, c2, PrefixCB, a.Operand2);
        AppendByte(a.ObjectText, field + 6);
        a.InstructionLength = 4;
    } else if (base == 0x80) {
        Reject(a, "### Bad Register", {}, 0);
    } else {
        Reject(a, "### Bad Register - ", a.Operand2, 0);
    }
}

}  // namespace

void Assembler::EncodeArithFamily(int c1, int c2) {
    const std::string_view m = MnemonicField;
    if (m == "INC")
        EncodeIncDec(*this, c1, false);
    else if (m == "DEC")
        EncodeIncDec(*this, c1, true);
    else if (m == "ADD")
        EncodeAddFamily(*this, 0, c1, c2);
    else if (m == "ADC")
        EncodeAddFamily(*this, 1, c1, c2);
    else if (m == "SBC")
        EncodeAddFamily(*this, 3, c1, c2);
    else if (m == "SUB")
        EncodeLogic(*this, 2, c1, c2);
    else if (m == "AND")
        EncodeLogic(*this, 4, c1, c2);
    else if (m == "XOR")
        EncodeLogic(*this, 5, c1, c2);
    else if (m == "OR")
        EncodeLogic(*this, 6, c1, c2);
    else if (m == "CP")
        EncodeLogic(*this, 7, c1, c2);
    else if (m == "RLC")
        EncodeRotate(*this, 0, c1);
    else if (m == "RRC")
        EncodeRotate(*this, 1, c1);
    else if (m == "RL")
        EncodeRotate(*this, 2, c1);
    else if (m == "RR")
        EncodeRotate(*this, 3, c1);
    else if (m == "SLA")
        EncodeRotate(*this, 4, c1);
    else if (m == "SRA")
        EncodeRotate(*this, 5, c1);
    else if (m == "SRL")
        EncodeRotate(*this, 7, c1);
    else if (m == "BIT")
        EncodeBit(*this, 0x40, c2);
    else if (m == "RES")
        EncodeBit(*this, 0x80, c2);
    else if (m == "SET")
        EncodeBit(*this, 0xC0, c2);
}

}  // namespace tolvar
