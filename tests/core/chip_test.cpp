// Z80 chip mode (MachineState::Chip): the forms where the chip and the
// default CPU part, run both ways from the same bytes. The whole instruction
// set is compared with libz80ex by core_z80ex_agreement_chip; these cases
// name the chip's rules one by one and keep the default mode's answer beside
// them.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/cpu.h"
#include "core/flags.h"
#include "core/machine.h"
#include "core/registers.h"

namespace tolvar {
namespace {

// One short program with the answers of both modes. RunCase builds a machine from it, and check
// then gets the finished machine together with the mode, so one lambda states both expectations
// side by side.
struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;  // at 0100, PC = 0100
    // May be nullptr when a case needs no start values of its own; RunCase tests for that before
    // the call.
    std::function<void(MachineState&, Memory&)> setUp;
    // What each mode leaves: checked with EXPECTs, `chip` telling the mode.
    std::function<void(const Machine&, bool chip)> check;
    // Raised by the cases whose effect shows only after a second or third instruction.
    unsigned instructions = 1;
};

// setUp runs after the program bytes, PC and Chip are in place, so whatever it writes wins over
// them. Each call makes a new machine, which keeps the two modes from seeing each other's results.
std::unique_ptr<Machine> RunCase(const Case& c, bool chip) {
    auto m = std::make_unique<Machine>();
    for (std::size_t k = 0; k < c.bytes.size(); ++k) m->Mem[0x100 + k] = c.bytes[k];
    m->State.PC = 0x100;
    m->State.Chip = chip;
    if (c.setUp) c.setUp(m->State, m->Mem);
    for (unsigned k = 0; k < c.instructions; ++k) ExecuteInstruction(*m);
    return m;
}

// The whole F byte, so that bits 5 and 3 are compared along with the six flags.
unsigned F(const Machine& m) { return RegisterValue(m.State, Register::F); }

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"LD A,(IX-01H): the displacement is signed",
         {0xDD, 0x7E, 0xFF},
         [](MachineState& s, Memory& mem) {
             // FF is -1 on the chip, which reads 1000 - 1 = 0FFF; the default adds 255 and reads
             // 10FF. A different byte at each address shows which one was used.
             s.IX = 0x1000;
             mem[0x0FFF] = 0x11;
             mem[0x10FF] = 0x22;
         },
         [](const Machine& m, bool chip) { EXPECT_EQ(m.State.A, chip ? 0x11 : 0x22); }},
        {"LD IXH,05H",
         {0xDD, 0x26, 0x05},
         [](MachineState& s, Memory&) { s.IX = 0x1234; },
         [](const Machine& m, bool chip) {
             // The chip replaces the high byte of 1234 with 05 and keeps the low byte 34.
             EXPECT_EQ(m.State.IX, chip ? 0x0534 : 0x1234);
             EXPECT_EQ(m.State.PC, chip ? 0x103 : 0x102);  // the default consumes DD 26 only
         }},
        {"ADD A,IYL",
         {0xFD, 0x85},
         [](MachineState& s, Memory&) {
             // The low byte of IY is 01, so the chip gets 10 + 01 = 11. L holds 77 to expose an
             // ADD A,L that ignores the prefix, which would give 87.
             s.IY = 0x0F01;
             s.A = 0x10;
             s.L = 0x77;
         },
         [](const Machine& m, bool chip) { EXPECT_EQ(m.State.A, chip ? 0x11 : 0x10); }},
        {"DD before an instruction without HL runs it: DD 3C is INC A in 8 T-states",
         {0xDD, 0x3C},
         [](MachineState& s, Memory&) { s.A = 0x41; },
         [](const Machine& m, bool chip) {
             EXPECT_EQ(m.State.A, chip ? 0x42 : 0x41);
             // On the chip this is 4 for the prefix and 4 for INC A; the default takes the same 8
             // without touching A.
             EXPECT_EQ(m.State.TStates, 8u);
         }},
        {"DD DD: the first prefix is an instruction of its own",
         {0xDD, 0xDD, 0x21, 0x34, 0x12},
         nullptr,
         [](const Machine& m, bool chip) {
             // The chip stops after one byte, with the second DD left to prefix the 21 in the next
             // step. The default passes over both bytes as one instruction without effect.
             EXPECT_EQ(m.State.PC, chip ? 0x101 : 0x102);
             EXPECT_EQ(m.State.TStates, chip ? 4u : 8u);
         }},
        {"SLL B",
         {0xCB, 0x30},
         [](MachineState& s, Memory&) { s.B = 0x81; },
         [](const Machine& m, bool chip) {
             // SLL shifts left and puts a 1 into bit 0: 81 becomes 03, and the old bit 7 goes to
             // carry.
             EXPECT_EQ(m.State.B, chip ? 0x03 : 0x81);
             EXPECT_EQ(m.State.FlagC, chip);
         }},
        {"RLC (IX+02H),B also copies the result to B",
         {0xDD, 0xCB, 0x02, 0x00},
         [](MachineState& s, Memory& mem) {
             s.IX = 0x2000;
             s.B = 0x00;
             mem[0x2002] = 0x81;
         },
         [](const Machine& m, bool chip) {
             // Bit 7 of 81 comes round into bit 0, which gives 03. The last byte, 00, names B as
             // the register that gets the copy; the default leaves both memory and B alone.
             EXPECT_EQ(m.Mem[0x2002], chip ? 0x03 : 0x81);
             EXPECT_EQ(m.State.B, chip ? 0x03 : 0x00);
             EXPECT_EQ(m.State.TStates, chip ? 23u : 16u);
         }},
        {"IN F,(C) reads FF: flags only; IN A,(n) loads FF",
         {0xED, 0x70, 0xDB, 0x10},
         [](MachineState& s, Memory&) { s.A = 0x00; },
         [](const Machine& m, bool chip) {
             EXPECT_EQ(m.State.A, chip ? 0xFF : 0x00);
             // 80 + 20 + 08 + 04 = AC; the eight ones of FF make even parity. IN A,(n) changes no
             // flags, so F still shows the result of the first instruction.
             EXPECT_EQ(F(m), chip ? 0xACu : 0x00u);  // S, 5, 3, P from FF
         },
         2},
        {"ED 63: the second LD (nn),HL takes its address",
         {0xED, 0x63, 0x00, 0x30},
         [](MachineState& s, Memory&) { s.H = 0xAB, s.L = 0xCD; },
         [](const Machine& m, bool chip) {
             // L goes to the lower address, so 3000 gets CD. The default takes ED 63 as two bytes
             // without effect, which leaves the address bytes to be run as the next instructions.
             EXPECT_EQ(m.Mem[0x3000], chip ? 0xCD : 0x00);
             EXPECT_EQ(m.State.PC, chip ? 0x104 : 0x102);
             EXPECT_EQ(m.State.TStates, chip ? 20u : 8u);
         }},
        {"OR A keeps bits 5 and 3 of the result in F",
         {0xB7},
         [](MachineState& s, Memory&) { s.A = 0x28; },
         [](const Machine& m, bool chip) { EXPECT_EQ(F(m), chip ? 0x2Cu : 0x04u); }},
        {"POP AF keeps all eight bits of F",
         {0xF1},
         [](MachineState& s, Memory& mem) {
             // POP AF takes F from the byte at SP. The default's D7 is FF without bits 5 and 3,
             // that is FF - 28.
             s.SP = 0x4000;
             mem[0x4000] = 0xFF;
         },
         [](const Machine& m, bool chip) { EXPECT_EQ(F(m), chip ? 0xFFu : 0xD7u); }},
        {"BIT 0,(HL) takes bits 5 and 3 from WZ, which LD A,(nn) set to nn + 1",
         {0x3A, 0xFF, 0x27, 0xCB, 0x46},
         [](MachineState& s, Memory&) { s.H = 0x40, s.L = 0x00; },
         [](const Machine& m, bool chip) {
             // 27FF + 1 = 2800, and its high byte 28 has exactly bits 5 and 3 set, so both must
             // appear in F.
             EXPECT_EQ(m.State.WZ, chip ? 0x2800 : 0x0000);
             EXPECT_EQ(F(m) & 0x28, chip ? 0x28u : 0u);
             EXPECT_EQ(m.State.FlagPV, chip);  // the bit is clear: the chip sets P/V with Z
         },
         2},
        {"SCF takes bits 5 and 3 from A",
         {0x37},
         [](MachineState& s, Memory&) { s.A = 0x08; },
         [](const Machine& m, bool chip) { EXPECT_EQ(F(m), chip ? 0x09u : 0x01u); }},
        {"R counts every opcode fetch and keeps bit 7",
         {0xDD, 0x21, 0x00, 0x00, 0xED, 0x5F},
         [](MachineState& s, Memory&) { s.R = 0xFE; },
         [](const Machine& m, bool chip) {
             // Chip: FE + 2 (DD 21) -> 80, + 2 (ED 5F) -> 82, read after both.
             EXPECT_EQ(m.State.A, chip ? 0x82 : 0x7F);
             // The default counts once per instruction and in seven bits: FE steps to 7F, LD A,R
             // copies that, and R then steps on to 00.
             EXPECT_EQ(m.State.R, chip ? 0x82 : 0x00);
         },
         2},
        {"EI, IM 2 and LD A,I: P/V from IFF2",
         {0xFB, 0xED, 0x5E, 0xED, 0x57},
         nullptr,
         [](const Machine& m, bool chip) {
             EXPECT_EQ(m.State.IFF1, chip);
             EXPECT_EQ(m.State.IM, chip ? 2 : 0);
             EXPECT_EQ(m.State.FlagPV, chip);
         },
         3},
        {"LDIR: the whole block in one step, R + 2 and 21 T-states per repetition",
         {0xED, 0xB0},
         [](MachineState& s, Memory& mem) {
             s.B = 0x00, s.C = 0x03;
             s.H = 0x10, s.L = 0x00;
             s.D = 0x20, s.E = 0x00;
             s.R = 0x00;
             mem[0x1000] = 0x01, mem[0x1001] = 0x02, mem[0x1002] = 0x08;
         },
         [](const Machine& m, bool chip) {
             EXPECT_EQ(m.Mem[0x2002], 0x08);
             EXPECT_EQ(m.State.PC, 0x102);
             // BC = 3 makes two repeating passes of 21 T-states and a last one of 16, 58 in all.
             EXPECT_EQ(m.State.TStates, 21u * 2 + 16);
             // Three passes of two opcode fetches each make 6 on the chip; the default counts the
             // whole LDIR as one.
             EXPECT_EQ(m.State.R, chip ? 6 : 1);
             EXPECT_EQ(F(m) & 0x28, chip ? 0x08u : 0u);  // A (00) + 08: bit 3
         }},
        {"LDIR that writes over itself stops on itself, to run what it wrote",
         {0xED, 0xB0},
         [](MachineState& s, Memory& mem) {
             s.B = 0x00, s.C = 0x10;
             s.H = 0x20, s.L = 0x00;
             s.D = 0x00, s.E = 0xFF;  // the second byte lands on the ED at 0100
             mem[0x2000] = 0x00, mem[0x2001] = 0x00, mem[0x2002] = 0x00;
         },
         [](const Machine& m, bool chip) {
             // The first pass writes 00FF and the second 0100, so the chip stops with 10 - 2 = 0E
             // bytes to go and PC on the changed opcode. The default copies all 16 bytes
             // regardless.
             EXPECT_EQ(m.State.PC, chip ? 0x100 : 0x102);
             EXPECT_EQ(m.State.C, chip ? 0x0E : 0x00);
         }},
    };
    return cases;
}

TEST(ChipMode, EachRuleInBothModes) {
    for (const Case& c : Cases()) {
        for (const bool chip : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (chip ? " (chip)" : " (default)"));
            const std::unique_ptr<Machine> m = RunCase(c, chip);
            c.check(*m, chip);
            // Running instructions must not change the mode.
            EXPECT_EQ(m->State.Chip, chip);
        }
    }
}

// A run of many instructions and a run one instruction at a time end alike
// in chip mode (the run keeps R's bit 7, WZ and F's bits 5 and 3 between
// instructions and writes them back at its end).
TEST(ChipMode, OneRunEqualsSingleSteps) {
    // LD IX,1000 / loop: INC (IX-01) / ADD A,IXL / BIT 3,(HL) / DJNZ loop / HALT
    const std::vector<std::uint8_t> program = {0xDD, 0x21, 0x00, 0x10, 0xDD, 0x34, 0xFF,
                                               0xDD, 0x85, 0xCB, 0x5E, 0x10, 0xF7, 0x76};
    Machine whole, stepped;
    for (Machine* m : {&whole, &stepped}) {
        for (std::size_t k = 0; k < program.size(); ++k) m->Mem[0x100 + k] = program[k];
        m->State.PC = 0x100;
        m->State.Chip = true;
        // Bit 7 is set and the low seven bits start at 70, so they wrap during the run: LD IX adds
        // 2 and each pass 7, which carries them past 7F in the second pass.
        m->State.R = 0xF0;
    }
    // Run returns the number of instructions it executed, and the other machine is stepped exactly
    // that often. The limit must stay above what the program needs, so that HALT ends the run; the
    // StopRequested check below confirms it did.
    const std::uint64_t ran = Cpu(whole).Run(1000);
    for (std::uint64_t k = 0; k < ran; ++k) ExecuteInstruction(stepped);
    EXPECT_TRUE(whole.State.StopRequested);
    for (std::size_t r = 0; r < kRegisterCount; ++r) {
        const auto id = static_cast<Register>(r);
        EXPECT_EQ(RegisterValue(whole.State, id), RegisterValue(stepped.State, id)) << RegisterInfoOf(id).name;
    }
    EXPECT_EQ(whole.State.WZ, stepped.State.WZ);
    EXPECT_EQ(whole.State.TStates, stepped.State.TStates);
    // The address is IX - 1, raised by one in each pass. The program never loads B, so the count,
    // 13 hex or 19 passes, rests on the B that a new Machine starts with.
    EXPECT_EQ(whole.Mem[0x0FFF], 0x13);  // B = 13 passes of the loop
    EXPECT_EQ(whole.State.R & 0x80, 0x80);
}

}  // namespace
}  // namespace tolvar
