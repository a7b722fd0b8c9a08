#pragma once
// Pieces the three instruction-family encoders share: register fields,
// prefixes, hex appends straight into ObjectText, and the rejection path.
//
// Z80 opcode fields (octal view of the byte):  xx yyy zzz
//   r   (8-bit register, in y or z):  B=0 C=1 D=2 E=3 H=4 L=5 (HL)=6 A=7
//   p   (register pair, bits 5-4):    BC=0 DE=1 HL=2 SP=3   (AF=3 for PUSH/POP)
//   cc  (condition, in y):            NZ=0 Z=1 NC=2 C=3 PO=4 PE=5 P=6 M=7
//   alu (operation, in y):            ADD=0 ADC=1 SUB=2 SBC=3 AND=4 XOR=5 OR=6 CP=7
// The OperandClass values of B..A and BC..SP are these field values
// (BC..SP offset by 10), so a class turns into a field by arithmetic.

#include <string>
#include <string_view>

#include "asm/assembler.h"

namespace tolvar::encode {

namespace oc = OperandClass;

inline constexpr int PrefixIX = 0xDD, PrefixIY = 0xFD, PrefixCB = 0xCB, PrefixED = 0xED;

// B C D E H L (HL) A
inline bool IsRegister8(int c) { return c >= oc::RegB && c <= oc::RegA; }
// BC DE HL SP
inline bool IsPair(int c) { return c >= oc::BC && c <= oc::SP; }
inline int PairField(int c) { return c - oc::BC; }
// (IX+d) (IY+d)
inline bool IsIndexed(int c) { return c == oc::IndexedIX || c == oc::IndexedIY; }
// DD for IX and (IX+d), FD for IY and (IY+d)
inline int IndexPrefix(int c) { return (c == oc::IX || c == oc::IndexedIX) ? PrefixIX : PrefixIY; }

// cc field of an operand text (upper case already), -1 when it is none.
inline int ConditionField(std::string_view text) {
    if (text.size() == 1) {
        switch (text[0]) {
        case 'Z': return 1;
        case 'C': return 3;
        case 'P': return 6;
        case 'M': return 7;
        default: return -1;
        }
    }
    if (text.size() != 2) return -1;
    switch ((text[0] << 8) | text[1]) {
    case ('N' << 8) | 'Z': return 0;
    case ('N' << 8) | 'C': return 2;
    case ('P' << 8) | 'O': return 4;
    case ('P' << 8) | 'E': return 5;
    default: return -1;
    }
}

inline void AppendByte(std::string& out, int value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out.push_back(digits[(value >> 4) & 0xF]);
    out.push_back(digits[value & 0xF]);
}

inline void AppendBytes(std::string& out, int b1, int b2) {
    AppendByte(out, b1);
    AppendByte(out, b2);
}

// Low byte first.
inline void AppendWordLE(std::string& out, int value) { AppendBytes(out, value & 0xFF, (value >> 8) & 0xFF); }

// Rejects the line: no code, the given length, message followed by operand.
inline void Reject(Assembler& a, std::string_view message, std::string_view operand, int length) {
    a.ObjectText.clear();
    a.InstructionLength = length;
    a.LogAsmError(message, operand);
}

// An 8-bit immediate through EncodeDataBytes (so 'X' is allowed), appended to
// ObjectText. A quoted string of several characters, or none, is not one
// byte: false, and nothing appended.
inline bool AppendImmediateByte(Assembler& a, std::string_view operand) {
    const std::string n = a.EncodeDataBytes(operand);
    if (n.size() != 2) return false;
    a.ObjectText.append(n);
    return true;
}

inline constexpr std::string_view BadDestination = "### Bad Destination Operand - ";
inline constexpr std::string_view BadSource = "### Bad Source Operand - ";
inline constexpr std::string_view BadOperand = "### Bad Operand - ";

}  // namespace tolvar::encode
