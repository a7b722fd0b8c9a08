// EX, LD, PUSH, POP.
#include "asm/encode_util.h"

namespace tolvar {

namespace {

using namespace encode;

// LD r,n / LD A,n: 00 rrr 110, n. A string that is not one byte rejects the
// line with the form's own length.
void LoadImmediate8(Assembler& a, int r) {
    AppendByte(a.ObjectText, 0x06 + 8 * r);
    if (!AppendImmediateByte(a, a.Operand2)) return Reject(a, BadSource, a.Operand2, 2);
    a.InstructionLength = 2;
}

// Destination B C D E H L (HL):
//   LD r,r'      01 rrr r'r'r'        (not (HL),(HL): that is HALT)
//   LD r,(IX+d)  DD 01 rrr 110 d      (r not (HL))
//   LD r,n       00 rrr 110 n
void LoadRegister(Assembler& a, int r, int c2) {
    std::string& out = a.ObjectText;
    if (IsRegister8(c2) && !(r == oc::IndirectHL && c2 == oc::IndirectHL)) {
        AppendByte(out, 0x40 + 8 * r + c2);
        a.InstructionLength = 1;
    } else if (IsIndexed(c2) && r != oc::IndirectHL) {
        AppendBytes(out, IndexPrefix(c2), 0x46 + 8 * r);
        out.append(a.IndexDisplacement(a.Operand2));
        a.InstructionLength = 3;
    } else if (c2 == oc::Value) {
        LoadImmediate8(a, r);
    } else {
        Reject(a, BadSource, a.Operand2, 0);
    }
}

void LoadA(Assembler& a, int c2) {
    std::string& out = a.ObjectText;
    switch (c2) {
    case oc::RegI: AppendBytes(out, PrefixED, 0x57); a.InstructionLength = 2; return;
    case oc::RegR: AppendBytes(out, PrefixED, 0x5F); a.InstructionLength = 2; return;
    case oc::IndirectBC: AppendByte(out, 0x0A); a.InstructionLength = 1; return;
    case oc::IndirectDE: AppendByte(out, 0x1A); a.InstructionLength = 1; return;
    case oc::IndexedIX:
    case oc::IndexedIY:
        AppendBytes(out, IndexPrefix(c2), 0x7E);
        out.append(a.IndexDisplacement(a.Operand2));
        a.InstructionLength = 3;
        return;
    case oc::IndirectValue:
        AppendByte(out, 0x3A);
        AppendWordLE(out, a.EvaluateWord(a.Operand2));
        a.InstructionLength = 3;
        return;
    case oc::Value: return LoadImmediate8(a, oc::RegA);
    default:
        if (IsRegister8(c2)) {
            AppendByte(out, 0x78 + c2);
            a.InstructionLength = 1;
            return;
        }
        return Reject(a, BadSource, a.Operand2, 1);
    }
}

// LD BC/DE/HL/SP,nn   00 pp0 001 nn
// LD HL,(nn)          2A nn        LD rr,(nn)  ED 01 pp1 011 nn
// LD SP,HL/IX/IY      F9 (DD/FD prefixed for IX, IY)
void LoadPair(Assembler& a, int c1, int c2) {
    std::string& out = a.ObjectText;
    const int p = PairField(c1);
    if (c2 == oc::Value) {
        AppendByte(out, 0x01 + 16 * p);
        AppendWordLE(out, a.EvaluateWord(a.Operand2));
        a.InstructionLength = 3;
        return;
    }
    if (c2 == oc::IndirectValue) {
        if (c1 == oc::HL) {
            AppendByte(out, 0x2A);
            a.InstructionLength = 3;
        } else {
            AppendBytes(out, PrefixED, 0x4B + 16 * p);
            a.InstructionLength = 4;
        }
        AppendWordLE(out, a.EvaluateWord(a.Operand2));
        return;
    }
    if (c1 != oc::SP) return Reject(a, BadOperand, a.Operand1, 0);
    if (c2 == oc::HL) {
        AppendByte(out, 0xF9);
        a.InstructionLength = 1;
    } else if (c2 == oc::IX || c2 == oc::IY) {
        AppendBytes(out, IndexPrefix(c2), 0xF9);
        a.InstructionLength = 2;
    } else {
        Reject(a, "### Bad source Operand - ", a.Operand2, 0);
    }
}

// LD IX/IY,nn and LD IX/IY,(nn): LD HL,... behind the prefix.
void LoadIndexRegister(Assembler& a, int c1, int c2) {
    if (c2 != oc::Value && c2 != oc::IndirectValue) return Reject(a, BadOperand, a.Operand1, 1);
    AppendBytes(a.ObjectText, IndexPrefix(c1), c2 == oc::Value ? 0x21 : 0x2A);
    AppendWordLE(a.ObjectText, a.EvaluateWord(a.Operand2));
    a.InstructionLength = 4;
}

// LD (IX+d),r   DD 01 110 rrr d    (r not (HL))
// LD (IX+d),n   DD 36 d n          (n by EvaluateByte: no quoted character)
void StoreIndexed(Assembler& a, int c1, int c2) {
    std::string& out = a.ObjectText;
    if (IsRegister8(c2) && c2 != oc::IndirectHL) {
        AppendBytes(out, IndexPrefix(c1), 0x70 + c2);
        out.append(a.IndexDisplacement(a.Operand1));
        a.InstructionLength = 3;
    } else if (c2 == oc::Value) {
        AppendBytes(out, IndexPrefix(c1), 0x36);
        out.append(a.IndexDisplacement(a.Operand1));
        AppendByte(out, a.EvaluateByte(a.Operand2));
        a.InstructionLength = 4;
    } else {
        Reject(a, BadSource, a.Operand2, 0);
    }
}

// LD (nn),A 32; LD (nn),HL 22; LD (nn),rr ED 01 pp0 011; LD (nn),IX/IY DD/FD 22.
void StoreDirect(Assembler& a, int c2) {
    std::string& out = a.ObjectText;
    if (c2 == oc::RegA) {
        AppendByte(out, 0x32);
        a.InstructionLength = 3;
    } else if (c2 == oc::HL) {
        AppendByte(out, 0x22);
        a.InstructionLength = 3;
    } else if (IsPair(c2)) {
        AppendBytes(out, PrefixED, 0x43 + 16 * PairField(c2));
        a.InstructionLength = 4;
    } else if (c2 == oc::IX || c2 == oc::IY) {
        AppendBytes(out, IndexPrefix(c2), 0x22);
        a.InstructionLength = 4;
    } else {
        return Reject(a, BadSource, a.Operand2, 0);
    }
    AppendWordLE(out, a.EvaluateWord(a.Operand1));
}

// Single-code forms: LD I,A ED47; LD R,A ED4F; LD (BC),A 02; LD (DE),A 12.
void LoadFixed(Assembler& a, int c2, int wanted, int prefix, int opcode) {
    if (c2 != wanted) return Reject(a, BadSource, a.Operand2, 0);
    if (prefix) {
        AppendBytes(a.ObjectText, prefix, opcode);
        a.InstructionLength = 2;
    } else {
        AppendByte(a.ObjectText, opcode);
        a.InstructionLength = 1;
    }
}

void EncodeLd(Assembler& a, int c1, int c2) {
    switch (c1) {
    case oc::RegA: return LoadA(a, c2);
    case oc::RegI: return LoadFixed(a, c2, oc::RegA, PrefixED, 0x47);
    case oc::RegR: return LoadFixed(a, c2, oc::RegA, PrefixED, 0x4F);
    case oc::BC:
    case oc::DE:
    case oc::HL:
    case oc::SP: return LoadPair(a, c1, c2);
    case oc::IX:
    case oc::IY: return LoadIndexRegister(a, c1, c2);
    case oc::IndirectBC: return LoadFixed(a, c2, oc::RegA, 0, 0x02);
    case oc::IndirectDE: return LoadFixed(a, c2, oc::RegA, 0, 0x12);
    case oc::IndexedIX:
    case oc::IndexedIY: return StoreIndexed(a, c1, c2);
    case oc::IndirectValue: return StoreDirect(a, c2);
    default:
        if (IsRegister8(c1)) return LoadRegister(a, c1, c2);
        return Reject(a, BadDestination, a.Operand1, 0);
    }
}

// EX AF,AF' 08; EX (SP),HL E3 (DD/FD prefixed for IX, IY); EX DE,HL EB.
void EncodeEx(Assembler& a, int c1, int c2) {
    std::string& out = a.ObjectText;
    a.InstructionLength = 1;
    switch (c1) {
    case oc::AF:
        if (c2 != oc::AFAlt) return Reject(a, BadSource, a.Operand2, 1);
        return AppendByte(out, 0x08);
    case oc::IndirectSP:
        if (c2 == oc::HL) return AppendByte(out, 0xE3);
        if (c2 != oc::IX && c2 != oc::IY) return Reject(a, BadSource, a.Operand2, 1);
        AppendBytes(out, IndexPrefix(c2), 0xE3);
        a.InstructionLength = 2;
        return;
    case oc::DE:
        if (c2 != oc::HL) return Reject(a, "### Bad Source Operand -", a.Operand2, 1);
        return AppendByte(out, 0xEB);
    default: return Reject(a, BadDestination, a.Operand1, 1);
    }
}

// PUSH 11 pp0 101, POP 11 pp0 001, with AF in the SP slot; IX/IY as HL behind the prefix.
void EncodeStack(Assembler& a, int c1, int base) {
    int p;
    if (c1 == oc::BC || c1 == oc::DE || c1 == oc::HL) {
        p = PairField(c1);
    } else if (c1 == oc::AF) {
        p = 3;
    } else if (c1 == oc::IX || c1 == oc::IY) {
        AppendBytes(a.ObjectText, IndexPrefix(c1), base + 0x20);
        a.InstructionLength = 2;
        return;
    } else {
        return Reject(a, BadSource, a.Operand1, 1);
    }
    AppendByte(a.ObjectText, base + 16 * p);
    a.InstructionLength = 1;
}

}  // namespace

void Assembler::EncodeLoadFamily(int c1, int c2) {
    const std::string_view m = MnemonicField;
    if (m == "LD")
        EncodeLd(*this, c1, c2);
    else if (m == "EX")
        EncodeEx(*this, c1, c2);
    else if (m == "PUSH")
        EncodeStack(*this, c1, 0xC5);
    else if (m == "POP")
        EncodeStack(*this, c1, 0xC1);
}

}  // namespace tolvar
