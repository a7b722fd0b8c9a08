#pragma once
// The one emulated Z80: registers, the six authoritative flags, R, the stop
// flag and the flat 64 KiB memory. Every subsystem reaches the machine
// through these field names.

#include <array>
#include <cstdint>

namespace tolvar {

// Registers with their start-up values. 8-bit registers are separate fields;
// pairs are formed as high * 256 + low when an instruction needs them.
struct MachineState {
    std::uint8_t A = 0x00, F = 0x00;
    std::uint8_t B = 0x13, C = 0x27;
    std::uint8_t D = 0x31, E = 0x43;
    std::uint8_t H = 0x55, L = 0x66;
    // Alternate set.
    std::uint8_t A_ = 0, F_ = 0, B_ = 0, C_ = 0, D_ = 0, E_ = 0, H_ = 0, L_ = 0;
    std::uint8_t I = 0x13;
    std::uint8_t R = 0x01;  // 7-bit refresh counter, 0-127 after every instruction
    std::uint16_t IX = 0x0000, IY = 0x0000;
    std::uint16_t SP = 0x7FFF;
    std::uint16_t PC = 0x0000;
    // The flags are the booleans; F is composed from them when read as a byte.
    bool FlagS = false, FlagZ = false, FlagH = false, FlagPV = false, FlagN = false, FlagC = false;
    bool StopRequested = false;
    // Z80 chip mode: the instructions run as the NMOS Z80 runs them (signed
    // displacements, the undocumented forms, flag bits 5 and 3 kept in F,
    // an 8-bit R, the interrupt flip-flops and mode, the chip's T-states).
    // Off by default; Reset CPU keeps it. The fields after it are the
    // chip's state that the default mode neither reads nor changes.
    bool Chip = false;
    bool IFF1 = false, IFF2 = false;
    std::uint8_t IM = 0;
    std::uint16_t WZ = 0;  // the internal address register (MEMPTR)
    // Z80 T-states of every instruction executed since start-up or the
    // last reset of the counter (a debugger figure; no instruction reads it).
    std::uint64_t TStates = 0;
};

using Memory = std::array<std::uint8_t, 65536>;

struct Machine {
    MachineState State;
    Memory Mem{};  // all zero at start-up
};

}  // namespace tolvar
