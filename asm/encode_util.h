#pragma once
// What the three instruction-family encoders share: the line they encode,
// as one object, with its operands classified, and the way bytes and
// rejections leave it.
//
// Z80 opcode fields (octal view of the byte):  xx yyy zzz
//   r   (Reg8, in y or z):       B=0 C=1 D=2 E=3 H=4 L=5 (HL)=6 A=7
//   p   (RegPair, bits 5-4):     BC=0 DE=1 HL=2 SP=3   (AF=3 for PUSH/POP)
//   cc  (Condition, in y):       NZ=0 Z=1 NC=2 C=3 PO=4 PE=5 P=6 M=7
//   alu (AluOp, in y):           ADD=0 ADC=1 SUB=2 SBC=3 AND=4 XOR=5 OR=6 CP=7
//   rot (RotateOp, in y):        RLC=0 RRC=1 RL=2 RR=3 SLA=4 SRA=5 SRL=7
// The enums (core/z80_enums.h) hold these field values, so an encoder
// shifts them into place.

#include <cstdint>
#include <optional>
#include <string_view>

#include "asm/assembler.h"

namespace tolvar::encode {

inline constexpr std::uint8_t PrefixCB = 0xCB, PrefixED = 0xED;

constexpr int Field(Reg8 r) { return static_cast<int>(r); }
constexpr int Field(RegPair p) { return static_cast<int>(p); }
constexpr int Field(Condition c) { return static_cast<int>(c); }
constexpr int Field(AluOp op) { return static_cast<int>(op); }
constexpr int Field(RotateOp op) { return static_cast<int>(op); }
constexpr int Prefix(IndexReg x) { return kIndexPrefix[static_cast<unsigned>(x)]; }

// The condition an operand text names (upper case already), if any.
inline std::optional<Condition> ConditionOf(std::string_view text) {
    if (text.size() == 1) {
        switch (text[0]) {
        case 'Z': return Condition::Z;
        case 'C': return Condition::C;
        case 'P': return Condition::P;
        case 'M': return Condition::M;
        default: return std::nullopt;
        }
    }
    if (text.size() != 2) return std::nullopt;
    switch ((text[0] << 8) | text[1]) {
    case ('N' << 8) | 'Z': return Condition::NZ;
    case ('N' << 8) | 'C': return Condition::NC;
    case ('P' << 8) | 'O': return Condition::PO;
    case ('P' << 8) | 'E': return Condition::PE;
    default: return std::nullopt;
    }
}

inline constexpr std::string_view BadDestination = "### Bad Destination Operand - ";
inline constexpr std::string_view BadSource = "### Bad Source Operand - ";
inline constexpr std::string_view BadOperand = "### Bad Operand - ";

// One line being encoded: the assembler's state an encoder may touch.
class Line {
public:
    Line(Assembler& a, const Operand& first, const Operand& second)
        : Op1(first), Op2(second), Text1(a.operand1_), Text2(a.operand2_), Text3(a.operand3_), a_(a) {}

    const Operand& Op1;
    const Operand& Op2;
    std::string_view Text1;
    std::string_view Text2;
    std::string_view Text3;  // chip mode only: "B" of SET 3,(IX+2),B

    bool Is(const Operand& o, OperandKind k) const { return o.Kind == k; }
    static bool IsReg8(const Operand& o) { return o.Kind == OperandKind::Register; }
    // B C D E H L A: a register other than (HL)
    static bool IsPlainReg8(const Operand& o) { return IsReg8(o) && o.Reg != Reg8::IndirectHL; }

    void Emit(int b) { a_.code_.push_back(static_cast<std::uint8_t>(b)); }
    void Emit(int b1, int b2) { Emit(b1), Emit(b2); }
    void EmitWordLE(int v) { Emit(v & 0xFF, (v >> 8) & 0xFF); }
    // The d byte of an (IX+d) operand.
    void EmitDisplacement(std::string_view operand) { Emit(a_.Displacement(operand)); }
    // An 8-bit immediate through the DB encoder (so 'X' is allowed). A
    // quoted string of several characters, or none, is not one byte:
    // false, and nothing emitted.
    bool EmitImmediateByte(std::string_view operand) {
        const std::size_t before = a_.code_.size();
        a_.AppendDataBytes(operand);
        if (a_.code_.size() == before + 1) return true;
        a_.code_.resize(before);
        return false;
    }
    void Length(int n) { a_.InstructionLength = n; }
    int Word(std::string_view text) { return a_.EvaluateWord(text); }
    int Byte(std::string_view text) { return a_.EvaluateByte(text); }
    // The location counter: its use makes the line's result depend on the pass.
    std::int32_t Counter() {
        a_.passDependent_ = true;
        return a_.LocationCounter;
    }
    void Message(std::string_view message, std::string_view operand) { a_.LogAsmError(message, operand); }
    // Rejects the line: no code, the given length, message followed by operand.
    void Reject(std::string_view message, std::string_view operand, int length) {
        a_.code_.clear();
        a_.InstructionLength = length;
        a_.LogAsmError(message, operand);
    }

private:
    Assembler& a_;
};

// The family encoders, by mnemonic (assembler.cpp dispatches).
void EncodeLd(Line& l);
void EncodeEx(Line& l);
void EncodePush(Line& l, bool pop);
void EncodeIncDec(Line& l, bool dec);
void EncodeAddFamily(Line& l, AluOp op);  // ADD ADC SBC
void EncodeLogic(Line& l, AluOp op);      // SUB AND XOR OR CP
void EncodeRotate(Line& l, RotateOp op);
void EncodeBit(Line& l, int base);  // BIT 40, RES 80, SET C0
void EncodeJp(Line& l);
void EncodeJr(Line& l);
void EncodeDjnz(Line& l);
void EncodeCall(Line& l);
void EncodeRet(Line& l);
void EncodeRst(Line& l);
void EncodeIm(Line& l);
void EncodeOut(Line& l);
void EncodeIn(Line& l);
// Chip mode's undocumented forms (asm/encode_chip.cpp), tried before the
// others: true when the line was one of them (its code set or rejected).
bool EncodeChipForm(Line& l, std::string_view mnemonic);

}  // namespace tolvar::encode
