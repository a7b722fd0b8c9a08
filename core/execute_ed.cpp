// The ED group. Only the bytes listed here do something; every other byte
// after ED (IN/OUT, IM, the block inputs and outputs, the second encodings
// ED 63 / ED 6B of LD (nn),HL / LD HL,(nn), the undefined bytes) consumes
// ED and itself and nothing more. For 63 and 6B that means the two bytes
// that follow run as instructions of their own.

#include "core/cpu.h"
#include "core/isa.h"

namespace tolvar {

namespace {
// Source pair of the 16-bit arithmetic and loads, by p = bits 5-4: BC DE HL SP.
std::uint16_t PairP(const MachineState& s, unsigned p) {
    switch (p) {
        case 0: return Cpu::Pair(s.B, s.C);
        case 1: return Cpu::Pair(s.D, s.E);
        case 2: return Cpu::Pair(s.H, s.L);
        default: return s.SP;
    }
}

// A repeating block instruction adds this for each iteration after which it
// goes on; the last iteration's time is the opcode's own.
constexpr unsigned kRepeatTStates = isa::Describe(isa::Group::ED, 0xB0).TStatesTaken;
static_assert(kRepeatTStates == isa::Describe(isa::Group::ED, 0xB1).TStatesTaken &&
              kRepeatTStates == isa::Describe(isa::Group::ED, 0xB8).TStatesTaken &&
              kRepeatTStates == isa::Describe(isa::Group::ED, 0xB9).TStatesTaken);
}  // namespace

void Cpu::ExecuteED() {
    MachineState& s = s_;
    const std::uint8_t op = FetchByte();
    s.TStates += isa::kEDTStates[op];
    const unsigned p = (op >> 4) & 3;
    switch (op) {
        case 0x42: case 0x52: case 0x62: case 0x72: {  // SBC HL,rr
            const std::uint16_t v = PairP(s, p);
            SbcHL(static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v));
            break;
        }
        case 0x4A: case 0x5A: case 0x6A: case 0x7A: {  // ADC HL,rr
            const std::uint16_t v = PairP(s, p);
            Adc16(s.H, s.L, static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v));
            break;
        }
        case 0x43: case 0x53: case 0x73:  // LD (nn),BC/DE/SP
            WriteWord(FetchWord(), PairP(s, p));
            break;
        case 0x4B: SplitPair(ReadWord(FetchWord()), s.B, s.C); break;  // LD BC,(nn)
        case 0x5B: SplitPair(ReadWord(FetchWord()), s.D, s.E); break;  // LD DE,(nn)
        case 0x7B: s.SP = ReadWord(FetchWord()); break;                // LD SP,(nn)

        case 0x44: {  // NEG
            const std::uint8_t a0 = s.A;
            s.A = static_cast<std::uint8_t>(0u - a0);
            SetSZ(s.A);
            s.FlagH = (a0 & 0x0F) != 0;
            s.FlagPV = a0 == 0x80;
            s.FlagN = true;
            s.FlagC = a0 != 0;
            break;
        }
        case 0x45:  // RETN
        case 0x4D:  // RETI: no interrupt logic to tell apart, so it returns like RETN
            s.PC = PopWord();
            break;

        case 0x47: s.I = s.A; break;  // LD I,A
        case 0x4F: s.R = s.A; break;  // LD R,A (the step's own advance follows)
        case 0x57:                    // LD A,I: PV keeps its value (no IFF2)
            s.A = s.I;
            SetSZ(s.A);
            s.FlagH = s.FlagN = false;
            break;
        case 0x5F:  // LD A,R: R before this instruction's advance
            s.A = s.R;
            SetSZ(s.A);
            s.FlagH = s.FlagN = false;
            break;

        case 0x67: {  // RRD
            const std::uint8_t a0 = s.A, m = mem_[HL()];
            s.A = static_cast<std::uint8_t>((a0 & 0xF0) | (m & 0x0F));
            mem_[HL()] = static_cast<std::uint8_t>((a0 & 0x0F) << 4 | m >> 4);
            SetSZP(s.A);
            s.FlagH = s.FlagN = false;
            break;
        }
        case 0x6F: {  // RLD
            const std::uint8_t a0 = s.A, m = mem_[HL()];
            s.A = static_cast<std::uint8_t>((a0 & 0xF0) | m >> 4);
            mem_[HL()] = static_cast<std::uint8_t>((m & 0x0F) << 4 | (a0 & 0x0F));
            SetSZP(s.A);
            s.FlagH = s.FlagN = false;
            break;
        }

        // Block transfers. One step: (DE) = (HL), BC - 1, DE and HL + dir.
        // The repeating forms finish the whole block inside this instruction;
        // BC = 0 at the start means 65,536 steps.
        case 0xA0: case 0xA8: case 0xB0: case 0xB8: {
            const unsigned dir = (op & 0x08) ? 0xFFFFu : 1u;
            unsigned bc = Pair(s.B, s.C), de = Pair(s.D, s.E), hl = HL();
            std::uint64_t iterations = 0;
            do {
                mem_[static_cast<std::uint16_t>(de)] = mem_[static_cast<std::uint16_t>(hl)];
                bc = (bc - 1) & 0xFFFF;
                de = (de + dir) & 0xFFFF;
                hl = (hl + dir) & 0xFFFF;
                ++iterations;
            } while ((op & 0x10) && bc != 0);
            s.TStates += (iterations - 1) * kRepeatTStates;
            SplitPair(bc, s.B, s.C);
            SplitPair(de, s.D, s.E);
            SplitPair(hl, s.H, s.L);
            s.FlagH = s.FlagN = false;
            s.FlagPV = bc != 0;
            break;
        }

        // Block compares: flags of A - (HL) without C, N = 1, BC - 1, HL + dir,
        // PV = (BC != 0). CPIR/CPDR repeat until BC = 0 or a match.
        case 0xA1: case 0xA9: case 0xB1: case 0xB9: {
            const unsigned dir = (op & 0x08) ? 0xFFFFu : 1u;
            unsigned bc = Pair(s.B, s.C), hl = HL();
            const unsigned a = s.A;
            unsigned v = 0;
            std::uint64_t iterations = 0;
            do {
                v = mem_[static_cast<std::uint16_t>(hl)];
                bc = (bc - 1) & 0xFFFF;
                hl = (hl + dir) & 0xFFFF;
                ++iterations;
            } while ((op & 0x10) && bc != 0 && a != v);
            s.TStates += (iterations - 1) * kRepeatTStates;
            SetSZ(static_cast<std::uint8_t>(a - v));
            s.FlagH = (a & 0x0F) < (v & 0x0F);
            s.FlagN = true;
            s.FlagPV = bc != 0;
            SplitPair(bc, s.B, s.C);
            SplitPair(hl, s.H, s.L);
            break;
        }

        default: break;
    }
}

}  // namespace tolvar
