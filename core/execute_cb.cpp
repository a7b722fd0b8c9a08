// The CB group: rotates and shifts, BIT, RES and SET on r[z].
//
//   CB  x x y y y z z z
//       x = 0: rotate/shift y on r[z]   (y = 6: nothing)
//       x = 1: BIT y,r[z]
//       x = 2: RES y,r[z]
//       x = 3: SET y,r[z]
//
// r[z] = 6 is the byte at HL: read once, stored once.

#include "core/cpu.h"

namespace tolvar {

void Cpu::ExecuteCB() {
    const std::uint8_t op = FetchByte();
    const unsigned y = (op >> 3) & 7, z = op & 7;
    std::uint8_t v = Reg8(z);
    switch (op >> 6) {
        case 0:
            if (y == 6) return;
            RotateShift(y, v);
            break;
        case 1:  // S, PV and C keep their values.
            s_.FlagZ = (v & (1u << y)) == 0;
            s_.FlagH = true;
            s_.FlagN = false;
            return;
        case 2: v = static_cast<std::uint8_t>(v & ~(1u << y)); break;
        default: v = static_cast<std::uint8_t>(v | (1u << y)); break;
    }
    SetReg8(z, v);
}

}  // namespace tolvar
