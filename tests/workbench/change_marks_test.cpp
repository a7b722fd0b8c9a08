// The highlight of what the last step or run changed: snapshot before,
// compare after, and marks that stay only while the value does.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "workbench/change_marks.h"
#include "workbench/execution.h"
#include "workbench/registers.h"
#include "workbench/workbench.h"

namespace tolvar {
namespace {

struct Bench {
    std::unique_ptr<Workbench> wb = std::make_unique<Workbench>();
    Machine& M() { return wb->machine; }
    ChangeMarks& Marks() { return wb->changes; }
    Bench() { wb->StartUp(); }
    void Put(std::uint16_t at, std::initializer_list<int> bytes) {
        for (int b : bytes) M().Mem[at++] = static_cast<std::uint8_t>(b);
    }
    void Step() {
        Marks().Begin(M());
        SingleStep(*wb);
        Marks().End(M());
    }
    void Multi(const char* count) {
        Marks().Begin(M());
        MultiStep(*wb, count);
        Marks().End(M());
    }
    bool Reg(RegisterField f) { return Marks().RegisterMarked(M().State, f); }
};

TEST(ChangeMarks, SingleStepMarksTheStoredByteAndTheRegistersItChanged) {
    Bench b;
    b.Put(0x0000, {0x77});  // LD (HL),A
    b.M().State.A = 0x42;
    b.M().State.H = 0x40;
    b.M().State.L = 0x00;
    EXPECT_FALSE(b.Reg(RegisterField::PC));  // nothing before the first step
    b.Step();
    EXPECT_TRUE(b.Marks().ByteMarked(b.M().Mem, 0x4000));
    EXPECT_EQ(b.Marks().ChangedByteCount(), 1u);
    EXPECT_TRUE(b.Reg(RegisterField::PC));
    EXPECT_TRUE(b.Reg(RegisterField::R));
    for (RegisterField f : {RegisterField::A, RegisterField::F, RegisterField::H, RegisterField::L, RegisterField::SP,
                            RegisterField::FlagZ})
        EXPECT_FALSE(b.Reg(f)) << static_cast<int>(f);

    // The hex view from 3FF8: 4000 is byte 8 of the first row, past the
    // double space; its character sits past the middle space.
    std::vector<HexSpan> spans;
    b.Marks().HexSpans(b.M().Mem, 0x3FF8, spans);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].line, 1);
    EXPECT_EQ(spans[0].column, 30);
    EXPECT_EQ(spans[0].length, 2);
    EXPECT_EQ(spans[1].column, 64);
    EXPECT_EQ(spans[1].length, 1);
    b.Marks().HexSpans(b.M().Mem, 0x4001, spans);
    EXPECT_TRUE(spans.empty());
    // The view runs on past FFFF: 4000 is the last byte of the last row.
    b.Marks().HexSpans(b.M().Mem, 0x3F01, spans);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].line, 16);
    EXPECT_EQ(spans[0].column, 51);
    EXPECT_EQ(spans[1].column, 71);
}

TEST(ChangeMarks, FlagsAndComposedF) {
    Bench b;
    b.Put(0x0000, {0xAF});  // XOR A: Z and PV set, A stays 00
    b.Step();
    EXPECT_FALSE(b.Reg(RegisterField::A));
    EXPECT_TRUE(b.Reg(RegisterField::F));
    EXPECT_TRUE(b.Reg(RegisterField::FlagZ));
    EXPECT_TRUE(b.Reg(RegisterField::FlagPV));
    EXPECT_FALSE(b.Reg(RegisterField::FlagC));
    EXPECT_EQ(RegisterValue(b.M().State, RegisterField::F), 0x44u);
}

TEST(ChangeMarks, MultiStepComparesOnceAtTheEnd) {
    Bench b;
    // LD HL,0100; LD DE,4000; LD BC,0010; LDIR; INC A; DEC A
    b.Put(0x0000, {0x21, 0x00, 0x01, 0x11, 0x00, 0x40, 0x01, 0x10, 0x00, 0xED, 0xB0, 0x3C, 0x3D});
    for (int i = 0; i < 16; ++i) b.M().Mem[static_cast<std::size_t>(0x0100 + i)] = static_cast<std::uint8_t>(i + 1);
    b.M().Mem[0x4005] = 6;  // already holds what LDIR copies there
    b.Multi("7");  // LDIR is one instruction
    EXPECT_EQ(b.M().State.PC, 0x000D);
    EXPECT_EQ(b.Marks().ChangedByteCount(), 15u);
    EXPECT_TRUE(b.Marks().ByteMarked(b.M().Mem, 0x4000));
    EXPECT_FALSE(b.Marks().ByteMarked(b.M().Mem, 0x4005));
    EXPECT_TRUE(b.Marks().ByteMarked(b.M().Mem, 0x400F));
    EXPECT_FALSE(b.Marks().ByteMarked(b.M().Mem, 0x4010));
    // In the hex view a run of marked bytes in one half of a row is one
    // span of digits and one of characters; 4005 splits the first half.
    std::vector<HexSpan> spans;
    b.Marks().HexSpans(b.M().Mem, 0x4000, spans);
    const std::vector<HexSpan> expected{{1, 5, 14}, {1, 55, 5}, {1, 23, 5}, {1, 61, 2}, {1, 30, 23}, {1, 64, 8}};
    EXPECT_EQ(spans, expected);
    EXPECT_FALSE(b.Reg(RegisterField::A));  // INC A then DEC A: back to its value
    EXPECT_TRUE(b.Reg(RegisterField::H));
    EXPECT_TRUE(b.Reg(RegisterField::B));   // BC counted down to 0
    EXPECT_FALSE(b.Reg(RegisterField::IX));
}

TEST(ChangeMarks, MarksFollowWhatHoldsTheValue) {
    Bench b;
    b.Put(0x0000, {0x77, 0x00});  // LD (HL),A; NOP
    b.M().State.A = 0x42;
    b.M().State.H = 0x40;
    b.M().State.L = 0x00;
    b.Put(0x4001, {0});
    b.Step();
    // Typed over in the hex view, the byte loses its mark; PC typed in too.
    b.M().Mem[0x4000] = 0x99;
    EXPECT_FALSE(b.Marks().ByteMarked(b.M().Mem, 0x4000));
    b.M().Mem[0x4000] = 0x42;
    EXPECT_TRUE(b.Marks().ByteMarked(b.M().Mem, 0x4000));
    b.M().State.PC = 0x1234;
    EXPECT_FALSE(b.Reg(RegisterField::PC));
    EXPECT_TRUE(b.Reg(RegisterField::R));
    b.M().State.PC = 0x0001;

    // While a step is under way nothing shows; a console key that ran
    // nothing keeps the marks of the step before.
    b.Marks().Begin(b.M());
    EXPECT_FALSE(b.Marks().ByteMarked(b.M().Mem, 0x4000));
    EXPECT_FALSE(b.Reg(RegisterField::R));
    b.Marks().Cancel();
    EXPECT_TRUE(b.Marks().ByteMarked(b.M().Mem, 0x4000));
    EXPECT_TRUE(b.Reg(RegisterField::R));

    // The next step (a NOP) replaces them; End without Begin changes nothing.
    b.Step();
    EXPECT_FALSE(b.Marks().ByteMarked(b.M().Mem, 0x4000));
    EXPECT_TRUE(b.Reg(RegisterField::PC));
    b.M().State.A = 0x77;
    b.Marks().End(b.M());
    EXPECT_FALSE(b.Reg(RegisterField::A));

    // A Begin while one is under way keeps the first snapshot: a console
    // key's CP/M call and the run it resumes are one change.
    b.Marks().Begin(b.M());
    b.M().Mem[0x5000] = 1;
    b.Marks().Begin(b.M());
    b.M().Mem[0x5001] = 2;
    b.Marks().End(b.M());
    EXPECT_TRUE(b.Marks().ByteMarked(b.M().Mem, 0x5000));
    EXPECT_TRUE(b.Marks().ByteMarked(b.M().Mem, 0x5001));

    // A Multi-Step that runs nothing leaves nothing marked; Clear empties.
    b.Multi("1");
    EXPECT_FALSE(b.Reg(RegisterField::PC));
    b.Step();
    b.Marks().Clear();
    EXPECT_FALSE(b.Reg(RegisterField::PC));
    std::vector<HexSpan> spans;
    b.Marks().HexSpans(b.M().Mem, 0x0000, spans);
    EXPECT_TRUE(spans.empty());
}

TEST(ChangeMarks, PanelLabelsMapToTheirFields) {
    MachineState s;
    s.A_ = 0xA1;
    s.SP = 0x1234;
    s.I = 0x77;
    s.FlagC = true;
    EXPECT_EQ(RegisterValue(s, kPanelLabelFields[10]), 0xA1u);  // lblRegAa
    EXPECT_EQ(RegisterValue(s, kPanelLabelFields[18]), 0x1234u);  // lblregSP
    EXPECT_EQ(RegisterValue(s, kPanelLabelFields[19]), 0x77u);  // lblRegI
    EXPECT_EQ(RegisterValue(s, kPanelLabelFields[26]), 1u);  // lblCflg
}

}  // namespace
}  // namespace tolvar
