// EX, LD, PUSH, POP.
#include "asm/encode_util.h"

namespace tolvar::encode {

namespace {

using K = OperandKind;

// LD r,n / LD A,n: 00 rrr 110, n. A string that is not one byte rejects the
// line with the form's own length.
void LoadImmediate8(Line& l, Reg8 r) {
    l.Emit(0x06 + 8 * Field(r));
    if (!l.EmitImmediateByte(l.Text2)) return l.Reject(BadSource, l.Text2, 2);
    l.Length(2);
}

// Destination B C D E H L (HL):
//   LD r,r'      01 rrr r'r'r'        (not (HL),(HL): that is HALT)
//   LD r,(IX+d)  DD 01 rrr 110 d      (r not (HL))
//   LD r,n       00 rrr 110 n
void LoadRegister(Line& l, Reg8 r) {
    const Operand& s = l.Op2;
    if (Line::IsReg8(s) && !(r == Reg8::IndirectHL && s.Reg == Reg8::IndirectHL)) {
        l.Emit(0x40 + 8 * Field(r) + Field(s.Reg));
        l.Length(1);
    } else if (s.Kind == K::Indexed && r != Reg8::IndirectHL) {
        l.Emit(Prefix(s.Index), 0x46 + 8 * Field(r));
        l.EmitDisplacement(l.Text2);
        l.Length(3);
    } else if (s.Kind == K::Value) {
        LoadImmediate8(l, r);
    } else {
        l.Reject(BadSource, l.Text2, 0);
    }
}

void LoadA(Line& l) {
    const Operand& s = l.Op2;
    switch (s.Kind) {
    case K::RegI: l.Emit(PrefixED, 0x57); return l.Length(2);
    case K::RegR: l.Emit(PrefixED, 0x5F); return l.Length(2);
    case K::IndirectBC: l.Emit(0x0A); return l.Length(1);
    case K::IndirectDE: l.Emit(0x1A); return l.Length(1);
    case K::Indexed:
        l.Emit(Prefix(s.Index), 0x7E);
        l.EmitDisplacement(l.Text2);
        return l.Length(3);
    case K::IndirectValue:
        l.Emit(0x3A);
        l.EmitWordLE(l.Word(l.Text2));
        return l.Length(3);
    case K::Value: return LoadImmediate8(l, Reg8::A);
    case K::Register: l.Emit(0x78 + Field(s.Reg)); return l.Length(1);
    default: return l.Reject(BadSource, l.Text2, 1);
    }
}

// LD BC/DE/HL/SP,nn   00 pp0 001 nn
// LD HL,(nn)          2A nn        LD rr,(nn)  ED 01 pp1 011 nn
// LD SP,HL/IX/IY      F9 (DD/FD prefixed for IX, IY)
void LoadPair(Line& l, RegPair p) {
    const Operand& s = l.Op2;
    if (s.Kind == K::Value) {
        l.Emit(0x01 + 16 * Field(p));
        l.EmitWordLE(l.Word(l.Text2));
        return l.Length(3);
    }
    if (s.Kind == K::IndirectValue) {
        if (p == RegPair::HL) {
            l.Emit(0x2A);
            l.Length(3);
        } else {
            l.Emit(PrefixED, 0x4B + 16 * Field(p));
            l.Length(4);
        }
        return l.EmitWordLE(l.Word(l.Text2));
    }
    if (p != RegPair::SP) return l.Reject(BadOperand, l.Text1, 0);
    if (s.Kind == K::Pair && s.Pair == RegPair::HL) {
        l.Emit(0xF9);
        l.Length(1);
    } else if (s.Kind == K::Index) {
        l.Emit(Prefix(s.Index), 0xF9);
        l.Length(2);
    } else {
        l.Reject("### Bad source Operand - ", l.Text2, 0);
    }
}

// LD IX/IY,nn and LD IX/IY,(nn): LD HL,... behind the prefix.
void LoadIndexRegister(Line& l) {
    const Operand& s = l.Op2;
    if (s.Kind != K::Value && s.Kind != K::IndirectValue) return l.Reject(BadOperand, l.Text1, 1);
    l.Emit(Prefix(l.Op1.Index), s.Kind == K::Value ? 0x21 : 0x2A);
    l.EmitWordLE(l.Word(l.Text2));
    l.Length(4);
}

// LD (IX+d),r   DD 01 110 rrr d    (r not (HL))
// LD (IX+d),n   DD 36 d n          (n by EvaluateByte: no quoted character)
void StoreIndexed(Line& l) {
    const Operand& s = l.Op2;
    const int prefix = Prefix(l.Op1.Index);
    if (Line::IsPlainReg8(s)) {
        l.Emit(prefix, 0x70 + Field(s.Reg));
        l.EmitDisplacement(l.Text1);
        l.Length(3);
    } else if (s.Kind == K::Value) {
        l.Emit(prefix, 0x36);
        l.EmitDisplacement(l.Text1);
        l.Emit(l.Byte(l.Text2));
        l.Length(4);
    } else {
        l.Reject(BadSource, l.Text2, 0);
    }
}

// LD (nn),A 32; LD (nn),HL 22; LD (nn),rr ED 01 pp0 011; LD (nn),IX/IY DD/FD 22.
void StoreDirect(Line& l) {
    const Operand& s = l.Op2;
    if (s.Kind == K::Register && s.Reg == Reg8::A) {
        l.Emit(0x32);
        l.Length(3);
    } else if (s.Kind == K::Pair && s.Pair == RegPair::HL) {
        l.Emit(0x22);
        l.Length(3);
    } else if (s.Kind == K::Pair) {
        l.Emit(PrefixED, 0x43 + 16 * Field(s.Pair));
        l.Length(4);
    } else if (s.Kind == K::Index) {
        l.Emit(Prefix(s.Index), 0x22);
        l.Length(4);
    } else {
        return l.Reject(BadSource, l.Text2, 0);
    }
    l.EmitWordLE(l.Word(l.Text1));
}

// Single-code forms from A: LD I,A ED47; LD R,A ED4F; LD (BC),A 02; LD (DE),A 12.
void LoadFromA(Line& l, int prefix, int opcode) {
    if (!(l.Op2.Kind == K::Register && l.Op2.Reg == Reg8::A)) return l.Reject(BadSource, l.Text2, 0);
    if (prefix) {
        l.Emit(prefix, opcode);
        l.Length(2);
    } else {
        l.Emit(opcode);
        l.Length(1);
    }
}

}  // namespace

void EncodeLd(Line& l) {
    const Operand& d = l.Op1;
    switch (d.Kind) {
    case K::Register: return d.Reg == Reg8::A ? LoadA(l) : LoadRegister(l, d.Reg);
    case K::RegI: return LoadFromA(l, PrefixED, 0x47);
    case K::RegR: return LoadFromA(l, PrefixED, 0x4F);
    case K::Pair: return LoadPair(l, d.Pair);
    case K::Index: return LoadIndexRegister(l);
    case K::IndirectBC: return LoadFromA(l, 0, 0x02);
    case K::IndirectDE: return LoadFromA(l, 0, 0x12);
    case K::Indexed: return StoreIndexed(l);
    case K::IndirectValue: return StoreDirect(l);
    default: return l.Reject(BadDestination, l.Text1, 0);
    }
}

// EX AF,AF' 08; EX (SP),HL E3 (DD/FD prefixed for IX, IY); EX DE,HL EB.
void EncodeEx(Line& l) {
    const Operand& s = l.Op2;
    const bool sourceHL = s.Kind == K::Pair && s.Pair == RegPair::HL;
    l.Length(1);
    switch (l.Op1.Kind) {
    case K::AF:
        if (s.Kind != K::AFAlt) return l.Reject(BadSource, l.Text2, 1);
        return l.Emit(0x08);
    case K::IndirectSP:
        if (sourceHL) return l.Emit(0xE3);
        if (s.Kind != K::Index) return l.Reject(BadSource, l.Text2, 1);
        l.Emit(Prefix(s.Index), 0xE3);
        return l.Length(2);
    case K::Pair:
        if (l.Op1.Pair != RegPair::DE) break;
        if (!sourceHL) return l.Reject("### Bad Source Operand -", l.Text2, 1);
        return l.Emit(0xEB);
    default: break;
    }
    l.Reject(BadDestination, l.Text1, 1);
}

// PUSH 11 pp0 101, POP 11 pp0 001, with AF in the SP slot; IX/IY as HL behind the prefix.
void EncodePush(Line& l, bool pop) {
    const int base = pop ? 0xC1 : 0xC5;
    const Operand& o = l.Op1;
    int p;
    if (o.Kind == K::Pair && o.Pair != RegPair::SP) {
        p = Field(o.Pair);
    } else if (o.Kind == K::AF) {
        p = static_cast<int>(RegPairAF::AF);
    } else if (o.Kind == K::Index) {
        l.Emit(Prefix(o.Index), base + 0x20);
        return l.Length(2);
    } else {
        return l.Reject(BadSource, l.Text1, 1);
    }
    l.Emit(base + 16 * p);
    l.Length(1);
}

}  // namespace tolvar::encode
