#pragma once
// The F byte and the flag tables.
//
// The six booleans of MachineState are the authoritative flags; F is only
// composed from them when an instruction or a view reads it as a byte:
//
//   bit   7   6   5   4   3   2   1   0
//         S   Z   0   H   0   PV  N   C
//
// Bits 5 and 3 are always 0 (they are not emulated).

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/machine.h"

namespace tolvar {

inline constexpr std::uint8_t kFlagS = 0x80;
inline constexpr std::uint8_t kFlagZ = 0x40;
inline constexpr std::uint8_t kFlagH = 0x10;
inline constexpr std::uint8_t kFlagPV = 0x04;
inline constexpr std::uint8_t kFlagN = 0x02;
inline constexpr std::uint8_t kFlagC = 0x01;

// True when the byte has an even number of one bits (0 counts as even).
constexpr bool Parity(unsigned value) {
    unsigned v = value & 0xFF;
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return (v & 1) == 0;
}

// S, Z and PV(parity) of every byte, in the F layout above.
constexpr std::array<std::uint8_t, 256> MakeSzpTable() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned f = v & kFlagS;
        if (v == 0) f |= kFlagZ;
        if (Parity(v)) f |= kFlagPV;
        table[v] = static_cast<std::uint8_t>(f);
    }
    return table;
}
inline constexpr std::array<std::uint8_t, 256> kSzpFlags = MakeSzpTable();

inline std::uint8_t PackFlags(const MachineState& s) {
    return static_cast<std::uint8_t>((s.FlagS ? kFlagS : 0) | (s.FlagZ ? kFlagZ : 0) | (s.FlagH ? kFlagH : 0) |
                                     (s.FlagPV ? kFlagPV : 0) | (s.FlagN ? kFlagN : 0) | (s.FlagC ? kFlagC : 0));
}

// F as a byte: in chip mode with the bits 5 and 3 that the chip left in
// the F field, otherwise PackFlags.
inline std::uint8_t FlagByte(const MachineState& s) {
    return static_cast<std::uint8_t>(PackFlags(s) | (s.Chip ? s.F & 0x28 : 0));
}

inline void UnpackFlags(MachineState& s, std::uint8_t f) {
    s.FlagS = (f & kFlagS) != 0;
    s.FlagZ = (f & kFlagZ) != 0;
    s.FlagH = (f & kFlagH) != 0;
    s.FlagPV = (f & kFlagPV) != 0;
    s.FlagN = (f & kFlagN) != 0;
    s.FlagC = (f & kFlagC) != 0;
}

// UnpackFlags in two stores: the six booleans are consecutive fields, and
// this table holds, for every F byte, their six 0/1 bytes in field order.
static_assert(offsetof(MachineState, FlagZ) == offsetof(MachineState, FlagS) + 1 &&
              offsetof(MachineState, FlagH) == offsetof(MachineState, FlagS) + 2 &&
              offsetof(MachineState, FlagPV) == offsetof(MachineState, FlagS) + 3 &&
              offsetof(MachineState, FlagN) == offsetof(MachineState, FlagS) + 4 &&
              offsetof(MachineState, FlagC) == offsetof(MachineState, FlagS) + 5 && sizeof(bool) == 1);
constexpr std::array<std::uint64_t, 256> MakeUnpackedFlags() {
    std::array<std::uint64_t, 256> table{};
    constexpr std::uint8_t kOrder[6] = {kFlagS, kFlagZ, kFlagH, kFlagPV, kFlagN, kFlagC};
    for (unsigned f = 0; f < 256; ++f)
        for (unsigned k = 0; k < 6; ++k)
            if (f & kOrder[k]) table[f] |= std::uint64_t{1} << (8 * k);
    return table;
}
inline constexpr std::array<std::uint64_t, 256> kUnpackedFlags = MakeUnpackedFlags();

inline void UnpackFlagsFast(MachineState& s, unsigned f) {
    static_assert(std::endian::native == std::endian::little);
    std::memcpy(&s.FlagS, &kUnpackedFlags[f & 0xFF], 6);
}

}  // namespace tolvar
