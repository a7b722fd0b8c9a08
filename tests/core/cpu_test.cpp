// The routines and rules that read better as code than as golden lines:
// every opcode of every group swept for
// range and R, the no-effect forms, the instruction length used by traces,
// the 65,536-step block transfer and Multi-Step.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string_view>

#include "core/cpu.h"
#include "core/flags.h"
#include "core/instruction_length.h"
#include "core/isa.h"
#include "core/multi_step.h"
#include "cpu_fixture.h"

namespace tolvar {
namespace {

TEST(Flags, PackAndUnpack) {
    MachineState s;
    s.FlagS = s.FlagZ = s.FlagH = s.FlagPV = s.FlagN = s.FlagC = true;
    EXPECT_EQ(PackFlags(s), 0xD7);
    UnpackFlags(s, 0x28);  // bits 5 and 3 only: every flag false
    EXPECT_EQ(PackFlags(s), 0x00);
    UnpackFlags(s, 0xFF);
    EXPECT_EQ(PackFlags(s), 0xD7);
    UnpackFlags(s, 0x11);
    EXPECT_TRUE(s.FlagH && s.FlagC && !s.FlagS && !s.FlagZ && !s.FlagPV && !s.FlagN);
    EXPECT_TRUE(Parity(0x00));
    EXPECT_FALSE(Parity(0x01));
    EXPECT_TRUE(Parity(0xFF));
}

TEST(Flags, FByteNeverShowsBits5And3) {
    auto m = test::NewMachine();
    MachineState& s = m->State;
    s.SP = 0x8000;
    m->Mem[0x8000] = 0xFF;  // POP AF of FFFF, then EX AF,AF' twice
    m->Mem[0x8001] = 0xFF;
    m->Mem[0x0001] = 0x08;
    m->Mem[0x0002] = 0x08;
    m->Mem[0x0000] = 0xF1;
    s.F_ = 0x00;
    Cpu cpu(*m);
    cpu.ExecuteInstruction();
    EXPECT_EQ(s.F, 0xD7);
    cpu.ExecuteInstruction();
    EXPECT_EQ(s.F_, 0xD7);
    cpu.ExecuteInstruction();
    EXPECT_EQ(s.F, 0xD7);
    EXPECT_EQ(s.F_, 0x00);
}

// Every two-byte start of an instruction (all 65,536 pairs of first and
// second byte) and every DD CB / FD CB op, on a random machine: R advances
// by exactly one, R stays 7-bit, F never shows bits 5 and 3, and where the
// instruction does not jump, PC moves by InstructionLength.
TEST(EveryOpcode, ExecutesInRangeAndMatchesItsLength) {
    std::mt19937 rng(12345);
    auto m = test::NewMachine();
    // Forms 0-FFFF: first and second byte. Forms 10000-101FF: DD CB d op and
    // FD CB d op for every op.
    for (unsigned form = 0; form < 0x10200; ++form) {
        const bool indexCb = form >= 0x10000;
        const unsigned first = indexCb ? ((form & 0x100) ? 0xFDu : 0xDDu) : form >> 8;
        const unsigned second = indexCb ? 0xCBu : form & 0xFF;
        for (std::uint8_t& b : m->Mem) b = 0;
        MachineState& s = m->State;
        s = MachineState{};
        s.A = static_cast<std::uint8_t>(rng());
        s.B = 0x00;  // keep LDIR/CPIR short: BC = 00xx, never 0000
        s.C = static_cast<std::uint8_t>(rng() | 1);
        s.H = static_cast<std::uint8_t>(rng());
        s.L = static_cast<std::uint8_t>(rng());
        s.R = static_cast<std::uint8_t>(rng() & 0x7F);
        UnpackFlags(s, static_cast<std::uint8_t>(rng()));
        s.PC = 0x1000;
        m->Mem[0x1000] = static_cast<std::uint8_t>(first);
        m->Mem[0x1001] = static_cast<std::uint8_t>(second);
        m->Mem[0x1002] = 0x00;
        m->Mem[0x1003] = static_cast<std::uint8_t>(indexCb ? form & 0xFF : rng());
        const unsigned length = InstructionLength(m->Mem, 0x1000);
        const isa::Decoded decoded = isa::Decode(m->Mem, 0x1000);
        const isa::Flow flow = decoded.In->FlowKind;
        const std::uint8_t r0 = s.R;
        ExecuteInstruction(*m);
        ASSERT_LE(s.R, 0x7F);
        if (!(decoded.Kind == isa::Group::ED && decoded.Opcode == 0x4F)) {  // LD R,A
            ASSERT_EQ(s.R, (r0 + 1) & 0x7F) << std::hex << first << ' ' << second;
        }
        ASSERT_EQ(PackFlags(s) & 0x28, 0);
        // Taken jumps land at nn = 00 second, at 0000 (the stack is zero),
        // at an RST address, at HL, stay on a HALT, or go relative.
        const unsigned pc = s.PC;
        const bool relative = flow == isa::Flow::RelativeJump || flow == isa::Flow::Djnz;
        const bool jumped = pc == 0 || pc == second || (pc <= 0x38 && pc % 8 == 0) || pc == 0x1000 ||
                            pc == Cpu::Pair(s.H, s.L) ||
                            (relative && pc == ((0x1002u + static_cast<std::int8_t>(second)) & 0xFFFF));
        if (!jumped) {
            ASSERT_EQ(pc, 0x1000 + length) << std::hex << first << ' ' << second;
        }
    }
}

// Forms that must change nothing but PC and R, checked on a busy machine.
TEST(NoEffectForms, ChangeOnlyPcAndR) {
    struct Case {
        std::array<std::uint8_t, 4> bytes;
        unsigned length;
    };
    std::vector<Case> cases;
    // Every form the instruction description gives no effect: DD/FD + a byte
    // with no index form, ED bytes outside the implemented set, CB 30-37, and
    // DD/FD CB d op with op not ending in 110 or the empty 36 slot.
    const auto noEffect = [](isa::Group g, unsigned op) {
        return isa::Describe(g, static_cast<std::uint8_t>(op)).Kind != isa::Effect::Executed;
    };
    for (unsigned prefix : {0xDDu, 0xFDu})
        for (unsigned op = 0; op < 256; ++op)
            if (noEffect(isa::Group::DD, op))
                cases.push_back({{static_cast<std::uint8_t>(prefix), static_cast<std::uint8_t>(op), 0x12, 0x34}, 2});
    for (unsigned op = 0; op < 256; ++op)
        if (noEffect(isa::Group::ED, op)) cases.push_back({{0xED, static_cast<std::uint8_t>(op), 0x12, 0x34}, 2});
    for (unsigned op = 0; op < 256; ++op)
        if (noEffect(isa::Group::CB, op)) cases.push_back({{0xCB, static_cast<std::uint8_t>(op), 0, 0}, 2});
    for (unsigned prefix : {0xDDu, 0xFDu})
        for (unsigned op = 0; op < 256; ++op)
            if (noEffect(isa::Group::DDCB, op))
                cases.push_back({{static_cast<std::uint8_t>(prefix), 0xCB, 0x02, static_cast<std::uint8_t>(op)}, 4});
    ASSERT_EQ(cases.size(), 2u * 216 + 225 + 8 + 2u * 225);

    for (const Case& c : cases) {
        auto m = test::NewMachine();
        for (unsigned k = 0; k < 65536; ++k) m->Mem[k] = static_cast<std::uint8_t>(k * 7 + 3);
        MachineState& s = m->State;
        s.A = 0x81;
        s.IX = 0x3000;
        s.IY = 0x4000;
        s.SP = 0x5000;
        s.PC = 0x0100;
        s.R = 0x7F;
        UnpackFlags(s, 0xA5);
        for (unsigned k = 0; k < 4; ++k) m->Mem[0x0100 + k] = c.bytes[k];
        auto expected = std::make_unique<Machine>(*m);
        expected->State.PC = static_cast<std::uint16_t>(0x0100 + c.length);
        expected->State.R = 0;
        ExecuteInstruction(*m);
        ASSERT_EQ(test::DiffMachines(*expected, *m), "")
            << std::hex << +c.bytes[0] << ' ' << +c.bytes[1] << ' ' << +c.bytes[2] << ' ' << +c.bytes[3];
        ASSERT_EQ(InstructionLength(expected->Mem, 0x0100), c.length);
    }
}

TEST(InstructionLengthTable, JumpsAndOperandForms) {
    struct Case {
        std::array<std::uint8_t, 2> bytes;
        unsigned length;
    } const cases[] = {
        {{0xC3, 0}, 3}, {{0xCD, 0}, 3}, {{0xC4, 0}, 3}, {{0xFA, 0}, 3}, {{0x18, 0}, 2}, {{0x10, 0}, 2},
        {{0xC9, 0}, 1}, {{0xFF, 0}, 1}, {{0xE9, 0}, 1}, {{0x76, 0}, 1}, {{0xDD, 0xE9}, 2}, {{0xED, 0x4D}, 2},
        {{0xED, 0x63}, 2}, {{0xED, 0x43}, 4}, {{0xDD, 0xCB}, 4}, {{0xFD, 0x36}, 4}, {{0xDD, 0x7E}, 3},
    };
    Memory mem{};
    for (const Case& c : cases) {
        mem[0xFFFF] = c.bytes[0];
        mem[0x0000] = c.bytes[1];
        EXPECT_EQ(InstructionLength(mem, 0xFFFF), c.length) << std::hex << +c.bytes[0] << ' ' << +c.bytes[1];
    }
}

TEST(BlockTransfer, LdirWithBcZeroMovesTheWholeSpaceInOneStep) {
    auto m = test::NewMachine();
    for (unsigned k = 0; k < 65536; ++k) m->Mem[k] = static_cast<std::uint8_t>(k ^ (k >> 8));
    auto before = std::make_unique<Memory>(m->Mem);
    MachineState& s = m->State;
    s.PC = 0x0100;
    m->Mem[0x0100] = 0xED;
    m->Mem[0x0101] = 0xB0;
    (*before)[0x0100] = 0xED;
    (*before)[0x0101] = 0xB0;
    s.B = s.C = 0;
    s.H = 0x80, s.L = 0x00;  // copy from 8000.. to 0000..
    s.D = 0x00, s.E = 0x00;
    const std::uint8_t r0 = s.R;
    ExecuteInstruction(*m);
    EXPECT_EQ(Cpu::Pair(s.B, s.C), 0x0000);
    EXPECT_EQ(Cpu::Pair(s.H, s.L), 0x8000);
    EXPECT_EQ(Cpu::Pair(s.D, s.E), 0x0000);
    EXPECT_FALSE(s.FlagPV);
    EXPECT_EQ(s.R, r0 + 1);
    // Step k copies (8000 + k) to k: the low half takes the high half's
    // bytes, then the high half copies the already-copied low half, i.e.
    // itself again.
    for (unsigned k = 0; k < 0x8000; ++k) ASSERT_EQ(m->Mem[k], (*before)[0x8000 + k]) << k;
    for (unsigned k = 0x8000; k < 0x10000; ++k) ASSERT_EQ(m->Mem[k], (*before)[k]) << k;
}

TEST(MultiStep, StopsAfterTheFirstHalt) {
    auto m = test::NewMachine();
    m->Mem[0x0002] = 0x76;  // NOP NOP HALT
    const MultiStepResult r = RunInstructions(*m, 99);
    EXPECT_EQ(r.Executed, 3u);
    EXPECT_TRUE(r.Halted);
    EXPECT_TRUE(m->State.StopRequested);
    EXPECT_EQ(m->State.PC, 0x0002);
    // A further run starts on the HALT again and stops after it.
    const MultiStepResult again = RunInstructions(*m, 10);
    EXPECT_EQ(again.Executed, 1u);
    EXPECT_EQ(m->State.PC, 0x0002);
}

}  // namespace
}  // namespace tolvar
