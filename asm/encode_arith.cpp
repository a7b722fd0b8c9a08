// INC, DEC, ADD, ADC, SUB, SBC, AND, XOR, OR, CP, RLC, RRC, RL, RR, SLA,
// SRA, SRL, BIT, RES, SET.
#include "asm/encode_util.h"

namespace tolvar::encode {

namespace {

using K = OperandKind;

// Prefix, opcode and d of an indexed operand.
void EmitIndexed(Line& l, const Operand& o, int opcode, std::string_view text) {
    l.Emit(Prefix(o.Index), opcode);
    l.EmitDisplacement(text);
}

// The 8-bit ALU forms on operand s:
//   alu r        10 alu rrr
//   alu (IX+d)   DD 10 alu 110 d
//   alu n        11 alu 110 n
// Returns false, with nothing emitted, when s is none of these.
bool EncodeAlu8(Line& l, AluOp op, const Operand& s, std::string_view text) {
    const int alu = Field(op);
    if (Line::IsReg8(s)) {
        l.Emit(0x80 + 8 * alu + Field(s.Reg));
        l.Length(1);
    } else if (s.Kind == K::Indexed) {
        EmitIndexed(l, s, 0x86 + 8 * alu, text);
        l.Length(3);
    } else if (s.Kind == K::Value) {
        l.Emit(0xC6 + 8 * alu);
        if (!l.EmitImmediateByte(text)) {
            l.Reject(BadSource, text, 2);
            return true;
        }
        l.Length(2);
    } else {
        return false;
    }
    return true;
}

}  // namespace

// INC r 00 rrr 100   INC rr 00 pp0 011   INC (IX+d) DD 34 d
// DEC r 00 rrr 101   DEC rr 00 pp1 011   DEC (IX+d) DD 35 d
void EncodeIncDec(Line& l, bool dec) {
    const Operand& o = l.Op1;
    const int step = dec ? 1 : 0;
    switch (o.Kind) {
    case K::Register: l.Emit(0x04 + 8 * Field(o.Reg) + step); return l.Length(1);
    case K::Pair: l.Emit(0x03 + 16 * Field(o.Pair) + 8 * step); return l.Length(1);
    case K::Index: l.Emit(Prefix(o.Index), 0x23 + 8 * step); return l.Length(2);
    case K::Indexed: EmitIndexed(l, o, 0x34 + step, l.Text1); return l.Length(3);
    default:
        if (dec) return l.Reject(BadDestination, l.Text1, 0);
        return l.Reject(BadSource, l.Text1, 1);
    }
}

// ADD/ADC/SBC A,s as above.
// ADD HL,rr 00 pp1 001; ADC HL,rr ED 01 pp1 010; SBC HL,rr ED 01 pp0 010.
// ADD IX,rr DD 00 pp1 001, with IX (IY) itself in the HL slot.
void EncodeAddFamily(Line& l, AluOp op) {
    const Operand& d = l.Op1;
    const Operand& s = l.Op2;
    if (d.Kind == K::Register && d.Reg == Reg8::A) {
        if (!EncodeAlu8(l, op, s, l.Text2)) l.Reject(BadSource, l.Text2, 0);
        return;
    }
    if (d.Kind == K::Pair && d.Pair == RegPair::HL) {
        const bool add = op == AluOp::Add;
        if (s.Kind != K::Pair) return l.Reject(BadSource, l.Text2, add ? 0 : 2);
        const int p = Field(s.Pair);
        if (add) {
            l.Emit(0x09 + 16 * p);
            l.Length(1);
        } else {
            l.Emit(PrefixED, (op == AluOp::Adc ? 0x4A : 0x42) + 16 * p);
            l.Length(2);
        }
        return;
    }
    if (d.Kind == K::Index && op == AluOp::Add) {
        int p;
        if (s.Kind == K::Index && s.Index == d.Index)
            p = Field(RegPair::HL);
        else if (s.Kind == K::Pair && s.Pair != RegPair::HL)
            p = Field(s.Pair);
        else
            return l.Reject(BadSource, l.Text2, 0);
        l.Emit(Prefix(d.Index), 0x09 + 16 * p);
        return l.Length(2);
    }
    l.Reject(BadDestination, l.Text1, 0);
}

// SUB/AND/XOR/OR/CP s: one operand; a second one is reported and dropped.
void EncodeLogic(Line& l, AluOp op) {
    if (l.Op2.Kind != K::Empty) l.Message("### Extra Operand - ", l.Text2);
    if (!EncodeAlu8(l, op, l.Op1, l.Text1)) l.Reject(BadSource, l.Text1, 0);
}

// rot r         CB 00 rot rrr
// rot (IX+d)    DD CB d 00 rot 110
void EncodeRotate(Line& l, RotateOp op) {
    const Operand& o = l.Op1;
    const int rot = Field(op);
    if (Line::IsReg8(o)) {
        l.Emit(PrefixCB, 8 * rot + Field(o.Reg));
        l.Length(2);
    } else if (o.Kind == K::Indexed) {
        EmitIndexed(l, o, PrefixCB, l.Text1);
        l.Emit(8 * rot + 6);
        l.Length(4);
    } else {
        l.Reject(BadOperand, l.Text1, 0);
    }
}

// BIT b,r  CB 01 bbb rrr       BIT b,(IX+d)  DD CB d 01 bbb 110
// RES b,r  CB 10 bbb rrr       RES b,(IX+d)  DD CB d 10 bbb 110
// SET b,r  CB 11 bbb rrr       SET b,(IX+d)  DD CB d 11 bbb 110
// b is written as one decimal digit 0-7.
void EncodeBit(Line& l, int base) {
    const std::string_view b = l.Text1;
    if (b.size() != 1 || b[0] < '0' || b[0] > '7') return l.Reject("### Bad Bit Number (0-8) - ", b, 0);
    const int field = base + 8 * (b[0] - '0');
    const Operand& o = l.Op2;
    if (Line::IsReg8(o)) {
        l.Emit(PrefixCB, field + Field(o.Reg));
        l.Length(2);
    } else if (o.Kind == K::Indexed) {
        EmitIndexed(l, o, PrefixCB, l.Text2);
        l.Emit(field + 6);
        l.Length(4);
    } else if (base == 0x80) {
        l.Reject("### Bad Register", {}, 0);
    } else {
        l.Reject("### Bad Register - ", l.Text2, 0);
    }
}

}  // namespace tolvar::encode
