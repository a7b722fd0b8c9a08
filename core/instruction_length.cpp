#include "core/instruction_length.h"

namespace tolvar {

namespace {

// Unprefixed: 1 byte, plus n (2), nn (3), e (2). Prefixes are handled below.
unsigned UnprefixedLength(std::uint8_t op) {
    const unsigned x = op >> 6, z = op & 7;
    if (x == 1 || x == 2) return 1;
    if (x == 0) {
        if (z == 6) return 2;                                     // LD r,n
        if (z == 1) return (op & 0x08) ? 1 : 3;                   // LD rr,nn / ADD HL,rr
        if (z == 2) return (op & 0x20) ? 3 : 1;                   // LD (nn),HL/A... / LD (BC),A...
        if (z == 0) return op >= 0x10 ? 2 : 1;                    // DJNZ, JR / NOP, EX AF,AF'
        return 1;
    }
    switch (z) {
        case 2: case 4: return 3;                                 // JP cc / CALL cc
        case 3: return op == 0xC3 ? 3 : (op == 0xD3 || op == 0xDB) ? 2 : 1;
        case 5: return op == 0xCD ? 3 : 1;
        case 6: return 2;                                         // ALU n
        default: return 1;
    }
}

unsigned IndexLength(std::uint8_t op) {
    switch (op) {
        case 0x21: case 0x22: case 0x2A: case 0x36: case 0xCB: return 4;
        case 0x34: case 0x35:
        case 0x46: case 0x4E: case 0x56: case 0x5E: case 0x66: case 0x6E: case 0x7E:
        case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x77:
        case 0x86: case 0x8E: case 0x96: case 0x9E: case 0xA6: case 0xAE: case 0xB6: case 0xBE: return 3;
        default: return 2;
    }
}

}  // namespace

unsigned InstructionLength(const Memory& mem, std::uint16_t address) {
    const std::uint8_t op = mem[address];
    const std::uint8_t next = mem[static_cast<std::uint16_t>(address + 1)];
    switch (op) {
        case 0xCB: return 2;
        case 0xDD: case 0xFD: return IndexLength(next);
        case 0xED:
            switch (next) {
                case 0x43: case 0x53: case 0x73: case 0x4B: case 0x5B: case 0x7B: return 4;
                default: return 2;
            }
        default: return UnprefixedLength(op);
    }
}

}  // namespace tolvar
