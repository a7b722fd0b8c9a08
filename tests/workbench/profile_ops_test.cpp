// The Profile window's switches: steps and runs end the same with profiling
// on as off (history on or off), the profile counts what they ran and the
// history still records it, off counts nothing, Reset, and "Mark executed
// code".

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/workbench/same_steps.h"
#include "workbench/history_ops.h"
#include "workbench/operations.h"
#include "workbench/profile_ops.h"
#include "workbench/workbench.h"

namespace tolvar {
namespace {

// LD HL,8000 / loop: INC (HL) / LD A,(HL) / CP 5 / JR NZ,loop / HALT / NOP
constexpr std::uint8_t kProgram[] = {0x21, 0x00, 0x80, 0x34, 0x7E, 0xFE, 0x05, 0x20, 0xFA, 0x76, 0x00};

std::unique_ptr<Workbench> Bench(bool profile, bool history) {
    auto bench = std::make_unique<Workbench>();
    std::memcpy(bench->machine.Mem.data(), kProgram, sizeof kProgram);
    if (profile) (void)SetProfileOn(*bench, true);
    if (history) (void)SetHistoryOn(*bench, true);
    return bench;
}

TEST(ProfileOps, StepsEndTheSameAndAreCounted) {
    for (const bool history : {false, true}) {
        for (const char* count : {"1", "2", "5", "13", "40", "x"}) {
            SCOPED_TRACE(std::string(count) + (history ? " with history" : ""));
            auto off = Bench(false, history), on = Bench(true, history);
            testing_support::ExpectSameStep(StepMany(*off, count), StepMany(*on, count));
            testing_support::ExpectSameStep(StepOnce(*off), StepOnce(*on));
            testing_support::ExpectSameMachine(off->machine, on->machine);
            // Every T-state of the steps is in the profile.
            EXPECT_EQ(on->profiler->TotalTStates(), on->machine.State.TStates);
        }
    }
}

TEST(ProfileOps, HistoryRecordsProfiledSteps) {
    auto bench = Bench(true, true);
    (void)StepMany(*bench, "30");  // stops after the HALT: LD, the loop five times, HALT
    EXPECT_EQ(bench->profiler->At(0x0003).count, 5u);
    EXPECT_EQ(bench->profiler->At(0x0009).count, 1u);
    EXPECT_EQ(bench->profiler->Writes(0x8000), 5u);
    EXPECT_EQ(bench->profiler->Reads(0x8000), 10u);  // INC (HL) and LD A,(HL)
    for (int i = 0; i < 22; ++i) (void)StepBack(*bench);
    EXPECT_EQ(bench->machine.State.PC, 0x0000);
    EXPECT_EQ(bench->machine.Mem[0x8000], 0);
    // Forward through the history: the machine as before, not counted again.
    (void)StepMany(*bench, "30");
    EXPECT_EQ(bench->machine.Mem[0x8000], 5);
    EXPECT_EQ(bench->profiler->At(0x0003).count, 5u);
}

TEST(ProfileOps, OffResetAndDebuggerRuns) {
    auto bench = Bench(true, false);
    bench->debugger.Begin(bench->machine, RunKind::Run);
    (void)bench->debugger.RunToStop(bench->machine);
    EXPECT_EQ(bench->profiler->At(0x0007).count, 5u);
    EXPECT_EQ(bench->profiler->TotalTStates(), bench->machine.State.TStates);

    (void)ResetProfile(*bench);
    EXPECT_EQ(bench->profiler->TotalTStates(), 0u);
    EXPECT_EQ(bench->profiler->At(0x0007).count, 0u);

    (void)SetProfileOn(*bench, false);
    EXPECT_FALSE(bench->ProfileOn());
    bench->machine.State.PC = 0;
    (void)StepMany(*bench, "5");
    bench->debugger.Begin(bench->machine, RunKind::Run);
    (void)bench->debugger.RunToStop(bench->machine);
    EXPECT_EQ(bench->profiler->TotalTStates(), 0u);
}

TEST(ProfileOps, MarkExecutedCodesWhatRanAndReadsAsData) {
    auto bench = std::make_unique<Workbench>();
    EXPECT_TRUE(MarkExecuted(*bench).StatusError);  // nothing profiled yet
    bench = Bench(true, false);
    bench->annotations.SetCode(0x0100, ControlCode::CodeByte);
    (void)StepMany(*bench, "30");
    const Changes c = MarkExecuted(*bench);
    EXPECT_TRUE(c.Pane);
    EXPECT_FALSE(c.StatusError);
    EXPECT_EQ(bench->annotations.Code(0x0000), ControlCode::CodeInstruction);
    EXPECT_EQ(bench->annotations.Code(0x0009), ControlCode::CodeInstruction);
    EXPECT_EQ(bench->annotations.Code(0x000A), ControlCode::CodeNone);
    EXPECT_EQ(bench->annotations.Code(0x8000), ControlCode::CodeByte);
    EXPECT_EQ(bench->annotations.Code(0x0100), ControlCode::CodeByte);  // untouched bytes keep theirs
    EXPECT_EQ(c.Status, "Mark executed code: 11 bytes coded");
    EXPECT_EQ(bench->machine.State.PC, 0x0009);
    EXPECT_EQ(InstructionAtPc(*bench), 1u);  // the HALT
}

TEST(ProfileOps, HeatColourGoesFromPaleToOrangeAndLeavesIdleLines) {
    EXPECT_EQ(HeatColour(0, 100), std::nullopt);
    EXPECT_EQ(HeatColour(5, 0), std::nullopt);
    EXPECT_EQ(HeatColour(100, 100), 0xFFA850u);
    std::uint32_t last = 0xFFFFFFu;
    for (std::uint64_t t : {1, 10, 99, 1000, 100000}) {
        const std::uint32_t c = *HeatColour(t, 100000);
        EXPECT_LT(c & 0xFFFF, last & 0xFFFF) << t;  // green and blue fall as the heat rises
        EXPECT_EQ(c >> 16, 0xFFu);
        last = c;
    }
}

}  // namespace
}  // namespace tolvar
