// The run loop's own risks: R, the flags and StopRequested folded in only at
// write-back, the mark check that skips the run's first instruction, and
// watch hits that end the run after a whole instruction.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/cpu.h"
#include "core/run_loop.h"
#include "core/multi_step.h"
#include "cpu_fixture.h"

namespace tolvar {
namespace {

struct MarksOnly {
    static constexpr bool kMarks = true, kWatch = false, kStepOut = false, kLastTStates = true, kBlockBudget = false;
};
struct Budgeted : run::Plain {
    static constexpr bool kBlockBudget = true;
};
struct WatchOnly {
    static constexpr bool kMarks = false, kWatch = true, kStepOut = false, kLastTStates = true, kBlockBudget = false;
};

// Random code everywhere (LD R,A, LD A,R, EX AF, POP AF, HALT among it):
// one long run, runs cut by a mark hook at random PCs, and single steps must
// leave identical machines, and what the hook sees mid-run must be the
// single-stepped machine at that point.
TEST(RunLoop, LongRunsEqualSingleSteps) {
    std::mt19937 rng(777);
    std::size_t seen = 0;
    for (int trial = 0; trial < 20; ++trial) {
        auto start = test::NewMachine();
        for (std::uint8_t& b : start->Mem) b = static_cast<std::uint8_t>(rng());
        start->State.SP = static_cast<std::uint16_t>(rng());
        start->State.R = static_cast<std::uint8_t>(rng() & 0x7F);
        constexpr std::uint64_t kSteps = 3000;

        // Reference: one ExecuteInstruction at a time, keeping each state.
        auto ref = std::make_unique<Machine>(*start);
        std::vector<MachineState> states;
        for (std::uint64_t k = 0; k < kSteps; ++k) {
            states.push_back(ref->State);
            ExecuteInstruction(*ref);
        }

        // Runs through HALTs: each run ends after one.
        auto runs = std::make_unique<Machine>(*start);
        for (std::uint64_t done = 0; done < kSteps;) done += RunInstructions(*runs, kSteps - done).Executed;
        ASSERT_EQ(test::DiffMachines(*ref, *runs), "") << "trial " << trial;

        // A hook at every address whose byte is below 0x20: the machine it
        // sees is the reference's before that instruction.
        std::array<std::uint8_t, 65536> marks{};
        for (unsigned a = 0; a < 65536; ++a) marks[a] = start->Mem[a] < 0x20;
        auto marked = std::make_unique<Machine>(*start);
        std::uint64_t done = 0;
        while (done < kSteps) {
            run::Setup setup;
            setup.marks = marks.data();
            setup.checkFirstMark = false;
            const run::LoopResult r = run::Run<MarksOnly>(*marked, kSteps - done, setup, [&](const Machine& m) {
                // T-states grow with every instruction, so they find the
                // reference state before this one.
                const auto it = std::lower_bound(states.begin(), states.end(), m.State.TStates,
                                                 [](const MachineState& a, std::uint64_t t) { return a.TStates < t; });
                EXPECT_TRUE(it != states.end() && it->TStates == m.State.TStates);
                if (it != states.end()) {
                    EXPECT_EQ(test::DescribeState(*it), test::DescribeState(m.State));
                }
                ++seen;
                return false;
            });
            done += r.Executed;
        }
        ASSERT_EQ(test::DiffMachines(*ref, *marked), "") << "trial " << trial;
    }
    EXPECT_GT(seen, 1000u);
}

// The hook's view mid-run, checked against the single-step states.
TEST(RunLoop, HookSeesTheWrittenBackMachine) {
    // LD A,5 / LD R,A / INC A / EX AF,AF' / LD A,R / SCF / HALT, marks on
    // every instruction.
    const std::uint8_t code[] = {0x3E, 0x05, 0xED, 0x4F, 0x3C, 0x08, 0xED, 0x5F, 0x37, 0x76};
    auto start = test::NewMachine();
    std::copy(std::begin(code), std::end(code), start->Mem.begin());
    auto ref = std::make_unique<Machine>(*start);
    std::vector<std::unique_ptr<Machine>> before;
    for (int k = 0; k < 7; ++k) {
        before.push_back(std::make_unique<Machine>(*ref));
        ExecuteInstruction(*ref);
    }
    std::array<std::uint8_t, 65536> marks{};
    for (unsigned a : {0u, 2u, 4u, 5u, 6u, 8u, 9u}) marks[a] = 1;
    run::Setup setup;
    setup.marks = marks.data();
    setup.checkFirstMark = false;  // the first instruction runs though marked
    auto m = std::make_unique<Machine>(*start);
    int hooks = 0;
    const run::LoopResult r = run::Run<MarksOnly>(*m, 100, setup, [&](const Machine& seen) {
        ++hooks;
        EXPECT_EQ(test::DiffMachines(*before[static_cast<std::size_t>(hooks)], seen), "") << "hook " << hooks;
        return false;
    });
    EXPECT_EQ(hooks, 6);
    EXPECT_EQ(r.Stop, run::Exit::Halt);
    EXPECT_EQ(r.Executed, 7u);
    EXPECT_EQ(r.LastTStates, 4u);
    EXPECT_TRUE(m->State.StopRequested);
    EXPECT_EQ(test::DiffMachines(*ref, *m), "");

    // Checked from the first instruction: the run stops before it, nothing runs.
    setup.checkFirstMark = true;
    auto fresh = std::make_unique<Machine>(*start);
    fresh->State.StopRequested = true;
    const run::LoopResult none = run::Run<MarksOnly>(*fresh, 100, setup);
    EXPECT_EQ(none.Stop, run::Exit::Mark);
    EXPECT_EQ(none.Executed, 0u);
    EXPECT_EQ(test::DiffMachines(*start, *fresh), "halt: want 0 got 1\n");
}

// A watched byte in the middle of an LDIR's destination: the whole block is
// copied, then the run stops, naming the first watched address written and
// its old value.
TEST(RunLoop, WatchHitInsideLdirEndsAfterTheWholeInstruction) {
    auto m = test::NewMachine();
    const std::uint8_t code[] = {0xED, 0xB0, 0x00};  // LDIR / NOP
    std::copy(std::begin(code), std::end(code), m->Mem.begin());
    for (unsigned k = 0; k < 16; ++k) {
        m->Mem[0x8000 + k] = static_cast<std::uint8_t>(0xA0 + k);
        m->Mem[0x9000 + k] = static_cast<std::uint8_t>(0x10 + k);
    }
    MachineState& s = m->State;
    s.H = 0x80, s.L = 0x00, s.D = 0x90, s.E = 0x00, s.B = 0x00, s.C = 0x10;
    std::array<std::uint8_t, 65536> watch{};
    watch[0x9007] = run::kWatchWriteBit;
    watch[0x9009] = run::kWatchWriteBit;
    watch[0x8003] = run::kWatchReadBit;  // read earlier, but a write wins
    run::Setup setup;
    setup.watch = watch.data();
    const run::LoopResult r = run::Run<WatchOnly>(*m, 10, setup);
    EXPECT_EQ(r.Stop, run::Exit::Watch);
    EXPECT_EQ(r.Executed, 1u);
    EXPECT_TRUE(r.Watch.Write);
    EXPECT_EQ(r.Watch.WriteAddress, 0x9007);
    EXPECT_EQ(r.Watch.WriteOld, 0x17);
    EXPECT_EQ(m->Mem[0x900F], 0xAF);  // the whole block moved
    EXPECT_EQ(s.C, 0);
    EXPECT_EQ(s.PC, 2);
    EXPECT_EQ(r.LastTStates, 15u * 21 + 16);

    // (IX+d) with d >= 80 is above IX (unsigned displacement): LD A,(IX+90H).
    auto x = test::NewMachine();
    const std::uint8_t load[] = {0xDD, 0x7E, 0x90};
    std::copy(std::begin(load), std::end(load), x->Mem.begin());
    x->State.IX = 0x4000;
    x->Mem[0x4090] = 0x5A;
    std::array<std::uint8_t, 65536> watchRead{};
    watchRead[0x4090] = run::kWatchReadBit;
    setup.watch = watchRead.data();
    const run::LoopResult rr = run::Run<WatchOnly>(*x, 10, setup);
    EXPECT_EQ(rr.Stop, run::Exit::Watch);
    EXPECT_FALSE(rr.Watch.Write);
    EXPECT_EQ(rr.Watch.ReadAddress, 0x4090);
    EXPECT_EQ(x->State.A, 0x5A);
}

// A loop of LDIRs with BC = 0 (65,536 steps each): with a block budget the
// run ends after the whole instruction that used it up, R and T-states as
// for that many instructions.
TEST(RunLoop, BlockBudgetEndsTheRunAfterAWholeInstruction) {
    const std::uint8_t code[] = {0x01, 0x00, 0x00, 0xED, 0xB0, 0x18, 0xF9};  // LD BC,0 / LDIR / JR 0000
    auto m = test::NewMachine();
    std::copy(std::begin(code), std::end(code), m->Mem.begin());
    m->State.H = m->State.D = 0x80;  // each LDIR copies memory onto itself
    m->State.L = m->State.E = 0x00;
    auto ref = std::make_unique<Machine>(*m);
    run::Setup setup;
    setup.blockBudget = 3 * 65536 - 1;  // used up by the third LDIR
    const run::LoopResult r = run::Run<Budgeted>(*m, 1000, setup);
    EXPECT_EQ(r.Stop, run::Exit::Limit);
    EXPECT_EQ(r.Executed, 8u);  // LD, LDIR, JR, LD, LDIR, JR, LD, LDIR
    EXPECT_EQ(r.LastTStates, 65535u * 21 + 16);
    EXPECT_EQ(RunInstructions(*ref, 8).Executed, 8u);
    EXPECT_EQ(test::DiffMachines(*ref, *m), "");
}

// What an observed run reports, in both instruction semantics: one step per
// instruction with the PCs a single-stepped machine passes through, T-states
// that add up to the counter's, and writes whose old bytes, put back in
// reverse, give the memory the run started with.
struct Observations {
    std::vector<run::Step> steps;
    std::vector<std::pair<unsigned, unsigned>> writes;  // address, old byte
    std::size_t reads = 0;
};
struct Observing : run::Plain {
    static constexpr bool kObserveSteps = true, kObserveReads = true, kObserveWrites = true;
    static void OnStep(void* o, const run::Step& step) { static_cast<Observations*>(o)->steps.push_back(step); }
    static void OnRead(void* o, unsigned) { ++static_cast<Observations*>(o)->reads; }
    static void OnWrite(void* o, unsigned address, unsigned old) {
        static_cast<Observations*>(o)->writes.emplace_back(address, old);
    }
};

TEST(RunLoop, ObservedRunReportsEveryStepAndWrite) {
    std::mt19937 rng(4242);
    for (const bool chip : {false, true}) {
        for (int trial = 0; trial < 10; ++trial) {
            auto start = test::NewMachine();
            for (std::uint8_t& b : start->Mem) b = static_cast<std::uint8_t>(rng());
            start->State.SP = static_cast<std::uint16_t>(rng());
            start->State.Chip = chip;
            auto ref = std::make_unique<Machine>(*start);
            auto observed = std::make_unique<Machine>(*start);
            Observations seen;
            run::Setup setup;
            setup.observer = &seen;
            const run::LoopResult r = chip ? run::Run<Observing, run::Nmos>(*observed, 2000, setup)
                                           : run::Run<Observing>(*observed, 2000, setup);
            ASSERT_EQ(seen.steps.size(), r.Executed);
            std::uint64_t tstates = 0;
            for (const run::Step& step : seen.steps) {
                ASSERT_EQ(step.pc, ref->State.PC) << "chip " << chip << " trial " << trial;
                ExecuteInstruction(*ref);
                ASSERT_EQ(step.next, ref->State.PC);
                ASSERT_EQ(step.sp, ref->State.SP);
                tstates += step.tstates;
            }
            ASSERT_EQ(test::DiffMachines(*ref, *observed), "");
            EXPECT_EQ(tstates, observed->State.TStates - start->State.TStates);
            for (auto w = seen.writes.rbegin(); w != seen.writes.rend(); ++w)
                observed->Mem[w->first] = static_cast<std::uint8_t>(w->second);
            EXPECT_TRUE(observed->Mem == start->Mem) << "chip " << chip << " trial " << trial;
        }
    }
}

}  // namespace
}  // namespace tolvar
