#pragma once
// The arithmetic and logic of the Z80 with its flag rules, inline for the
// executors. Included by core/cpu.h; do not include directly.
//
// Notation: a is A before the operation, v the operand, c the carry before
// it (0/1), r the result before wrapping. A flag a routine does not set keeps
// its value.

#include <array>
#include <cstdint>

#include "core/cpu.h"

namespace tolvar {

// --- Decimal adjust -------------------------------------------------------
// The DAA rows: A splits into hi (bits 7-4) and lo (bits 3-0); the row that
// matches N, C, hi, H and lo gives the correction added to A and the new C.
// When no row matches, nothing is added and C keeps its value.
struct DaaRow {
    bool n, c;
    unsigned hiFrom, hiTo;
    bool h;
    unsigned loFrom, loTo;
    std::uint8_t correction;
    bool carryAfter;
};
inline constexpr DaaRow kDaaRows[] = {
    // N      C      hi        H      lo          add   C after
    {false, false, 0x0, 0x9, false, 0x0, 0x9, 0x00, false},
    {false, false, 0x0, 0x8, false, 0xA, 0xF, 0x06, false},
    {false, false, 0x0, 0x9, true,  0x0, 0x3, 0x06, false},
    {false, false, 0xA, 0xF, false, 0x0, 0x9, 0x60, true},
    {false, false, 0x9, 0xF, false, 0xA, 0xF, 0x66, true},
    {false, false, 0xA, 0xF, true,  0x0, 0x3, 0x66, true},
    {false, true,  0x0, 0x2, false, 0x0, 0x9, 0x60, true},
    {false, true,  0x0, 0x2, false, 0xA, 0xF, 0x66, true},
    {false, true,  0x0, 0x3, true,  0x0, 0x3, 0x66, true},
    {true,  false, 0x0, 0x9, false, 0x0, 0x9, 0x00, false},
    {true,  false, 0x0, 0x8, true,  0x6, 0xF, 0xFA, false},
    {true,  true,  0x7, 0xF, false, 0x0, 0x9, 0xA0, true},
    {true,  true,  0x6, 0xF, true,  0x6, 0xF, 0x9A, true},
};

// The rows unrolled over every A, N, C and H. Index: N<<10 | C<<9 | H<<8 | A.
// Entry: correction in bits 7-0; bit 8 set when a row matched, bit 9 the
// carry that row gives.
constexpr std::array<std::uint16_t, 2048> MakeDaaTable() {
    std::array<std::uint16_t, 2048> table{};
    for (unsigned index = 0; index < 2048; ++index) {
        const unsigned a = index & 0xFF, hi = a >> 4, lo = a & 0xF;
        const bool h = (index >> 8) & 1, c = (index >> 9) & 1, n = (index >> 10) & 1;
        for (const DaaRow& row : kDaaRows) {
            if (row.n == n && row.c == c && row.h == h && hi >= row.hiFrom && hi <= row.hiTo && lo >= row.loFrom &&
                lo <= row.loTo) {
                table[index] = static_cast<std::uint16_t>(row.correction | 0x100 | (row.carryAfter ? 0x200 : 0));
                break;
            }
        }
    }
    return table;
}
inline constexpr std::array<std::uint16_t, 2048> kDaaTable = MakeDaaTable();

// --- 8-bit increment and decrement ----------------------------------------
inline std::uint8_t Cpu::Inc8(std::uint8_t& x) {
    const std::uint8_t x0 = x;
    x = static_cast<std::uint8_t>(x0 + 1);
    SetSZ(x);
    s_.FlagH = (x0 & 0x0F) == 0x0F;  // carry out of bit 3
    s_.FlagPV = x0 == 0x7F;
    s_.FlagN = false;
    return x;
}

inline std::uint8_t Cpu::Dec8(std::uint8_t& x) {
    const std::uint8_t x0 = x;
    x = static_cast<std::uint8_t>(x0 - 1);
    SetSZ(x);
    s_.FlagH = (x0 & 0x0F) == 0;  // borrow from bit 4
    s_.FlagPV = x0 == 0x80;
    s_.FlagN = true;
    return x;
}

// --- 8-bit accumulator operations -----------------------------------------
inline void Cpu::AddA(std::uint8_t v) {
    const unsigned a = s_.A, r = a + v;
    s_.A = static_cast<std::uint8_t>(r);
    SetSZ(s_.A);
    s_.FlagH = (a & 0x0F) + (v & 0x0F) > 0x0F;
    s_.FlagPV = ((a ^ v ^ 0x80) & (a ^ r) & 0x80) != 0;  // same signs in, other sign out
    s_.FlagN = false;
    s_.FlagC = r > 0xFF;
}

inline void Cpu::AdcA(std::uint8_t v) {
    const unsigned a = s_.A, c = s_.FlagC ? 1 : 0, r = a + v + c;
    s_.A = static_cast<std::uint8_t>(r);
    SetSZ(s_.A);
    s_.FlagH = (a & 0x0F) + (v & 0x0F) + c > 0x0F;
    s_.FlagPV = ((a ^ v ^ 0x80) & (a ^ r) & 0x80) != 0;
    s_.FlagN = false;
    s_.FlagC = r > 0xFF;
}

inline void Cpu::SubA(std::uint8_t v) {
    const unsigned a = s_.A, r = a - v;
    s_.A = static_cast<std::uint8_t>(r);
    SetSZ(s_.A);
    s_.FlagH = (a & 0x0F) < (v & 0x0F);
    s_.FlagPV = ((a ^ v) & (a ^ r) & 0x80) != 0;  // different signs in, sign of a lost
    s_.FlagN = true;
    s_.FlagC = a < v;
}

inline void Cpu::SbcA(std::uint8_t v) {
    const unsigned a = s_.A, c = s_.FlagC ? 1 : 0, r = a - v - c;
    s_.A = static_cast<std::uint8_t>(r);
    SetSZ(s_.A);
    s_.FlagH = (a & 0x0F) < (v & 0x0F) + c;
    s_.FlagPV = ((a ^ v) & (a ^ r) & 0x80) != 0;
    s_.FlagN = true;
    s_.FlagC = a < v + c;
}

inline void Cpu::AndA(std::uint8_t v) {
    s_.A &= v;
    SetSZP(s_.A);
    s_.FlagH = true;
    s_.FlagN = false;
    s_.FlagC = false;
}

inline void Cpu::XorA(std::uint8_t v) {
    s_.A ^= v;
    SetSZP(s_.A);
    s_.FlagH = false;
    s_.FlagN = false;
    s_.FlagC = false;
}

inline void Cpu::OrA(std::uint8_t v) {
    s_.A |= v;
    SetSZP(s_.A);
    s_.FlagH = false;
    s_.FlagN = false;
    s_.FlagC = false;
}

inline void Cpu::CpA(std::uint8_t v) {
    const unsigned a = s_.A, r = a - v;
    SetSZ(static_cast<std::uint8_t>(r));
    s_.FlagH = (a & 0x0F) < (v & 0x0F);
    s_.FlagPV = ((a ^ v) & (a ^ r) & 0x80) != 0;
    s_.FlagN = true;
    s_.FlagC = a < v;
}

// --- 16-bit arithmetic ------------------------------------------------------
inline void Cpu::Add16(std::uint8_t& destHigh, std::uint8_t& destLow, std::uint8_t srcHigh, std::uint8_t srcLow) {
    const unsigned d = Pair(destHigh, destLow), v = Pair(srcHigh, srcLow), r = d + v;
    s_.FlagH = (d & 0x0FFF) + (v & 0x0FFF) > 0x0FFF;  // carry out of bit 11
    s_.FlagN = false;
    s_.FlagC = r > 0xFFFF;
    SplitPair(r, destHigh, destLow);
}

inline void Cpu::Adc16(std::uint8_t& destHigh, std::uint8_t& destLow, std::uint8_t srcHigh, std::uint8_t srcLow) {
    const unsigned d = Pair(destHigh, destLow), v = Pair(srcHigh, srcLow), c = s_.FlagC ? 1 : 0;
    const unsigned r = d + v + c;
    s_.FlagS = (r & 0x8000) != 0;
    s_.FlagZ = (r & 0xFFFF) == 0;
    s_.FlagH = (d & 0x0FFF) + (v & 0x0FFF) + c > 0x0FFF;
    s_.FlagPV = ((d ^ v ^ 0x8000) & (d ^ r) & 0x8000) != 0;
    s_.FlagN = false;
    s_.FlagC = r > 0xFFFF;
    SplitPair(r, destHigh, destLow);
}

inline void Cpu::SbcHL(std::uint8_t srcHigh, std::uint8_t srcLow) {
    const unsigned d = HL(), v = Pair(srcHigh, srcLow), c = s_.FlagC ? 1 : 0;
    const unsigned r = d - v - c;
    s_.FlagS = (r & 0x8000) != 0;
    s_.FlagZ = (r & 0xFFFF) == 0;
    s_.FlagH = (d & 0x0FFF) < (v & 0x0FFF) + c;  // borrow from bit 12
    s_.FlagPV = ((d ^ v) & (d ^ r) & 0x8000) != 0;
    s_.FlagN = true;
    s_.FlagC = d < v + c;
    SplitPair(r, s_.H, s_.L);
}

inline void Cpu::DecimalAdjust() {
    const unsigned index = (s_.FlagN ? 0x400u : 0u) | (s_.FlagC ? 0x200u : 0u) | (s_.FlagH ? 0x100u : 0u) | s_.A;
    const std::uint16_t entry = kDaaTable[index];
    s_.A = static_cast<std::uint8_t>(s_.A + (entry & 0xFF));
    if (entry & 0x100) s_.FlagC = (entry & 0x200) != 0;
    SetSZP(s_.A);
}

// --- Rotates and shifts of the CB group -------------------------------------
// All seven: S, Z and PV(parity) from the result, H = N = false, C = the bit
// shifted out.
#define TOLVAR_ROTATE_SHIFT(Name, result, carryOut)       \
    inline void Cpu::Name(std::uint8_t& x) {              \
        const unsigned v = x, c = s_.FlagC ? 1u : 0u;     \
        (void)c;                                          \
        x = static_cast<std::uint8_t>(result);            \
        SetSZP(x);                                        \
        s_.FlagH = false;                                 \
        s_.FlagN = false;                                 \
        s_.FlagC = (carryOut) != 0;                       \
    }
TOLVAR_ROTATE_SHIFT(RotateLeftCircular, v << 1 | v >> 7, v & 0x80)
TOLVAR_ROTATE_SHIFT(RotateRightCircular, v >> 1 | v << 7, v & 0x01)
TOLVAR_ROTATE_SHIFT(RotateLeftThroughCarry, v << 1 | c, v & 0x80)
TOLVAR_ROTATE_SHIFT(RotateRightThroughCarry, v >> 1 | c << 7, v & 0x01)
TOLVAR_ROTATE_SHIFT(ShiftLeftArithmetic, v << 1, v & 0x80)
TOLVAR_ROTATE_SHIFT(ShiftRightArithmetic, v >> 1 | (v & 0x80), v & 0x01)
TOLVAR_ROTATE_SHIFT(ShiftRightLogical, v >> 1, v & 0x01)
#undef TOLVAR_ROTATE_SHIFT

inline void Cpu::RotateShift(unsigned y, std::uint8_t& x) {
    switch (y) {
        case 0: RotateLeftCircular(x); break;
        case 1: RotateRightCircular(x); break;
        case 2: RotateLeftThroughCarry(x); break;
        case 3: RotateRightThroughCarry(x); break;
        case 4: ShiftLeftArithmetic(x); break;
        case 5: ShiftRightArithmetic(x); break;
        case 6: break;  // CB 30-37: no instruction here
        default: ShiftRightLogical(x); break;
    }
}

// --- Operand and condition decoding -----------------------------------------
inline constexpr std::uint8_t MachineState::*kReg8[8] = {
    &MachineState::B, &MachineState::C, &MachineState::D, &MachineState::E,
    &MachineState::H, &MachineState::L, nullptr,          &MachineState::A,
};

inline void Cpu::SetReg8(unsigned r, std::uint8_t value) {
    if (r == 6)
        mem_[HL()] = value;
    else
        s_.*kReg8[r] = value;
}

template <unsigned kR>
inline std::uint8_t Cpu::Reg8() const {
    if constexpr (kR == 6)
        return mem_[HL()];
    else
        return s_.*kReg8[kR];
}

template <unsigned kR>
inline void Cpu::SetReg8(std::uint8_t value) {
    if constexpr (kR == 6)
        mem_[HL()] = value;
    else
        s_.*kReg8[kR] = value;
}

template <unsigned kY>
inline void Cpu::AluOp(std::uint8_t v) {
    if constexpr (kY == 0) AddA(v);
    else if constexpr (kY == 1) AdcA(v);
    else if constexpr (kY == 2) SubA(v);
    else if constexpr (kY == 3) SbcA(v);
    else if constexpr (kY == 4) AndA(v);
    else if constexpr (kY == 5) XorA(v);
    else if constexpr (kY == 6) OrA(v);
    else CpA(v);
}

// cc = 2 * flag + wanted value: the flag by cc >> 1, the value by cc & 1.
inline constexpr bool MachineState::*kConditionFlag[4] = {
    &MachineState::FlagZ, &MachineState::FlagC, &MachineState::FlagPV, &MachineState::FlagS,
};

inline bool Cpu::Condition(unsigned cc) const { return s_.*kConditionFlag[(cc >> 1) & 3] == ((cc & 1) != 0); }

}  // namespace tolvar
