#pragma once
// The registers both cores have, named by core/registers.h, with
// libz80ex's code for each: the benchmarks load and compare them in this
// order. `keep` is the part compared: F without bits 5 and 3, which the
// executor does not emulate.

#include <z80ex.h>

#include "core/registers.h"

namespace tolvar::bench {

struct Z80exRegister {
    Register reg;
    Z80_REG_T theirs;
    unsigned keep;
};

inline constexpr Z80exRegister kZ80exRegisters[] = {
    {Register::AF, regAF, 0xFFD7},     {Register::BC, regBC, 0xFFFF},     {Register::DE, regDE, 0xFFFF},
    {Register::HL, regHL, 0xFFFF},     {Register::AltAF, regAF_, 0xFFD7}, {Register::AltBC, regBC_, 0xFFFF},
    {Register::AltDE, regDE_, 0xFFFF}, {Register::AltHL, regHL_, 0xFFFF}, {Register::IX, regIX, 0xFFFF},
    {Register::IY, regIY, 0xFFFF},     {Register::SP, regSP, 0xFFFF},     {Register::PC, regPC, 0xFFFF},
    {Register::I, regI, 0xFF},
};

// Loads every register above into the libz80ex processor.
inline void SetZ80exRegisters(Z80EX_CONTEXT* z, const MachineState& s) {
    for (const Z80exRegister& r : kZ80exRegisters)
        z80ex_set_reg(z, r.theirs, static_cast<Z80EX_WORD>(RegisterValue(s, r.reg)));
}

}  // namespace tolvar::bench
