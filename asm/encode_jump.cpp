// DJNZ, JR, JP, CALL, RET, RST, IM, IN, OUT.
#include "asm/encode_util.h"

namespace tolvar {

namespace {

using namespace encode;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The e byte of JR and DJNZ, counted from base (the address after the jump).
// An operand starting with "$" is the displacement itself, not an address:
// "$+k" is k AND 7F, "$-k" is (256 - k) AND FF, k the decimal digits after
// the sign; "$" alone is 0. A hex number written $1F00 is an address, as
// everything else is. No range check.
int RelativeDisplacement(Assembler& a, std::int32_t base, std::string_view operand) {
    if (operand.empty() || operand[0] != '$' || (operand.size() > 1 && IsHexDigit(operand[1])))
        return (a.EvaluateWord(operand) - base) & 0xFF;
    const auto sign = operand.find_first_of("+-");
    if (sign == std::string_view::npos) return 0;
    int k = 0;  // only k mod 256 matters
    for (std::size_t i = sign + 1; i < operand.size() && operand[i] >= '0' && operand[i] <= '9'; ++i)
        k = (k * 10 + (operand[i] - '0')) & 0xFF;
    return operand[sign] == '+' ? (k & 0x7F) : ((256 - k) & 0xFF);
}

void EmitRelative(Assembler& a, int opcode, std::string_view target) {
    AppendBytes(a.ObjectText, opcode, RelativeDisplacement(a, a.LocationCounter + 2, target));
    a.InstructionLength = 2;
}

// JR cc,e  00 1cc 000 (NZ Z NC C only); JR e 18.
void EncodeJr(Assembler& a, int c2) {
    const int cc = ConditionField(a.Operand1);
    if (cc >= 0 && cc <= 3) return EmitRelative(a, 0x20 + 8 * cc, a.Operand2);
    if (c2 == oc::Empty) return EmitRelative(a, 0x18, a.Operand1);
    Reject(a, "### Invalid Conditional - ", a.Operand1, 2);
}

// JP cc,nn 11 ccc 010; JP nn C3; JP (HL) E9; JP (IX)/(IY) DD/FD E9.
void EncodeJp(Assembler& a, int c1, int c2) {
    std::string& out = a.ObjectText;
    if (c2 != oc::Empty) {
        const int cc = ConditionField(a.Operand1);
        if (cc < 0) return Reject(a, "### Bad Conditional - ", a.Operand1, 3);
        AppendByte(out, 0xC2 + 8 * cc);
        AppendWordLE(out, a.EvaluateWord(a.Operand2));
        a.InstructionLength = 3;
        return;
    }
    if (c1 == oc::IndirectHL) {
        AppendByte(out, 0xE9);
        a.InstructionLength = 1;
    } else if (IsIndexed(c1)) {  // a displacement written here is ignored
        AppendBytes(out, IndexPrefix(c1), 0xE9);
        a.InstructionLength = 2;
    } else if (c1 == oc::Value) {
        AppendByte(out, 0xC3);
        AppendWordLE(out, a.EvaluateWord(a.Operand1));
        a.InstructionLength = 3;
    } else {
        Reject(a, "### Bad Operand", {}, 0);
    }
}

// CALL cc,nn 11 ccc 100; CALL nn CD.
void EncodeCall(Assembler& a, int c2) {
    std::string& out = a.ObjectText;
    const int cc = ConditionField(a.Operand1);
    if (cc >= 0) {
        AppendByte(out, 0xC4 + 8 * cc);
        AppendWordLE(out, a.EvaluateWord(a.Operand2));
    } else if (c2 != oc::Empty) {
        return Reject(a, "### Bad Conditional - ", a.Operand1, 3);
    } else {
        AppendByte(out, 0xCD);
        AppendWordLE(out, a.EvaluateWord(a.Operand1));
    }
    a.InstructionLength = 3;
}

// RET cc 11 ccc 000; RET C9.
void EncodeRet(Assembler& a, int c1) {
    a.InstructionLength = 1;
    if (c1 == oc::Empty) return AppendByte(a.ObjectText, 0xC9);
    const int cc = ConditionField(a.Operand1);
    if (cc < 0) return Reject(a, "### Bad Conditional - ", a.Operand1, 1);
    AppendByte(a.ObjectText, 0xC0 + 8 * cc);
}

// RST p 11 ttt 111, p = 8t. The operand is matched as text, not evaluated.
void EncodeRst(Assembler& a) {
    struct Restart {
        std::string_view text;
        int t;
    };
    static constexpr Restart restarts[] = {
        {"0", 0},  {"0H", 0},  {"00H", 0}, {"8", 1},  {"08H", 1}, {"16", 2}, {"10H", 2}, {"24", 3},
        {"18H", 3}, {"32", 4}, {"20H", 4}, {"40", 5}, {"28H", 5}, {"48", 6}, {"30H", 6}, {"56", 7},
        {"38H", 7}};
    a.InstructionLength = 1;
    for (const Restart& r : restarts)
        if (a.Operand1 == r.text) return AppendByte(a.ObjectText, 0xC7 + 8 * r.t);
    Reject(a, BadOperand, a.Operand1, 1);
}

// IM 0 ED46; IM 1 ED56; IM 2 ED5E (matched as text).
void EncodeIm(Assembler& a) {
    static constexpr int modes[] = {0x46, 0x56, 0x5E};
    const std::string_view m = a.Operand1;
    a.InstructionLength = 2;
    if (m.size() != 1 || m[0] < '0' || m[0] > '2') return Reject(a, "### Bad Mode Selection - ", m, 2);
    AppendBytes(a.ObjectText, PrefixED, modes[m[0] - '0']);
}

// OUT (n),A D3 n; OUT (C),r ED 01 rrr 001 (r not (HL)).
void EncodeOut(Assembler& a, int c1, int c2) {
    a.InstructionLength = 2;
    if (c1 == oc::IndirectValue) {
        if (c2 != oc::RegA) return Reject(a, BadSource, a.Operand2, 2);
        return AppendBytes(a.ObjectText, 0xD3, a.EvaluateByte(a.Operand1));
    }
    if (c1 != oc::IndirectC) return Reject(a, BadDestination, a.Operand1, 2);
    if (!IsRegister8(c2) || c2 == oc::IndirectHL) return Reject(a, BadSource, a.Operand2, 2);
    AppendBytes(a.ObjectText, PrefixED, 0x41 + 8 * c2);
}

// IN A,(n) DB n; IN r,(C) ED 01 rrr 000 (r = (HL) gives ED70, the flags-only read).
void EncodeIn(Assembler& a, int c1, int c2) {
    a.InstructionLength = 2;
    if (c1 == oc::RegA && c2 == oc::IndirectValue)
        return AppendBytes(a.ObjectText, 0xDB, a.EvaluateByte(a.Operand2));
    if (IsRegister8(c1) && c2 == oc::IndirectC) return AppendBytes(a.ObjectText, PrefixED, 0x40 + 8 * c1);
    Reject(a, BadDestination, a.Operand1, 2);
}

}  // namespace

void Assembler::EncodeJumpFamily(int c1, int c2) {
    const std::string_view m = MnemonicField;
    if (m == "JP")
        EncodeJp(*this, c1, c2);
    else if (m == "JR")
        EncodeJr(*this, c2);
    else if (m == "CALL")
        EncodeCall(*this, c2);
    else if (m == "RET")
        EncodeRet(*this, c1);
    else if (m == "DJNZ")
        EmitRelative(*this, 0x10, Operand1);
    else if (m == "RST")
        EncodeRst(*this);
    else if (m == "IM")
        EncodeIm(*this);
    else if (m == "OUT")
        EncodeOut(*this, c1, c2);
    else if (m == "IN")
        EncodeIn(*this, c1, c2);
}

}  // namespace tolvar
