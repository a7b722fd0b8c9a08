// The DD (IX) and FD (IY) groups: the HL instructions redone on the index
// register X, with (HL) replaced by (X+d).
//
// d is an UNSIGNED displacement, 0-255: (IX+FF) is the byte 255 above IX,
// not the byte below it as on the Z80. The assembler and the disassembler
// treat it the same way.
//
// Only the opcodes listed below have an index form. Every other byte after
// DD/FD, the half-register forms (IXH, IXL...), a second prefix and the
// HL-only instructions (EX DE,HL...) consume the two bytes and do nothing.

#include "core/cpu.h"
#include "core/isa.h"

namespace tolvar {

#define TOLVAR_INDEX_ALU_CASE(op) \
    case (op): AluOp<((op) >> 3) & 7>(mem_[static_cast<std::uint16_t>(x + FetchByte())]); break;

void Cpu::ExecuteIndex(IndexReg index) {
    std::uint16_t& x = index == IndexReg::IX ? s_.IX : s_.IY;
    const std::uint8_t op = FetchByte();
    s_.TStates += isa::kIndexTStates[op];  // 0 for CB: the DD CB op carries the time
    const unsigned y = (op >> 3) & 7, z = op & 7;
    switch (op) {
        case 0x09: case 0x19: case 0x29: case 0x39: {  // ADD X,BC/DE/X/SP
            std::uint8_t xh = static_cast<std::uint8_t>(x >> 8), xl = static_cast<std::uint8_t>(x);
            const std::uint16_t src = op == 0x09 ? Pair(s_.B, s_.C) : op == 0x19 ? Pair(s_.D, s_.E) : op == 0x29 ? x : s_.SP;
            Add16(xh, xl, static_cast<std::uint8_t>(src >> 8), static_cast<std::uint8_t>(src));
            x = Pair(xh, xl);
            break;
        }
        case 0x21: x = FetchWord(); break;              // LD X,nn
        case 0x22: WriteWord(FetchWord(), x); break;    // LD (nn),X
        case 0x2A: x = ReadWord(FetchWord()); break;    // LD X,(nn)
        case 0x23: ++x; break;                          // INC X
        case 0x2B: --x; break;                          // DEC X
        case 0x34: {                                    // INC (X+d)
            const auto a = static_cast<std::uint16_t>(x + FetchByte());
            std::uint8_t t = mem_[a];
            Inc8(t);
            mem_[a] = t;
            break;
        }
        case 0x35: {  // DEC (X+d)
            const auto a = static_cast<std::uint16_t>(x + FetchByte());
            std::uint8_t t = mem_[a];
            Dec8(t);
            mem_[a] = t;
            break;
        }
        case 0x36: {  // LD (X+d),n: d comes before n
            const auto a = static_cast<std::uint16_t>(x + FetchByte());
            mem_[a] = FetchByte();
            break;
        }
        // LD r[y],(X+d): the real H and L, not the halves of X
        case 0x46: case 0x4E: case 0x56: case 0x5E: case 0x66: case 0x6E: case 0x7E:
            s_.*kReg8[y] = mem_[static_cast<std::uint16_t>(x + FetchByte())];
            break;
        // LD (X+d),r[z]
        case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x77:
            mem_[static_cast<std::uint16_t>(x + FetchByte())] = s_.*kReg8[z];
            break;
        // ALU[y] (X+d)
        TOLVAR_INDEX_ALU_CASE(0x86) TOLVAR_INDEX_ALU_CASE(0x8E) TOLVAR_INDEX_ALU_CASE(0x96)
        TOLVAR_INDEX_ALU_CASE(0x9E) TOLVAR_INDEX_ALU_CASE(0xA6) TOLVAR_INDEX_ALU_CASE(0xAE)
        TOLVAR_INDEX_ALU_CASE(0xB6) TOLVAR_INDEX_ALU_CASE(0xBE)
        case 0xCB: ExecuteIndexCB(index); break;
        case 0xE1: x = PopWord(); break;  // POP X
        case 0xE3: {                      // EX (SP),X
            const std::uint16_t old = x;
            x = ReadWord(s_.SP);
            WriteWord(s_.SP, old);
            break;
        }
        case 0xE5: PushWord(x); break;  // PUSH X
        case 0xE9: s_.PC = x; break;    // JP (X)
        case 0xF9: s_.SP = x; break;    // LD SP,X
        default: break;
    }
}

// DD/FD CB d op: the displacement comes before the final opcode byte.
//
//   op = x x y y y 1 1 0     x = 0: rotate/shift y (y = 6: nothing)
//                            x = 1: BIT y   x = 2: RES y   x = 3: SET y
//
// An op whose bits 2-0 are not 110 does nothing; all four bytes are consumed.
template <unsigned kOp>
inline void Cpu::IndexCbOp(std::uint16_t address) {
    constexpr unsigned x = kOp >> 6, y = (kOp >> 3) & 7;
    constexpr unsigned bit = 1u << y;
    std::uint8_t v = mem_[address];
    if constexpr (x == 0) {
        RotateShift(y, v);
        mem_[address] = v;
    } else if constexpr (x == 1) {
        s_.FlagZ = (v & bit) == 0;
        s_.FlagH = true;
        s_.FlagN = false;
    } else if constexpr (x == 2) {
        mem_[address] = static_cast<std::uint8_t>(v & ~bit);
    } else {
        mem_[address] = static_cast<std::uint8_t>(v | bit);
    }
}

#define TOLVAR_INDEX_CB_CASE(op) \
    case (op): IndexCbOp<(op)>(a); break;
#define TOLVAR_INDEX_CB_CASES8(n)                                                                      \
    TOLVAR_INDEX_CB_CASE((n) + 0x06) TOLVAR_INDEX_CB_CASE((n) + 0x0E) TOLVAR_INDEX_CB_CASE((n) + 0x16) \
    TOLVAR_INDEX_CB_CASE((n) + 0x1E) TOLVAR_INDEX_CB_CASE((n) + 0x26) TOLVAR_INDEX_CB_CASE((n) + 0x2E) \
    TOLVAR_INDEX_CB_CASE((n) + 0x3E)

void Cpu::ExecuteIndexCB(IndexReg index) {
    const std::uint16_t x = index == IndexReg::IX ? s_.IX : s_.IY;
    const auto a = static_cast<std::uint16_t>(x + FetchByte());
    const std::uint8_t op = FetchByte();
    s_.TStates += isa::kIndexCBTStates[op];
    switch (op) {
        TOLVAR_INDEX_CB_CASES8(0x00)  // 36 (y = 6) is no instruction
        TOLVAR_INDEX_CB_CASES8(0x40) TOLVAR_INDEX_CB_CASE(0x76)
        TOLVAR_INDEX_CB_CASES8(0x80) TOLVAR_INDEX_CB_CASE(0xB6)
        TOLVAR_INDEX_CB_CASES8(0xC0) TOLVAR_INDEX_CB_CASE(0xF6)
        default: break;  // bits 2-0 not 110, or 36
    }
}

}  // namespace tolvar
