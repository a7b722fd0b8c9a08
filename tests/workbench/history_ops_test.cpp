// The Debug window's history rules: Single Step and Multi-Step end the same
// with history on as off, the status line says how far back the machine
// is, a step forward goes through the history, and the hex view's byte
// under the pointer.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/workbench/same_steps.h"
#include "workbench/console.h"
#include "workbench/history_ops.h"
#include "workbench/operations.h"
#include "workbench/workbench.h"

namespace tolvar {
namespace {

// LD HL,8000 / loop: INC (HL) / LD A,(HL) / CP 5 / JR NZ,loop / HALT / NOP
constexpr std::uint8_t kProgram[] = {0x21, 0x00, 0x80, 0x34, 0x7E, 0xFE, 0x05, 0x20, 0xFA, 0x76, 0x00};

std::unique_ptr<Workbench> Bench(bool history) {
    auto bench = std::make_unique<Workbench>();
    std::memcpy(bench->machine.Mem.data(), kProgram, sizeof kProgram);
    if (history) (void)SetHistoryOn(*bench, true);
    return bench;
}

TEST(HistoryOps, StepsEndTheSameWithHistoryOnAndOff) {
    // Counts past the HALT too (Multi-Step stops after it).
    for (const char* count : {"1", "2", "5", "13", "40", "x"}) {
        SCOPED_TRACE(count);
        auto off = Bench(false), on = Bench(true);
        testing_support::ExpectSameStep(StepMany(*off, count), StepMany(*on, count));
        testing_support::ExpectSameStep(StepOnce(*off), StepOnce(*on));
        testing_support::ExpectSameMachine(off->machine, on->machine);
    }
}

TEST(HistoryOps, BackForwardAndTheStatusLine) {
    auto bench = Bench(true);
    (void)StepMany(*bench, "14");  // 13 instructions
    const Machine present = bench->machine;
    Changes c = StepBack(*bench);
    EXPECT_EQ(c.Status, "history: 1 instruction back");
    for (int i = 0; i < 11; ++i) c = StepBack(*bench);
    EXPECT_EQ(c.Status, "history: 12 instructions back");
    EXPECT_EQ(bench->machine.State.PC, 0x0003);
    EXPECT_EQ(HistoryBackText(*bench), "history: 12 instructions back");

    // Single Step goes forward through the history, Multi-Step to the end.
    c = StepOnce(*bench);
    EXPECT_EQ(c.Status, "PC 0004; history: 11 instructions back");
    c = StepMany(*bench, "12");
    EXPECT_EQ(c.Status, "11 instructions run");
    EXPECT_EQ(bench->machine.Mem, present.Mem);
    EXPECT_EQ(bench->machine.State.TStates, present.State.TStates);
    EXPECT_EQ(bench->machine.State.A, present.State.A);

    // Reverse run with nothing set: the start; "Who wrote this?".
    c = ReverseRun(*bench);
    EXPECT_EQ(c.Status, "Reverse run: at the start of the history; history: 13 instructions back");
    EXPECT_EQ(bench->machine.Mem[0x8000], 0);
    (void)StepMany(*bench, "14");
    c = WhoWrote(*bench, 0x8000);
    EXPECT_EQ(c.Status, "8000 was written by the instruction at 0003; history: 4 instructions back");
    EXPECT_EQ(bench->machine.Mem[0x8000], 2);
    c = WhoWrote(*bench, 0x9000);
    EXPECT_TRUE(c.Status->starts_with("Who wrote 9000? No instruction in the history wrote it"));

    // Off: the moves are refused and forgotten; a bad length is refused.
    (void)SetHistoryOn(*bench, false);
    EXPECT_TRUE(StepBack(*bench).StatusError);
    EXPECT_TRUE(SetHistoryLength(*bench, "0").StatusError);
    EXPECT_TRUE(SetHistoryLength(*bench, "lots").StatusError);
    EXPECT_FALSE(SetHistoryLength(*bench, "5000").StatusError);
    EXPECT_EQ(bench->history.Length(), 5000u);
}

// A debugger run from back in history goes forward through it, and stops
// at a breakpoint on the way still back, which its stop text says.
TEST(HistoryOps, DebuggerRunFromThePast) {
    auto bench = Bench(true);
    (void)StepMany(*bench, "14");  // 13 instructions: three times round the loop
    for (int i = 0; i < 12; ++i) (void)StepBack(*bench);
    ASSERT_EQ(bench->machine.State.PC, 0x0003);
    bench->debugger.ToggleBreakpoint(0x0007);  // JR NZ,loop
    bench->debugger.Begin(bench->machine, RunKind::Run);
    RunResult r = bench->debugger.RunToStop(bench->machine);
    EXPECT_EQ(r.Reason, StopReason::Breakpoint);
    EXPECT_EQ(AppendHistoryBack(*bench, "Stopped"), "Stopped; history: 9 instructions back");
    bench->debugger.ClearBreakpoints();
    bench->debugger.Begin(bench->machine, RunKind::Run);
    r = bench->debugger.RunToStop(bench->machine);
    EXPECT_EQ(r.Reason, StopReason::Halt);
    EXPECT_EQ(AppendHistoryBack(*bench, "Stopped"), "Stopped");
    EXPECT_EQ(bench->machine.Mem[0x8000], 5);
    EXPECT_EQ(bench->history.Size(), 22u);  // on past the newest state to the HALT
}

// At 0100: LD A,1 and nine INC A, print 'a' (function 2), read a key
// (function 1), HALT.
constexpr std::uint8_t kCpmProgram[] = {0x3E, 0x01, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x0E,
                                        0x02, 0x1E, 0x61, 0xCD, 0x05, 0x00, 0x0E, 0x01, 0xCD, 0x05, 0x00, 0x76};

std::unique_ptr<Workbench> CpmBench(bool history) {
    auto bench = std::make_unique<Workbench>();
    std::memcpy(bench->machine.Mem.data() + 0x0100, kCpmProgram, sizeof kCpmProgram);
    bench->machine.State.PC = 0x0100;
    SetCpmEnabled(*bench, true);
    if (history) (void)SetHistoryOn(*bench, true);
    return bench;
}

// The console window's Single Step and Multi-Step with CP/M on: recorded
// per instruction with history on, and otherwise the same as with history
// off (texts, counters, screen, machine), BDOS calls and a key that resumes
// a waiting Multi-Step included.
TEST(HistoryOps, CpmStepsAreRecordedPerInstruction) {
    auto off = CpmBench(false), on = CpmBench(true);
    const Machine start = on->machine;
    auto same = [&](const Changes& a, const Changes& b) {
        testing_support::ExpectSameStep(a, b);
        testing_support::ExpectSameMachine(off->machine, on->machine);
        EXPECT_EQ(off->cpm.console.screen.Text(), on->cpm.console.screen.Text());
    };
    // A Multi-Step of 11 runs ten instructions: each is one Step Back.
    same(StepMany(*off, "11"), StepMany(*on, "11"));
    Changes c = StepBack(*on);
    EXPECT_EQ(c.Status, "history: 1 instruction back");
    EXPECT_EQ(on->machine.State.A, 9);
    for (int i = 0; i < 9; ++i) c = StepBack(*on);
    EXPECT_EQ(c.Status, "history: 10 instructions back");
    EXPECT_EQ(on->machine.Mem, start.Mem);
    EXPECT_EQ(on->machine.State.PC, 0x0100);
    EXPECT_EQ(on->machine.State.TStates, start.State.TStates);
    // Forward through the history again, then on past it.
    EXPECT_EQ(StepMany(*on, "3").Status, "2 instructions run; history: 8 instructions back");
    EXPECT_EQ(StepOnce(*on).Status, "1 instruction run; history: 7 instructions back");
    EXPECT_EQ(StepMany(*on, "8").Status, "7 instructions run");
    same(Changes{}, Changes{});
    for (const char* count : {"4", "3", "2", "9"}) {
        SCOPED_TRACE(count);
        same(StepMany(*off, count), StepMany(*on, count));
    }
    EXPECT_EQ(on->cpm.waitingSteps, 8u);
    same(TypeKey(*off, 'x'), TypeKey(*on, 'x'));
    ASSERT_TRUE(on->machine.State.StopRequested);  // at the HALT
    const Machine end = on->machine;
    same(StepOnce(*off), StepOnce(*on));

    // Back to the start and forward: the key read is replayed, and the
    // wait for it is passed.
    for (int i = 0; i < 100 && !StepBack(*on).Status->starts_with("Step Back: at the start"); ++i) {
    }
    EXPECT_EQ(on->machine.State.PC, 0x0100);
    EXPECT_EQ(on->machine.Mem[0x0300], start.Mem[0x0300]);
    c = StepMany(*on, "100");
    EXPECT_EQ(c.Status, "18 instructions run, stopped at HALT; history: 1 instruction back");  // the second HALT
    EXPECT_EQ(on->machine.Mem, end.Mem);
    EXPECT_EQ(on->machine.State.A, 'x');
    EXPECT_EQ(on->machine.State.TStates, end.State.TStates);
    EXPECT_EQ(on->cpm.waitingSteps, 0u);
}

TEST(HistoryOps, HexViewByteUnderAPosition) {
    constexpr int kStride = 75;
    const struct {
        int position;
        std::optional<std::uint16_t> address;
    } cases[] = {
        {3, std::nullopt},                // the heading
        {kStride + 2, std::nullopt},      // an address
        {kStride + 5, 0x1000},            // byte 0, first digit
        {kStride + 7, 0x1000},            // its space
        {kStride + 26, 0x1007},           // byte 7
        {kStride + 30, 0x1008},           // byte 8, after the wider gap
        {kStride + 51, 0x100F},           // byte F
        {2 * kStride + 55, 0x1010},       // the characters: byte 0 of row 1
        {2 * kStride + 63, std::nullopt}, // their gap
        {2 * kStride + 64, 0x1018},
        {16 * kStride + 71, 0x10FF},
        {17 * kStride, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(HexViewByteAt(0x1000, c.position), c.address) << c.position;
}

}  // namespace
}  // namespace tolvar
