#pragma once
// The operand kinds of the Z80 instruction set, shared by the executor, the
// disassembler and the assembler's encoders. Each enum's value is the bit
// field the opcode carries, so a decoder casts the field and an encoder
// shifts the value into place:
//
//   7 6 5 4 3 2 1 0
//   x x y y y z z z      p = y >> 1 (bits 5-4), q = y & 1 (bit 3)
//
//   Reg8       r by y (destination) or z (source)   B C D E H L (HL) A
//   RegPair    rp by p (loads, INC/DEC, ADD HL)      BC DE HL SP
//   RegPairAF  rp2 by p (PUSH, POP)                  BC DE HL AF
//   Condition  cc by y (RET/JP/CALL), y - 4 (JR)     NZ Z NC C PO PE P M
//   AluOp      alu by y                              ADD ADC SUB SBC AND XOR OR CP
//   RotateOp   rot by y (CB 00-3F)                   RLC RRC RL RR SLA SRA SLL SRL
//   IndexReg   the prefix that replaces HL           HL (none) IX (DD) IY (FD)
//
// One name table per enum; the names are the assembler's spelling.

#include <array>
#include <cstdint>
#include <string_view>

namespace tolvar {

enum class Reg8 : std::uint8_t { B = 0, C = 1, D = 2, E = 3, H = 4, L = 5, IndirectHL = 6, A = 7 };
inline constexpr std::array<std::string_view, 8> kReg8Names = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};

enum class RegPair : std::uint8_t { BC = 0, DE = 1, HL = 2, SP = 3 };
inline constexpr std::array<std::string_view, 4> kRegPairNames = {"BC", "DE", "HL", "SP"};

enum class RegPairAF : std::uint8_t { BC = 0, DE = 1, HL = 2, AF = 3 };
inline constexpr std::array<std::string_view, 4> kRegPairAFNames = {"BC", "DE", "HL", "AF"};

enum class Condition : std::uint8_t { NZ = 0, Z = 1, NC = 2, C = 3, PO = 4, PE = 5, P = 6, M = 7 };
inline constexpr std::array<std::string_view, 8> kConditionNames = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};

enum class AluOp : std::uint8_t { Add = 0, Adc = 1, Sub = 2, Sbc = 3, And = 4, Xor = 5, Or = 6, Cp = 7 };
inline constexpr std::array<std::string_view, 8> kAluOpNames = {"ADD", "ADC", "SUB", "SBC", "AND", "XOR", "OR", "CP"};

// Slot 6 is the undocumented SLL: the executor gives it no effect and the
// disassembler prints it as "illop"; the assembler does not accept it.
enum class RotateOp : std::uint8_t { Rlc = 0, Rrc = 1, Rl = 2, Rr = 3, Sla = 4, Sra = 5, Sll = 6, Srl = 7 };
inline constexpr std::array<std::string_view, 8> kRotateOpNames = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SLL", "SRL"};

enum class IndexReg : std::uint8_t { HL = 0, IX = 1, IY = 2 };
inline constexpr std::array<std::string_view, 3> kIndexRegNames = {"HL", "IX", "IY"};
// The prefix byte of an index register (0 for HL, which has none).
inline constexpr std::array<std::uint8_t, 3> kIndexPrefix = {0x00, 0xDD, 0xFD};

// The name of an enum value, from its one table.
constexpr std::string_view Name(Reg8 r) { return kReg8Names[static_cast<unsigned>(r)]; }
constexpr std::string_view Name(RegPair r) { return kRegPairNames[static_cast<unsigned>(r)]; }
constexpr std::string_view Name(RegPairAF r) { return kRegPairAFNames[static_cast<unsigned>(r)]; }
constexpr std::string_view Name(Condition c) { return kConditionNames[static_cast<unsigned>(c)]; }
constexpr std::string_view Name(AluOp op) { return kAluOpNames[static_cast<unsigned>(op)]; }
constexpr std::string_view Name(RotateOp op) { return kRotateOpNames[static_cast<unsigned>(op)]; }
constexpr std::string_view Name(IndexReg x) { return kIndexRegNames[static_cast<unsigned>(x)]; }

}  // namespace tolvar
