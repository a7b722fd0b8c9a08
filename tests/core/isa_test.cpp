// The executor against core/isa.h, for every opcode byte of every group:
// what it gives an effect, where it leaves PC, and how many T-states it
// adds. Each opcode runs from a handful of random machines plus two with
// every flag clear and every flag set (so each condition is seen both
// true and false) and B = 1 in one (so DJNZ falls through once).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include <fmt/format.h>

#include "core/cpu.h"
#include "core/flags.h"
#include "core/instruction_length.h"
#include "core/isa.h"
#include "cpu_fixture.h"

namespace tolvar {
namespace {

using isa::Effect;
using isa::Flow;
using isa::Group;
using isa::Shape;

constexpr std::uint16_t kStart = 0x4000;
// Operand bytes after the opcode (DD/FD CB: the displacement, then the op).
constexpr std::uint8_t kOperand[3] = {0x34, 0x12, 0x56};

// The instruction's bytes at `at`: prefixes, opcode, operand bytes (DD/FD
// CB: the prefixes, d, then the opcode). Wraps past FFFF.
void PlaceInstruction(Memory& mem, Group g, std::uint8_t op, std::uint16_t at = kStart) {
    std::uint8_t bytes[6] = {};
    unsigned n = 0;
    for (std::uint8_t p : isa::kGroupPrefixes[static_cast<unsigned>(g)])
        if (p != 0) bytes[n++] = p;
    if (g == Group::DDCB || g == Group::FDCB) {
        bytes[n++] = kOperand[0];
        bytes[n++] = op;
    } else {
        bytes[n++] = op;
        for (std::uint8_t b : kOperand) bytes[n++] = b;
    }
    for (unsigned k = 0; k < n; ++k) mem[static_cast<std::uint16_t>(at + k)] = bytes[k];
}

std::unique_ptr<Machine> TrialMachine(std::mt19937& rng, int trial) {
    // Random memory, made once: the registers differ from trial to trial.
    static const std::unique_ptr<Memory> noise = [&rng] {
        auto mem = std::make_unique<Memory>();
        for (std::uint8_t& b : *mem) b = static_cast<std::uint8_t>(rng());
        return mem;
    }();
    auto m = test::NewMachine();
    m->Mem = *noise;
    MachineState& s = m->State;
    std::uint8_t* regs[] = {&s.A, &s.B, &s.C, &s.D, &s.E, &s.H, &s.L, &s.A_, &s.F_,
                            &s.B_, &s.C_, &s.D_, &s.E_, &s.H_, &s.L_, &s.I, &s.R};
    for (std::uint8_t* r : regs) *r = static_cast<std::uint8_t>(rng());
    s.R &= 0x7F;
    s.IX = static_cast<std::uint16_t>(rng());
    s.IY = static_cast<std::uint16_t>(rng());
    s.SP = static_cast<std::uint16_t>(0x8000 + (rng() & 0x3FFF));  // clear of the code
    UnpackFlags(s, static_cast<std::uint8_t>(trial == 0 ? 0x00 : trial == 1 ? 0xFF : rng()));
    s.F = PackFlags(s);
    if (trial == 1) s.B = 1;
    s.PC = kStart;
    s.TStates = 1000;
    return m;
}

// Where a jump, call, return or restart goes when it is taken.
std::uint16_t Target(const isa::Instruction& in, Group g, std::uint8_t op, const Machine& before) {
    const MachineState& s = before.State;
    switch (in.FlowKind) {
    case Flow::Return: return static_cast<std::uint16_t>(before.Mem[s.SP] | before.Mem[static_cast<std::uint16_t>(s.SP + 1)] << 8);
    case Flow::Restart: return static_cast<std::uint16_t>(op & 0x38);
    case Flow::RelativeJump:
    case Flow::Djnz: return static_cast<std::uint16_t>(kStart + in.Length + static_cast<std::int8_t>(kOperand[0]));
    default: break;
    }
    if (in.Operand == Shape::Address) return 0x1234;
    if (g == Group::DD) return s.IX;
    if (g == Group::FD) return s.IY;
    return Cpu::Pair(s.H, s.L);
}

bool SameExceptPcAndR(const Machine& a, const Machine& b) {
    MachineState sa = a.State, sb = b.State;
    sa.PC = sb.PC = 0;
    sa.R = sb.R = 0;
    return test::DescribeState(sa) == test::DescribeState(sb) && sa.F == sb.F && a.Mem == b.Mem;
}

TEST(InstructionDescription, ExecutorAgreesForEveryOpcodeOfEveryGroup) {
    std::mt19937 rng(20261215);
    constexpr int kTrials = 8;
    for (unsigned gi = 0; gi < isa::kGroupCount; ++gi) {
        const auto g = static_cast<Group>(gi);
        for (unsigned opi = 0; opi < 256; ++opi) {
            const auto op = static_cast<std::uint8_t>(opi);
            const isa::Instruction& in = isa::Describe(g, op);
            if (in.Operand == Shape::Prefix) continue;  // described by the group it leads to
            SCOPED_TRACE(fmt::format("{} {:02X} \"{}\"", isa::kGroupNames[gi], opi, in.Form()));
            const std::uint16_t fallThrough = static_cast<std::uint16_t>(kStart + in.FallThroughAdvance());
            bool changed = false, fellThrough = false, taken = false;
            for (int trial = 0; trial < kTrials; ++trial) {
                auto before = TrialMachine(rng, trial);
                PlaceInstruction(before->Mem, g, op);
                auto after = std::make_unique<Machine>(*before);
                Cpu(*after).ExecuteInstruction();
                const MachineState& s = after->State;
                const bool same = SameExceptPcAndR(*before, *after);
                changed = changed || !same || s.PC != fallThrough;
                if (g == Group::ED && op == 0x4F) {  // LD R,A: R is A, then the step's advance
                    changed = changed || s.R != ((before->State.R + 1) & 0x7F);
                } else {
                    EXPECT_EQ(s.R, (before->State.R + 1) & 0x7F);
                }
                if (in.Kind != Effect::Executed) {
                    EXPECT_TRUE(same) << "a do-nothing form changed the machine";
                }

                const std::uint64_t tstates = s.TStates - before->State.TStates;
                const std::uint16_t target = Target(in, g, op, *before);
                switch (in.FlowKind) {
                case Flow::Next:
                case Flow::Halt:
                    EXPECT_EQ(s.PC, fallThrough);
                    EXPECT_EQ(tstates, in.TStates);
                    break;
                case Flow::BlockRepeat:
                    EXPECT_EQ(s.PC, fallThrough);
                    // 21 for every repeating iteration, then 16 for the last.
                    EXPECT_TRUE(tstates >= in.TStates && (tstates - in.TStates) % in.TStatesTaken == 0) << tstates;
                    break;
                default:
                    if (!in.Conditional) {
                        EXPECT_EQ(s.PC, target);
                        EXPECT_EQ(tstates, in.TStates);
                        taken = true;
                    } else if (s.PC == target && target != fallThrough) {
                        EXPECT_EQ(tstates, in.TStatesTaken) << "taken";
                        taken = true;
                    } else {
                        EXPECT_EQ(s.PC, fallThrough);
                        EXPECT_EQ(tstates, in.TStates) << "not taken";
                        fellThrough = true;
                    }
                    // Calls and restarts push the address after their bytes.
                    if ((in.FlowKind == Flow::Call || in.FlowKind == Flow::Restart) && s.PC == target) {
                        EXPECT_EQ(after->Mem[s.SP] | after->Mem[static_cast<std::uint16_t>(s.SP + 1)] << 8,
                                  kStart + in.Length);
                    }
                    break;
                }
            }
            if (in.Conditional && in.FlowKind != Flow::BlockRepeat) {
                EXPECT_TRUE(fellThrough && taken);
            }
            // LD r,r with the same register on both sides has no visible effect.
            const bool identityLoad = g == Group::Unprefixed && (op >> 6) == 1 && ((op >> 3) & 7) == (op & 7);
            if (in.Kind == Effect::Executed && !identityLoad) {
                EXPECT_TRUE(changed) << "no effect seen";
            }
        }
    }
}

// InstructionLength reads its answer from the description: every opcode of
// every group, including the prefixed lengths through their prefix entry.
TEST(InstructionDescription, InstructionLengthOfEveryOpcode) {
    auto m = test::NewMachine();
    for (unsigned gi = 0; gi < isa::kGroupCount; ++gi) {
        const auto g = static_cast<Group>(gi);
        for (unsigned op = 0; op < 256; ++op) {
            const isa::Instruction& in = isa::Describe(g, static_cast<std::uint8_t>(op));
            if (in.Operand == Shape::Prefix) continue;
            PlaceInstruction(m->Mem, g, static_cast<std::uint8_t>(op));
            EXPECT_EQ(InstructionLength(m->Mem, kStart), in.Length) << isa::kGroupNames[gi] << " " << op;
            EXPECT_GE(in.Length, 1);
            EXPECT_LE(in.Length, 4);
        }
    }
    // Past FFFF the bytes come from 0000.
    m->Mem[0xFFFF] = 0xDD;
    m->Mem[0x0000] = 0x21;
    EXPECT_EQ(InstructionLength(m->Mem, 0xFFFF), 4u);
}

// The decoder against the description: every opcode of every group, placed
// with its prefixes at an ordinary address and across the wrap from FFFF to
// 0000, decodes to that group's entry, with the opcode byte, displacement
// and operand address where the form has them, reading none of the bytes
// after the instruction.
TEST(InstructionDescription, DecoderAgreesForEveryOpcodeOfEveryGroup) {
    auto m = test::NewMachine();
    for (unsigned gi = 0; gi < isa::kGroupCount; ++gi) {
        const auto g = static_cast<Group>(gi);
        const unsigned prefixes = (isa::kGroupPrefixes[gi][0] != 0) + (isa::kGroupPrefixes[gi][1] != 0);
        for (unsigned opi = 0; opi < 256; ++opi) {
            const auto op = static_cast<std::uint8_t>(opi);
            const isa::Instruction& in = isa::Describe(g, op);
            if (in.Operand == Shape::Prefix) continue;  // decoded in the group it leads to
            for (const std::uint16_t at : {kStart, std::uint16_t{0xFFFE}}) {
                SCOPED_TRACE(fmt::format("{} {:02X} at {:04X}", isa::kGroupNames[gi], opi, at));
                m->Mem.fill(0xEE);
                PlaceInstruction(m->Mem, g, op, at);
                unsigned furthest = 0;
                const isa::Decoded d = isa::DecodeWith(
                    [&](std::uint16_t a) {
                        furthest = std::max(furthest, static_cast<unsigned>((a - at) & 0xFFFF));
                        return m->Mem[a];
                    },
                    at);
                EXPECT_EQ(d.In, &in);
                EXPECT_EQ(d.Kind, g);
                EXPECT_EQ(d.Opcode, op);
                EXPECT_EQ(d.Operands, static_cast<std::uint16_t>(at + (prefixes == 0 ? 1 : 2)));
                const bool indexed = in.Operand == Shape::Indexed || in.Operand == Shape::IndexedByte;
                EXPECT_EQ(d.HasDisplacement(), indexed);
                EXPECT_EQ(d.Displacement, indexed ? kOperand[0] : 0);
                EXPECT_LT(furthest, in.Length);
                // Over memory, as the callers use it: the same answer.
                const isa::Decoded again = isa::Decode(m->Mem, at);
                EXPECT_TRUE(again.In == d.In && again.Kind == d.Kind && again.Displacement == d.Displacement &&
                            again.Operands == d.Operands);
            }
        }
    }
}

// The decoder runs at compile time: DD CB d op takes its op after d.
constexpr isa::Decoded kIndexedBit =
    isa::DecodeWith([](std::uint16_t a) { return std::array<std::uint8_t, 4>{0xFD, 0xCB, 0x05, 0x46}[a & 3]; }, 0);
static_assert(kIndexedBit.Kind == Group::FDCB && kIndexedBit.Opcode == 0x46 && kIndexedBit.Displacement == 0x05 &&
              kIndexedBit.Operands == 2 && kIndexedBit.In->Form() == "BIT   0,(IY+@d)");

}  // namespace
}  // namespace tolvar
