#pragma once
// The arithmetic and logic of the Z80 with its flag rules, on values the
// run loop keeps in host registers: the accumulator or an operand as an
// unsigned 0-255, a pair as 0-65535, and the flags as one F byte in the
// layout of core/flags.h (bits 5 and 3 always 0). The loop packs the
// authoritative booleans into that byte when a run starts and unpacks it
// when the run writes its state back; Cpu's named routines (core/cpu.h) do
// the same around a single operation.
//
// Notation: a is A before the operation, v the operand, c the carry before
// it (0/1), r the result before wrapping. A flag a routine does not set keeps
// its value.

#include <array>
#include <cstdint>

#include "core/flags.h"

namespace tolvar::alu {

#define TOLVAR_ALU_INLINE [[gnu::always_inline]] inline

// --- Flag tables (our own rules; bits 5 and 3 are never set) ---------------

// S and Z of a byte.
constexpr std::array<std::uint8_t, 256> MakeSzTable() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>(kSzpFlags[v] & (kFlagS | kFlagZ));
    return table;
}
inline constexpr std::array<std::uint8_t, 256> kSzFlags = MakeSzTable();

// INC r by its result x: S, Z, H (the low nibble wrapped to 0), PV (7F -> 80),
// N = 0. DEC r by its result: S, Z, H (borrow: the low nibble became F), PV
// (80 -> 7F), N = 1. C is the caller's.
constexpr std::array<std::uint8_t, 256> MakeIncDecTable(bool dec) {
    std::array<std::uint8_t, 256> table{};
    for (unsigned x = 0; x < 256; ++x) {
        unsigned f = kSzFlags[x];
        if (dec) {
            if ((x & 0x0F) == 0x0F) f |= kFlagH;
            if (x == 0x7F) f |= kFlagPV;
            f |= kFlagN;
        } else {
            if ((x & 0x0F) == 0) f |= kFlagH;
            if (x == 0x80) f |= kFlagPV;
        }
        table[x] = static_cast<std::uint8_t>(f);
    }
    return table;
}
inline constexpr std::array<std::uint8_t, 256> kIncFlags = MakeIncDecTable(false);
inline constexpr std::array<std::uint8_t, 256> kDecFlags = MakeIncDecTable(true);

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

// The chip's flag bits 5 and 3 (chip mode only: kChip routines copy them
// from the value the Z80 takes them from; the default routines never set
// them).
inline constexpr unsigned kFlagXY = 0x28;
template <bool kChip>
TOLVAR_ALU_INLINE constexpr unsigned Xy(unsigned v) {
    if constexpr (kChip) return v & kFlagXY;
    else return 0;
}

// --- 8-bit increment and decrement ----------------------------------------
template <bool kChip = false>
TOLVAR_ALU_INLINE unsigned Inc8(unsigned x, unsigned& f) {
    x = (x + 1) & 0xFF;
    f = (f & kFlagC) | kIncFlags[x] | Xy<kChip>(x);
    return x;
}
template <bool kChip = false>
TOLVAR_ALU_INLINE unsigned Dec8(unsigned x, unsigned& f) {
    x = (x - 1) & 0xFF;
    f = (f & kFlagC) | kDecFlags[x] | Xy<kChip>(x);
    return x;
}

// --- 8-bit accumulator operations -----------------------------------------
// H is bit 4 of a ^ v ^ r (the carry into, or borrow from, bit 4); C is
// bit 8 of r; overflow is "same signs in, other sign out" for additions and
// "different signs in, sign of a lost" for subtractions.
template <bool kChip = false>
TOLVAR_ALU_INLINE void Add(unsigned& a, unsigned& f, unsigned v, unsigned c = 0) {
    const unsigned r = a + v + c;
    f = kSzFlags[r & 0xFF] | Xy<kChip>(r) | ((a ^ v ^ r) & kFlagH) | (((a ^ v ^ 0x80) & (a ^ r) & 0x80) >> 5) | (r >> 8);
    a = r & 0xFF;
}
TOLVAR_ALU_INLINE unsigned SubFlags(unsigned a, unsigned v, unsigned c, unsigned& r) {
    r = a - v - c;
    return kSzFlags[r & 0xFF] | ((a ^ v ^ r) & kFlagH) | (((a ^ v) & (a ^ r) & 0x80) >> 5) | kFlagN | ((r >> 8) & 1);
}
template <bool kChip = false>
TOLVAR_ALU_INLINE void Sub(unsigned& a, unsigned& f, unsigned v, unsigned c = 0) {
    unsigned r = 0;
    f = SubFlags(a, v, c, r) | Xy<kChip>(r);
    a = r & 0xFF;
}
// CP: the chip takes bits 5 and 3 from the operand, not the difference.
template <bool kChip = false>
TOLVAR_ALU_INLINE void Cp(unsigned a, unsigned& f, unsigned v) {
    unsigned r = 0;
    f = SubFlags(a, v, 0, r) | Xy<kChip>(v);
}
template <bool kChip = false>
TOLVAR_ALU_INLINE void And(unsigned& a, unsigned& f, unsigned v) {
    a &= v;
    f = kSzpFlags[a] | kFlagH | Xy<kChip>(a);
}
template <bool kChip = false>
TOLVAR_ALU_INLINE void Xor(unsigned& a, unsigned& f, unsigned v) {
    a = (a ^ v) & 0xFF;
    f = kSzpFlags[a] | Xy<kChip>(a);
}
template <bool kChip = false>
TOLVAR_ALU_INLINE void Or(unsigned& a, unsigned& f, unsigned v) {
    a = (a | v) & 0xFF;
    f = kSzpFlags[a] | Xy<kChip>(a);
}
// The eight accumulator operations in opcode order (bits 5-3):
// ADD ADC SUB SBC AND XOR OR CP.
template <unsigned kY, bool kChip = false>
TOLVAR_ALU_INLINE void Op(unsigned& a, unsigned& f, unsigned v) {
    if constexpr (kY == 0) Add<kChip>(a, f, v);
    else if constexpr (kY == 1) Add<kChip>(a, f, v, f & kFlagC);
    else if constexpr (kY == 2) Sub<kChip>(a, f, v);
    else if constexpr (kY == 3) Sub<kChip>(a, f, v, f & kFlagC);
    else if constexpr (kY == 4) And<kChip>(a, f, v);
    else if constexpr (kY == 5) Xor<kChip>(a, f, v);
    else if constexpr (kY == 6) Or<kChip>(a, f, v);
    else Cp<kChip>(a, f, v);
}

// --- 16-bit arithmetic ------------------------------------------------------
// ADD: H is the carry out of bit 11, C out of bit 15; S, Z and PV keep.
// The chip's bits 5 and 3 come from the result's high byte.
template <bool kChip = false>
TOLVAR_ALU_INLINE unsigned Add16(unsigned d, unsigned v, unsigned& f) {
    const unsigned r = d + v;
    f = (f & (kFlagS | kFlagZ | kFlagPV)) | (((d ^ v ^ r) >> 8) & kFlagH) | (r >> 16) | Xy<kChip>(r >> 8);
    return r & 0xFFFF;
}
template <bool kChip = false>
TOLVAR_ALU_INLINE unsigned Adc16(unsigned d, unsigned v, unsigned& f) {
    const unsigned r = d + v + (f & kFlagC);
    f = Xy<kChip>(r >> 8) | ((r >> 8) & kFlagS) | ((r & 0xFFFF) == 0 ? kFlagZ : 0) | (((d ^ v ^ r) >> 8) & kFlagH) |
        (((d ^ v ^ 0x8000) & (d ^ r) & 0x8000) >> 13) | (r >> 16);
    return r & 0xFFFF;
}
template <bool kChip = false>
TOLVAR_ALU_INLINE unsigned Sbc16(unsigned d, unsigned v, unsigned& f) {
    const unsigned r = d - v - (f & kFlagC);
    f = Xy<kChip>(r >> 8) | ((r >> 8) & kFlagS) | ((r & 0xFFFF) == 0 ? kFlagZ : 0) | (((d ^ v ^ r) >> 8) & kFlagH) |
        (((d ^ v) & (d ^ r) & 0x8000) >> 13) | kFlagN | ((r >> 16) & 1);
    return r & 0xFFFF;
}

// DAA: the table's correction; C from the row, or kept; S, Z, PV from the
// result; H and N keep their values.
TOLVAR_ALU_INLINE void DecimalAdjust(unsigned& a, unsigned& f) {
    const unsigned index = ((f & (kFlagN | kFlagC)) << 9) | ((f & kFlagH) << 4) | a;
    const unsigned entry = kDaaTable[index];
    a = (a + entry) & 0xFF;
    const unsigned c = (entry & 0x100) ? (entry >> 9) & 1 : f & kFlagC;
    f = (f & (kFlagH | kFlagN)) | kSzpFlags[a] | c;
}

// DAA as the chip does it: the correction from C, H and the digits; H from
// the corrected low digit (as the addition or subtraction of the correction
// gives it), C set by the correction of the high digit, S, Z, 5, 3 and
// parity from the result, N kept.
TOLVAR_ALU_INLINE void ChipDecimalAdjust(unsigned& a, unsigned& f) {
    unsigned correction = 0, carry = f & kFlagC;
    if ((f & kFlagH) || (a & 0x0F) > 9) correction = 0x06;
    if (carry || a > 0x99) {
        correction |= 0x60;
        carry = kFlagC;
    }
    const unsigned r = (f & kFlagN) ? a - correction : a + correction;
    const unsigned h = (a ^ correction ^ r) & kFlagH;
    a = r & 0xFF;
    f = (f & kFlagN) | h | kSzpFlags[a] | Xy<true>(a) | carry;
}

// --- Rotates and shifts of the CB group -------------------------------------
// All seven: S, Z and PV(parity) from the result, H = N = 0, C = the bit
// shifted out. y = 6 (CB 30-37) does nothing.
// With kChip, y = 6 is SLL (shift left, bit 0 set) and bits 5 and 3 come
// from the result.
template <unsigned kY, bool kChip = false>
TOLVAR_ALU_INLINE unsigned RotateShift(unsigned v, unsigned& f) {
    unsigned r = v, out = 0;
    if constexpr (kY == 0) r = v << 1 | v >> 7, out = v >> 7;                        // RLC
    else if constexpr (kY == 1) r = v >> 1 | v << 7, out = v & 1;                    // RRC
    else if constexpr (kY == 2) r = v << 1 | (f & kFlagC), out = v >> 7;             // RL
    else if constexpr (kY == 3) r = v >> 1 | (f & kFlagC) << 7, out = v & 1;         // RR
    else if constexpr (kY == 4) r = v << 1, out = v >> 7;                            // SLA
    else if constexpr (kY == 5) r = v >> 1 | (v & 0x80), out = v & 1;                // SRA
    else if constexpr (kY == 7) r = v >> 1, out = v & 1;                             // SRL
    else if constexpr (kChip) r = v << 1 | 1, out = v >> 7;                          // SLL
    if constexpr (kY == 6 && !kChip) return v;
    r &= 0xFF;
    f = kSzpFlags[r] | out | Xy<kChip>(r);
    return r;
}

// BIT b: Z = the bit is clear, H = 1, N = 0; S, PV and C keep.
TOLVAR_ALU_INLINE void Bit(unsigned v, unsigned mask, unsigned& f) {
    f = (f & (kFlagS | kFlagPV | kFlagC)) | kFlagH | ((v & mask) ? 0 : kFlagZ);
}

// BIT b as the chip does it: Z and PV = the bit is clear, S = bit 7 tested
// and set, H = 1, N = 0, C kept; bits 5 and 3 from `xy` (the operand, or
// the high byte of the internal address register for a memory operand).
TOLVAR_ALU_INLINE void ChipBit(unsigned v, unsigned mask, unsigned xy, unsigned& f) {
    const unsigned bit = v & mask;
    f = (f & kFlagC) | kFlagH | (bit ? (bit & kFlagS) : (kFlagZ | kFlagPV)) | (xy & kFlagXY);
}

// Condition cc: 0 NZ, 1 Z, 2 NC, 3 C, 4 PO, 5 PE, 6 P, 7 M.
template <unsigned kCc>
TOLVAR_ALU_INLINE bool Condition(unsigned f) {
    constexpr unsigned kFlag[4] = {kFlagZ, kFlagC, kFlagPV, kFlagS};
    if constexpr (kCc & 1) return (f & kFlag[kCc >> 1]) != 0;
    else return (f & kFlag[kCc >> 1]) == 0;
}

}  // namespace tolvar::alu
