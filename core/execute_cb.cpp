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
#include "core/isa.h"
#include "core/opcode_cases.h"

namespace tolvar {

template <unsigned kOp>
inline void Cpu::CbOp() {
    constexpr unsigned x = kOp >> 6, y = (kOp >> 3) & 7, z = kOp & 7;
    constexpr unsigned bit = 1u << y;
    if constexpr (x == 0) {
        if constexpr (y != 6) {
            std::uint8_t v = Reg8<z>();
            RotateShift(y, v);
            SetReg8<z>(v);
        }
    } else if constexpr (x == 1) {  // S, PV and C keep their values.
        s_.FlagZ = (Reg8<z>() & bit) == 0;
        s_.FlagH = true;
        s_.FlagN = false;
    } else if constexpr (x == 2) {
        SetReg8<z>(static_cast<std::uint8_t>(Reg8<z>() & ~bit));
    } else {
        SetReg8<z>(static_cast<std::uint8_t>(Reg8<z>() | bit));
    }
}

#define TOLVAR_CB_CASE(op) \
    case (op): CbOp<(op)>(); break;

void Cpu::ExecuteCB() {
    const std::uint8_t op = FetchByte();
    s_.TStates += isa::kCBTStates[op];
    switch (op) {
        TOLVAR_CASES64(TOLVAR_CB_CASE, 0x00)
        TOLVAR_CASES64(TOLVAR_CB_CASE, 0x40)
        TOLVAR_CASES64(TOLVAR_CB_CASE, 0x80)
        TOLVAR_CASES64(TOLVAR_CB_CASE, 0xC0)
    }
}

}  // namespace tolvar
