#pragma once
// Operand names indexed by the opcode's own fields. An opcode byte splits as
//
//   7 6 5 4 3 2 1 0
//   x x y y y z z z      p = y >> 1 (bits 5-4), q = y & 1 (bit 3)
//
// r[] is indexed by y (destination, bits 5-3) or z (source, bits 2-0).

#include <array>
#include <string_view>

namespace tolvar {

// RegisterNames: 8-bit operands by a 3-bit field.
inline constexpr std::array<std::string_view, 8> kRegisterNames = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};

// Register pairs by p: with SP (loads, INC/DEC, ADD/ADC/SBC HL) ...
inline constexpr std::array<std::string_view, 4> kPairNamesSP = {"BC", "DE", "HL", "SP"};
// ... and with AF (PUSH, POP).
inline constexpr std::array<std::string_view, 4> kPairNamesAF = {"BC", "DE", "HL", "AF"};

// Conditions by y (RET cc, JP cc, CALL cc) or y - 4 (JR cc).
inline constexpr std::array<std::string_view, 8> kConditionNames = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};

// Accumulator operations by y, each with its six-character mnemonic field and
// the "A," that ADD, ADC and SBC carry and the others do not.
inline constexpr std::array<std::string_view, 8> kAluPrefixes = {
    "ADD   A,", "ADC   A,", "SUB   ", "SBC   A,", "AND   ", "XOR   ", "OR    ", "CP    "};

// CB rotates and shifts by y. Slot 6 is the undocumented SLL, which this
// disassembler names "illop".
inline constexpr std::array<std::string_view, 8> kRotatePrefixes = {
    "RLC   ", "RRC   ", "RL    ", "RR    ", "SLA   ", "SRA   ", "illop ", "SRL   "};

}  // namespace tolvar
