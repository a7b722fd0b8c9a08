// DJNZ, JR, JP, CALL, RET, RST, IM, IN, OUT.
#include "asm/encode_util.h"

namespace tolvar::encode {

namespace {

using K = OperandKind;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The e byte of JR and DJNZ, counted from the address after the jump.
// An operand starting with "$" is the displacement itself, not an address:
// "$+k" is k AND 7F, "$-k" is (256 - k) AND FF, k the decimal digits after
// the sign; "$" alone is 0. A hex number written $1F00 is an address, as
// everything else is. A target address more than 128 back or 127 ahead
// (counted in 16 bits, so FFF0 is 16 back from 0000) has no displacement.
std::optional<int> RelativeDisplacement(Line& l, std::string_view operand) {
    const std::int32_t base = l.Counter() + 2;
    if (operand.empty() || operand[0] != '$' || (operand.size() > 1 && IsHexDigit(operand[1]))) {
        const int difference = (l.Word(operand) - base) & 0xFFFF;
        if (difference >= 0x80 && difference < 0xFF80) return std::nullopt;
        return difference & 0xFF;
    }
    const auto sign = operand.find_first_of("+-");
    if (sign == std::string_view::npos) return 0;
    int k = 0;  // only k mod 256 matters
    for (std::size_t i = sign + 1; i < operand.size() && operand[i] >= '0' && operand[i] <= '9'; ++i)
        k = (k * 10 + (operand[i] - '0')) & 0xFF;
    return operand[sign] == '+' ? (k & 0x7F) : ((256 - k) & 0xFF);
}

// An out-of-range target rejects the line; it keeps its length 2.
void EmitRelative(Line& l, int opcode, std::string_view target) {
    const std::optional<int> e = RelativeDisplacement(l, target);
    if (!e) return l.Reject("### Relative Jump Out of Range - ", target, 2);
    l.Emit(opcode, *e);
    l.Length(2);
}

}  // namespace

void EncodeDjnz(Line& l) { EmitRelative(l, 0x10, l.Text1); }

// JR cc,e  00 1cc 000 (NZ Z NC C only); JR e 18.
void EncodeJr(Line& l) {
    const auto cc = ConditionOf(l.Text1);
    if (cc && Field(*cc) <= Field(Condition::C)) return EmitRelative(l, 0x20 + 8 * Field(*cc), l.Text2);
    if (l.Op2.Kind == K::Empty) return EmitRelative(l, 0x18, l.Text1);
    l.Reject("### Invalid Conditional - ", l.Text1, 2);
}

// JP cc,nn 11 ccc 010; JP nn C3; JP (HL) E9; JP (IX)/(IY) DD/FD E9.
void EncodeJp(Line& l) {
    if (l.Op2.Kind != K::Empty) {
        const auto cc = ConditionOf(l.Text1);
        if (!cc) return l.Reject("### Bad Conditional - ", l.Text1, 3);
        l.Emit(0xC2 + 8 * Field(*cc));
        l.EmitWordLE(l.Word(l.Text2));
        return l.Length(3);
    }
    const Operand& o = l.Op1;
    if (o.Kind == K::Register && o.Reg == Reg8::IndirectHL) {
        l.Emit(0xE9);
        l.Length(1);
    } else if (o.Kind == K::Indexed) {  // a displacement written here is ignored
        l.Emit(Prefix(o.Index), 0xE9);
        l.Length(2);
    } else if (o.Kind == K::Value) {
        l.Emit(0xC3);
        l.EmitWordLE(l.Word(l.Text1));
        l.Length(3);
    } else {
        l.Reject("### Bad Operand", {}, 0);
    }
}

// CALL cc,nn 11 ccc 100; CALL nn CD.
void EncodeCall(Line& l) {
    if (const auto cc = ConditionOf(l.Text1)) {
        l.Emit(0xC4 + 8 * Field(*cc));
        l.EmitWordLE(l.Word(l.Text2));
    } else if (l.Op2.Kind != K::Empty) {
        return l.Reject("### Bad Conditional - ", l.Text1, 3);
    } else {
        l.Emit(0xCD);
        l.EmitWordLE(l.Word(l.Text1));
    }
    l.Length(3);
}

// RET cc 11 ccc 000; RET C9.
void EncodeRet(Line& l) {
    l.Length(1);
    if (l.Op1.Kind == K::Empty) return l.Emit(0xC9);
    const auto cc = ConditionOf(l.Text1);
    if (!cc) return l.Reject("### Bad Conditional - ", l.Text1, 1);
    l.Emit(0xC0 + 8 * Field(*cc));
}

// RST p 11 ttt 111, p = 8t. The operand is matched as text, not evaluated.
void EncodeRst(Line& l) {
    struct Restart {
        std::string_view text;
        int t;
    };
    static constexpr Restart restarts[] = {
        {"0", 0},  {"0H", 0},  {"00H", 0}, {"8", 1},  {"08H", 1}, {"16", 2}, {"10H", 2}, {"24", 3},
        {"18H", 3}, {"32", 4}, {"20H", 4}, {"40", 5}, {"28H", 5}, {"48", 6}, {"30H", 6}, {"56", 7},
        {"38H", 7}};
    l.Length(1);
    for (const Restart& r : restarts)
        if (l.Text1 == r.text) return l.Emit(0xC7 + 8 * r.t);
    l.Reject(BadOperand, l.Text1, 1);
}

// IM 0 ED46; IM 1 ED56; IM 2 ED5E (matched as text).
void EncodeIm(Line& l) {
    static constexpr int modes[] = {0x46, 0x56, 0x5E};
    const std::string_view m = l.Text1;
    l.Length(2);
    if (m.size() != 1 || m[0] < '0' || m[0] > '2') return l.Reject("### Bad Mode Selection - ", m, 2);
    l.Emit(PrefixED, modes[m[0] - '0']);
}

// OUT (n),A D3 n; OUT (C),r ED 01 rrr 001 (r not (HL)).
void EncodeOut(Line& l) {
    const Operand& s = l.Op2;
    l.Length(2);
    if (l.Op1.Kind == K::IndirectValue) {
        if (!(s.Kind == K::Register && s.Reg == Reg8::A)) return l.Reject(BadSource, l.Text2, 2);
        return l.Emit(0xD3, l.Byte(l.Text1));
    }
    if (l.Op1.Kind != K::IndirectC) return l.Reject(BadDestination, l.Text1, 2);
    if (!Line::IsPlainReg8(s)) return l.Reject(BadSource, l.Text2, 2);
    l.Emit(PrefixED, 0x41 + 8 * Field(s.Reg));
}

// IN A,(n) DB n; IN r,(C) ED 01 rrr 000 (r = (HL) gives ED70, the flags-only read).
void EncodeIn(Line& l) {
    const Operand& d = l.Op1;
    l.Length(2);
    if (d.Kind == K::Register && d.Reg == Reg8::A && l.Op2.Kind == K::IndirectValue)
        return l.Emit(0xDB, l.Byte(l.Text2));
    if (Line::IsReg8(d) && l.Op2.Kind == K::IndirectC) return l.Emit(PrefixED, 0x40 + 8 * Field(d.Reg));
    l.Reject(BadDestination, l.Text1, 2);
}

}  // namespace tolvar::encode
