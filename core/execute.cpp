// The instruction stepper and the unprefixed opcodes.
//
// An opcode splits into octal fields:
//
//   x x y y y z z z        p = y >> 1, q = y & 1
//
// x = 1 is LD r[y],r[z] (76, the LD (HL),(HL) slot, is HALT) and x = 2 the
// accumulator operation y on r[z]; both are decoded by field. x = 0 and
// x = 3 are listed by opcode, grouped by family.

#include "core/cpu.h"
#include "core/isa.h"
#include "core/opcode_cases.h"

namespace tolvar {

namespace {
constexpr unsigned FieldY(unsigned op) { return (op >> 3) & 7; }

// T-states: every opcode adds its not-taken figure as it is dispatched
// (core/isa.h); a branch that is taken adds the difference to its taken
// figure. One difference serves each family, so all its conditions must
// agree.
constexpr unsigned TakenExtra(std::uint8_t op) { return isa::TakenExtra(isa::Group::Unprefixed, op); }
constexpr unsigned kDjnzTaken = TakenExtra(0x10);
constexpr unsigned kJrTaken = TakenExtra(0x20);
constexpr unsigned kRetTaken = TakenExtra(0xC0);
constexpr unsigned kCallTaken = TakenExtra(0xC4);
constexpr bool FamilyAgrees(std::uint8_t first, unsigned extra, unsigned count, unsigned stride) {
    for (unsigned k = 0; k < count; ++k)
        if (TakenExtra(static_cast<std::uint8_t>(first + k * stride)) != extra) return false;
    return true;
}
static_assert(FamilyAgrees(0x20, kJrTaken, 4, 8), "JR cc: one taken difference");
static_assert(FamilyAgrees(0xC0, kRetTaken, 8, 8), "RET cc: one taken difference");
static_assert(FamilyAgrees(0xC4, kCallTaken, 8, 8), "CALL cc: one taken difference");
static_assert(FamilyAgrees(0xC2, 0, 8, 8), "JP cc: the same time either way");
}  // namespace

// 40-BF: x = 1 LD r[y],r[z] (76 is HALT), x = 2 ALU[y] r[z].
template <unsigned kOp>
inline void Cpu::RegisterGroup() {
    constexpr unsigned y = (kOp >> 3) & 7, z = kOp & 7;
    if constexpr (kOp == 0x76) {  // HALT: no halted state; PC stays on the HALT.
        s_.StopRequested = true;
        --s_.PC;
    } else if constexpr (kOp < 0x80) {
        SetReg8<y>(Reg8<z>());
    } else {
        AluOp<y>(Reg8<z>());
    }
}

#define TOLVAR_REGISTER_CASE(op) \
    case (op): RegisterGroup<(op)>(); break;
#define TOLVAR_ALU_N_CASE(op) \
    case (op): AluOp<FieldY(op)>(FetchByte()); break;

[[gnu::always_inline]] inline void Cpu::Step() {
    MachineState& s = s_;
    s.StopRequested = false;
    const std::uint8_t op = FetchByte();
    s.TStates += isa::kUnprefixedTStates[op];
    switch (op) {
        case 0x00:  // NOP
            break;

        // LD rr,nn (p: BC DE HL SP)
        case 0x01: SplitPair(FetchWord(), s.B, s.C); break;
        case 0x11: SplitPair(FetchWord(), s.D, s.E); break;
        case 0x21: SplitPair(FetchWord(), s.H, s.L); break;
        case 0x31: s.SP = FetchWord(); break;

        case 0x02: WriteByteAt(s.B, s.C, s.A); break;  // LD (BC),A
        case 0x12: WriteByteAt(s.D, s.E, s.A); break;  // LD (DE),A
        case 0x0A: s.A = ReadByteAt(s.B, s.C); break;  // LD A,(BC)
        case 0x1A: s.A = ReadByteAt(s.D, s.E); break;  // LD A,(DE)
        case 0x22: WriteWord(FetchWord(), HL()); break;             // LD (nn),HL
        case 0x2A: SplitPair(ReadWord(FetchWord()), s.H, s.L); break;  // LD HL,(nn)
        case 0x32: mem_[FetchWord()] = s.A; break;                  // LD (nn),A
        case 0x3A: s.A = mem_[FetchWord()]; break;                  // LD A,(nn)

        // INC rr / DEC rr
        case 0x03: IncrementPair(s.B, s.C); break;
        case 0x13: IncrementPair(s.D, s.E); break;
        case 0x23: IncrementPair(s.H, s.L); break;
        case 0x33: ++s.SP; break;
        case 0x0B: DecrementPair(s.B, s.C); break;
        case 0x1B: DecrementPair(s.D, s.E); break;
        case 0x2B: DecrementPair(s.H, s.L); break;
        case 0x3B: --s.SP; break;

        // INC r / DEC r / LD r,n (r = y; (HL) works on a copy stored back)
        case 0x04: case 0x0C: case 0x14: case 0x1C: case 0x24: case 0x2C: case 0x3C:
            Inc8(s.*kReg8[FieldY(op)]);
            break;
        case 0x05: case 0x0D: case 0x15: case 0x1D: case 0x25: case 0x2D: case 0x3D:
            Dec8(s.*kReg8[FieldY(op)]);
            break;
        case 0x34: {
            std::uint8_t t = mem_[HL()];
            Inc8(t);
            mem_[HL()] = t;
            break;
        }
        case 0x35: {
            std::uint8_t t = mem_[HL()];
            Dec8(t);
            mem_[HL()] = t;
            break;
        }
        case 0x06: case 0x0E: case 0x16: case 0x1E: case 0x26: case 0x2E: case 0x36: case 0x3E:
            SetReg8(FieldY(op), FetchByte());
            break;

        // Rotates of A: S, Z and PV keep their values.
        case 0x07: {  // RLCA
            const unsigned a = s.A;
            s.A = static_cast<std::uint8_t>(a << 1 | a >> 7);
            s.FlagC = (a & 0x80) != 0;
            s.FlagH = s.FlagN = false;
            break;
        }
        case 0x0F: {  // RRCA
            const unsigned a = s.A;
            s.A = static_cast<std::uint8_t>(a >> 1 | a << 7);
            s.FlagC = (a & 0x01) != 0;
            s.FlagH = s.FlagN = false;
            break;
        }
        case 0x17: {  // RLA
            const unsigned a = s.A;
            s.A = static_cast<std::uint8_t>(a << 1 | (s.FlagC ? 1u : 0u));
            s.FlagC = (a & 0x80) != 0;
            s.FlagH = s.FlagN = false;
            break;
        }
        case 0x1F: {  // RRA
            const unsigned a = s.A;
            s.A = static_cast<std::uint8_t>(a >> 1 | (s.FlagC ? 0x80u : 0u));
            s.FlagC = (a & 0x01) != 0;
            s.FlagH = s.FlagN = false;
            break;
        }

        case 0x08: {  // EX AF,AF'
            s.F = PackFlags();
            SwapValues(s.A, s.A_);
            SwapValues(s.F, s.F_);
            UnpackFlags(s.F);
            break;
        }

        // ADD HL,rr
        case 0x09: Add16(s.H, s.L, s.B, s.C); break;
        case 0x19: Add16(s.H, s.L, s.D, s.E); break;
        case 0x29: Add16(s.H, s.L, s.H, s.L); break;
        case 0x39: Add16(s.H, s.L, static_cast<std::uint8_t>(s.SP >> 8), static_cast<std::uint8_t>(s.SP)); break;

        // Relative jumps: e is signed, added to the address of the next instruction.
        case 0x10: {  // DJNZ e
            const auto e = static_cast<std::int8_t>(FetchByte());
            if (--s.B != 0) {
                s.PC = static_cast<std::uint16_t>(s.PC + e);
                s.TStates += kDjnzTaken;
            }
            break;
        }
        case 0x18: {  // JR e
            const auto e = static_cast<std::int8_t>(FetchByte());
            s.PC = static_cast<std::uint16_t>(s.PC + e);
            break;
        }
        case 0x20: case 0x28: case 0x30: case 0x38: {  // JR cc,e (cc = y - 4: NZ Z NC C)
            const auto e = static_cast<std::int8_t>(FetchByte());
            if (Condition(FieldY(op) - 4)) {
                s.PC = static_cast<std::uint16_t>(s.PC + e);
                s.TStates += kJrTaken;
            }
            break;
        }

        case 0x27: DecimalAdjust(); break;  // DAA
        case 0x2F:                          // CPL
            s.A = static_cast<std::uint8_t>(~s.A);
            s.FlagH = s.FlagN = true;
            break;
        case 0x37:  // SCF
            s.FlagC = true;
            s.FlagH = s.FlagN = false;
            break;
        case 0x3F:  // CCF
            s.FlagH = s.FlagC;
            s.FlagC = !s.FlagC;
            s.FlagN = false;
            break;

        // Accumulator operations on n
        TOLVAR_ALU_N_CASE(0xC6) TOLVAR_ALU_N_CASE(0xCE) TOLVAR_ALU_N_CASE(0xD6) TOLVAR_ALU_N_CASE(0xDE)
        TOLVAR_ALU_N_CASE(0xE6) TOLVAR_ALU_N_CASE(0xEE) TOLVAR_ALU_N_CASE(0xF6) TOLVAR_ALU_N_CASE(0xFE)

        // RET cc / RET
        case 0xC0: case 0xC8: case 0xD0: case 0xD8: case 0xE0: case 0xE8: case 0xF0: case 0xF8:
            if (Condition(FieldY(op))) {
                s.PC = PopWord();
                s.TStates += kRetTaken;
            }
            break;
        case 0xC9: s.PC = PopWord(); break;

        // POP / PUSH (p: BC DE HL AF)
        case 0xC1: SplitPair(PopWord(), s.B, s.C); break;
        case 0xD1: SplitPair(PopWord(), s.D, s.E); break;
        case 0xE1: SplitPair(PopWord(), s.H, s.L); break;
        case 0xF1:  // the F byte keeps bits 5 and 3 clear, like the flags
            SplitPair(PopWord(), s.A, s.F);
            UnpackFlags(s.F);
            s.F = PackFlags();
            break;
        case 0xC5: PushWord(Pair(s.B, s.C)); break;
        case 0xD5: PushWord(Pair(s.D, s.E)); break;
        case 0xE5: PushWord(HL()); break;
        case 0xF5:
            s.F = PackFlags();
            PushWord(Pair(s.A, s.F));
            break;

        // JP cc,nn / JP nn: the operand is always fetched.
        case 0xC2: case 0xCA: case 0xD2: case 0xDA: case 0xE2: case 0xEA: case 0xF2: case 0xFA: {
            const std::uint16_t nn = FetchWord();
            if (Condition(FieldY(op))) s.PC = nn;
            break;
        }
        case 0xC3: s.PC = FetchWord(); break;

        // CALL cc,nn / CALL nn / RST p: the pushed address is the return address.
        case 0xC4: case 0xCC: case 0xD4: case 0xDC: case 0xE4: case 0xEC: case 0xF4: case 0xFC: {
            const std::uint16_t nn = FetchWord();
            if (Condition(FieldY(op))) {
                PushWord(s.PC);
                s.PC = nn;
                s.TStates += kCallTaken;
            }
            break;
        }
        case 0xCD: {
            const std::uint16_t nn = FetchWord();
            PushWord(s.PC);
            s.PC = nn;
            break;
        }
        case 0xC7: case 0xCF: case 0xD7: case 0xDF: case 0xE7: case 0xEF: case 0xF7: case 0xFF:
            PushWord(s.PC);
            s.PC = static_cast<std::uint16_t>(op & 0x38);
            break;

        // No ports: IN keeps A, OUT writes nowhere; only the port byte is consumed.
        case 0xD3: case 0xDB:
            ++s.PC;
            break;

        case 0xD9:  // EXX
            SwapValues(s.B, s.B_);
            SwapValues(s.C, s.C_);
            SwapValues(s.D, s.D_);
            SwapValues(s.E, s.E_);
            SwapValues(s.H, s.H_);
            SwapValues(s.L, s.L_);
            break;
        case 0xE3:  // EX (SP),HL
            SwapValues(s.L, mem_[s.SP]);
            SwapValues(s.H, mem_[static_cast<std::uint16_t>(s.SP + 1)]);
            break;
        case 0xE9: s.PC = HL(); break;  // JP (HL)
        case 0xEB:                      // EX DE,HL
            SwapValues(s.D, s.H);
            SwapValues(s.E, s.L);
            break;
        case 0xF9: s.SP = HL(); break;  // LD SP,HL

        case 0xF3: case 0xFB:  // DI, EI: no interrupts
            break;

        case 0xCB: ExecuteCB(); break;
        case 0xDD: ExecuteIndex(IndexReg::IX); break;
        case 0xED: ExecuteED(); break;
        case 0xFD: ExecuteIndex(IndexReg::IY); break;

        TOLVAR_CASES64(TOLVAR_REGISTER_CASE, 0x40)
        TOLVAR_CASES64(TOLVAR_REGISTER_CASE, 0x80)
    }
    s.R = static_cast<std::uint8_t>((s.R + 1) & 0x7F);
}

void Cpu::ExecuteInstruction() { Step(); }

std::uint64_t Cpu::Run(std::uint64_t limit) {
    std::uint64_t executed = 0;
    while (executed < limit) {
        Step();
        ++executed;
        if (s_.StopRequested) break;
    }
    return executed;
}

void ExecuteInstruction(Machine& machine) { Cpu(machine).ExecuteInstruction(); }

}  // namespace tolvar
