// Z80 chip mode's forms (Assembler::Chip), the undocumented instructions as
// the chip disassembler writes them:
//   LD IXH,n  DD 26 n     LD B,IYL  FD 45     LD IXH,IXL  DD 65
//   INC IXL   DD 2C       ADD A,IYH FD 84     CP IXL      DD BD
//   SLL r     CB 30+r     SLL (IX+d) DD CB d 36
//   RLC (IX+d),B  DD CB d 00   SET 3,(IY+d),A  FD CB d DF
//   IN F,(C)  ED 70 (IN (C) too)               OUT (C),0  ED 71
// Any other line goes to the usual encoders.
#include "asm/encode_util.h"

namespace tolvar::encode {

namespace {

using K = OperandKind;

// IXH IXL IYH IYL: the index register and the r field it replaces (H 4, L 5).
struct Half {
    bool Is = false;
    IndexReg Index = IndexReg::IX;
    int Field = 4;
};

Half HalfOf(std::string_view text) {
    if (text.size() != 3 || text[0] != 'I' || (text[1] != 'X' && text[1] != 'Y') || (text[2] != 'H' && text[2] != 'L'))
        return {};
    return {true, text[1] == 'X' ? IndexReg::IX : IndexReg::IY, text[2] == 'H' ? 4 : 5};
}

// B C D E A: a register that may stand beside a half.
bool BesideHalf(const Operand& o) { return Line::IsPlainReg8(o) && o.Reg != Reg8::H && o.Reg != Reg8::L; }

struct AluName {
    std::string_view Name;
    AluOp Op;
    bool WithA;  // written "ADD A,IXH"; the others "SUB IXH"
};
constexpr AluName kAluNames[] = {{"ADD", AluOp::Add, true}, {"ADC", AluOp::Adc, true}, {"SBC", AluOp::Sbc, true},
                                 {"SUB", AluOp::Sub, false}, {"AND", AluOp::And, false}, {"XOR", AluOp::Xor, false},
                                 {"OR", AluOp::Or, false},   {"CP", AluOp::Cp, false}};

struct RotateName {
    std::string_view Name;
    RotateOp Op;
};
constexpr RotateName kRotateNames[] = {{"RLC", RotateOp::Rlc}, {"RRC", RotateOp::Rrc}, {"RL", RotateOp::Rl},
                                       {"RR", RotateOp::Rr},   {"SLA", RotateOp::Sla}, {"SRA", RotateOp::Sra},
                                       {"SLL", RotateOp::Sll}, {"SRL", RotateOp::Srl}};

// The forms with IXH, IXL, IYH or IYL.
bool EncodeHalf(Line& l, std::string_view m, const Half& h1, const Half& h2) {
    if (m == "LD") {
        if (h1.Is && h2.Is) {
            if (h1.Index != h2.Index) return l.Reject(BadSource, l.Text2, 2), true;
            l.Emit(Prefix(h1.Index), 0x40 + 8 * h1.Field + h2.Field);
        } else if (h1.Is && BesideHalf(l.Op2)) {
            l.Emit(Prefix(h1.Index), 0x40 + 8 * h1.Field + Field(l.Op2.Reg));
        } else if (h2.Is && BesideHalf(l.Op1)) {
            l.Emit(Prefix(h2.Index), 0x40 + 8 * Field(l.Op1.Reg) + h2.Field);
        } else if (h1.Is && l.Is(l.Op2, K::Value)) {
            l.Emit(Prefix(h1.Index), 0x06 + 8 * h1.Field);
            if (!l.EmitImmediateByte(l.Text2)) return l.Reject(BadSource, l.Text2, 3), true;
            l.Length(3);
            return true;
        } else if (h1.Is) {
            return l.Reject(BadSource, l.Text2, 2), true;
        } else {
            return l.Reject(BadDestination, l.Text1, 2), true;
        }
        l.Length(2);
        return true;
    }
    if ((m == "INC" || m == "DEC") && h1.Is && l.Is(l.Op2, K::Empty)) {
        l.Emit(Prefix(h1.Index), 0x04 + 8 * h1.Field + (m == "DEC" ? 1 : 0));
        l.Length(2);
        return true;
    }
    for (const AluName& alu : kAluNames) {
        if (alu.Name != m) continue;
        const bool form = alu.WithA ? (l.Is(l.Op1, K::Register) && l.Op1.Reg == Reg8::A && h2.Is)
                                    : (h1.Is && l.Is(l.Op2, K::Empty));
        if (!form) return false;
        const Half& h = alu.WithA ? h2 : h1;
        l.Emit(Prefix(h.Index), 0x80 + 8 * Field(alu.Op) + h.Field);
        l.Length(2);
        return true;
    }
    return false;
}

// DD/FD CB d op with the result copied to a register: op's bits 2-0 name it.
void EmitIndexedCopy(Line& l, const Operand& indexed, std::string_view text, int op) {
    l.Emit(Prefix(indexed.Index), PrefixCB);
    l.EmitDisplacement(text);
    l.Emit(op);
    l.Length(4);
}

bool EncodeRotateForm(Line& l, RotateOp op) {
    const int base = 8 * Field(op);
    const bool sll = op == RotateOp::Sll;
    if (l.Is(l.Op1, K::Indexed) && Line::IsPlainReg8(l.Op2)) {
        EmitIndexedCopy(l, l.Op1, l.Text1, base + Field(l.Op2.Reg));
        return true;
    }
    if (!sll) return false;  // the documented forms
    if (!l.Is(l.Op2, K::Empty)) return l.Reject(BadOperand, l.Text2, 2), true;
    if (Line::IsReg8(l.Op1)) {
        l.Emit(PrefixCB, base + Field(l.Op1.Reg));
        l.Length(2);
    } else if (l.Is(l.Op1, K::Indexed)) {
        EmitIndexedCopy(l, l.Op1, l.Text1, base + 6);
    } else {
        l.Reject(BadOperand, l.Text1, 2);
    }
    return true;
}

}  // namespace

bool EncodeChipForm(Line& l, std::string_view m) {
    const Half h1 = HalfOf(l.Text1), h2 = HalfOf(l.Text2);
    if (h1.Is || h2.Is) return EncodeHalf(l, m, h1, h2);
    for (const RotateName& r : kRotateNames)
        if (r.Name == m) return EncodeRotateForm(l, r.Op);
    if ((m == "RES" || m == "SET") && l.Is(l.Op2, K::Indexed) && !l.Text3.empty()) {
        const Operand copy = Assembler::Classify(l.Text3);
        if (!Line::IsPlainReg8(copy)) return l.Reject(BadOperand, l.Text3, 4), true;
        const std::string_view b = l.Text1;
        if (b.size() != 1 || b[0] < '0' || b[0] > '7') return l.Reject("### Bad Bit Number (0-8) - ", b, 0), true;
        const int bit = b[0] - '0';
        EmitIndexedCopy(l, l.Op2, l.Text2, (m == "RES" ? 0x80 : 0xC0) + 8 * bit + Field(copy.Reg));
        return true;
    }
    const bool inF = l.Text1 == "F" && l.Is(l.Op2, K::IndirectC);
    if (m == "IN" && (inF || (l.Is(l.Op1, K::IndirectC) && l.Is(l.Op2, K::Empty)))) {
        l.Emit(PrefixED, 0x70);
        l.Length(2);
        return true;
    }
    if (m == "OUT" && l.Is(l.Op1, K::IndirectC) && l.Text2 == "0") {
        l.Emit(PrefixED, 0x71);
        l.Length(2);
        return true;
    }
    return false;
}

}  // namespace tolvar::encode
