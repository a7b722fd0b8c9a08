// The profiler: hand-counted programs, the sum rule on random programs, and
// the figures alike whichever observed loop ran them.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "debugger/debugger.h"
#include "disasm/annotation.h"
#include "debugger/profiler.h"

namespace tolvar {
namespace {

struct Placed {
    std::uint16_t at;
    std::vector<std::uint8_t> bytes;
};

struct Profiled {
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
    Profiler profiler;
    Debugger dbg;
    RunResult result;

    explicit Profiled(const std::vector<Placed>& code, bool chip = false) {
        for (const Placed& p : code)
            for (std::size_t i = 0; i < p.bytes.size(); ++i) m->Mem[static_cast<std::uint16_t>(p.at + i)] = p.bytes[i];
        m->State.Chip = chip;
        profiler.Attach(m.get());
        dbg.SetObserver({.profiler = &profiler});
    }
    void Run(std::uint64_t budget = 10'000) {
        dbg.budget = budget;
        dbg.Begin(*m, RunKind::Run);
        result = dbg.RunToStop(*m);
    }
};

struct Expected {
    std::uint16_t at;
    std::uint64_t count, tstates;
};
struct ExpectedRoutine {
    std::uint16_t at;
    std::uint64_t calls, inclusive, exclusive, min, max;
};

TEST(Profiler, HandCountedPrograms) {
    const struct {
        const char* name;
        std::vector<Placed> code;
        std::vector<Expected> spots;
        std::vector<ExpectedRoutine> routines;
    } cases[] = {
        {"loop: LD B,3 / DJNZ $ / HALT",
         {{0x0000, {0x06, 0x03, 0x10, 0xFE, 0x76}}},
         {{0x0000, 1, 7}, {0x0002, 3, 13 + 13 + 8}, {0x0004, 1, 4}},
         {}},
        {"nested call",
         {{0x0000, {0x31, 0x00, 0x01, 0xCD, 0x10, 0x00, 0x76}},  // LD SP,0100 / CALL 0010 / HALT
          {0x0010, {0xCD, 0x20, 0x00, 0xC9}},                    // CALL 0020 / RET
          {0x0020, {0x00, 0xC9}}},                               // NOP / RET
         {{0x0000, 1, 10}, {0x0003, 1, 17}, {0x0006, 1, 4}, {0x0010, 1, 17}, {0x0013, 1, 10}, {0x0020, 1, 4},
          {0x0021, 1, 10}},
         {{0x0010, 1, 41, 27, 41, 41}, {0x0020, 1, 14, 14, 14, 14}}},
        {"RST and conditional returns",
         {{0x0000, {0x31, 0x00, 0x01, 0xFF, 0x76}},  // LD SP,0100 / RST 38 / HALT
          {0x0038, {0xAF, 0xC0, 0xC8}}},             // XOR A / RET NZ (not taken) / RET Z
         {{0x0003, 1, 11}, {0x0038, 1, 4}, {0x0039, 1, 5}, {0x003A, 1, 11}},
         {{0x0038, 1, 20, 20, 20, 20}}},
        {"a routine that pops its return address",
         {{0x0000, {0x31, 0x00, 0x01, 0xCD, 0x10, 0x00, 0x76}},  // LD SP,0100 / CALL 0010 / HALT
          {0x0010, {0xCD, 0x20, 0x00, 0xC9}},                    // CALL 0020 / RET (never run)
          {0x0020, {0xE1, 0xC9}}},                               // POP HL / RET: back to 0006
         {{0x0013, 0, 0}, {0x0020, 1, 10}, {0x0021, 1, 10}},
         {{0x0010, 1, 37, 37, 37, 37}}},
        {"PUSH and RET as a jump match no call",
         {{0x0000, {0x31, 0x00, 0x01, 0x21, 0x08, 0x00, 0xE5, 0xC9, 0x76}}},
         {{0x0006, 1, 11}, {0x0007, 1, 10}, {0x0008, 1, 4}},
         {}},
        {"LDIR: one start, every iteration's T-states",
         {{0x0000, {0x21, 0x10, 0x00, 0x11, 0x20, 0x00, 0x01, 0x03, 0x00, 0xED, 0xB0, 0x76}}},
         {{0x0009, 1, 21 + 21 + 16}, {0x000B, 1, 4}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Profiled p(c.code);
        p.Run();
        EXPECT_EQ(p.result.Reason, StopReason::Halt);
        for (const Expected& e : c.spots) {
            EXPECT_EQ(p.profiler.At(e.at).count, e.count) << std::hex << e.at;
            EXPECT_EQ(p.profiler.At(e.at).tstates, e.tstates) << std::hex << e.at;
        }
        std::uint64_t sum = 0, routines = 0;
        for (unsigned a = 0; a < 65536; ++a) {
            sum += p.profiler.At(static_cast<std::uint16_t>(a)).tstates;
            routines += p.profiler.Routine(static_cast<std::uint16_t>(a)).calls;
        }
        EXPECT_EQ(sum, p.result.TStates);
        std::uint64_t expectedCalls = 0;
        for (const ExpectedRoutine& e : c.routines) {
            const Profiler::RoutineFigures& r = p.profiler.Routine(e.at);
            EXPECT_EQ(r.calls, e.calls) << std::hex << e.at;
            EXPECT_EQ(r.inclusive, e.inclusive) << std::hex << e.at;
            EXPECT_EQ(r.exclusive, e.exclusive) << std::hex << e.at;
            EXPECT_EQ(r.min, e.min) << std::hex << e.at;
            EXPECT_EQ(r.max, e.max) << std::hex << e.at;
            expectedCalls += e.calls;
        }
        EXPECT_EQ(routines, expectedCalls) << "no other routine has a completed call";
    }
}

TEST(Profiler, DataReadsAndWritesOfABlockCopy) {
    Profiled p({{0x0000, {0x21, 0x10, 0x00, 0x11, 0x20, 0x00, 0x01, 0x03, 0x00, 0xED, 0xB0, 0x76}}});
    p.Run();
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_EQ(p.profiler.Reads(static_cast<std::uint16_t>(0x10 + k)), 1u);
        EXPECT_EQ(p.profiler.Writes(static_cast<std::uint16_t>(0x20 + k)), 1u);
        EXPECT_EQ(p.profiler.Writes(static_cast<std::uint16_t>(0x10 + k)), 0u);
    }
    // Opcode and operand fetches are not reads.
    EXPECT_EQ(p.profiler.Reads(0x0000), 0u);
    EXPECT_EQ(p.profiler.Reads(0x000A), 0u);
}

TEST(Profiler, MinimumMaximumAndRecursionDeeperThanTheShadowStack) {
    // LD SP,0 / LD B,2 / CALL 0020 / DJNZ back to the CALL / HALT; at 0020
    // a routine whose time depends on B: LD A,B / DEC A / JR NZ back to DEC A / RET
    Profiled p({{0x0000, {0x31, 0x00, 0x00, 0x06, 0x02, 0xCD, 0x20, 0x00, 0x10, 0xFB, 0x76}},
                {0x0020, {0x78, 0x3D, 0x20, 0xFD, 0xC9}}});
    p.Run();
    const Profiler::RoutineFigures& r = p.profiler.Routine(0x0020);
    EXPECT_EQ(r.calls, 2u);
    // B=2: LD A,B 4 + (DEC A 4 + JR 12) + (DEC A 4 + JR 7) + RET 10 = 41; B=1: 4 + 4 + 7 + 10 = 25.
    EXPECT_EQ(r.min, 25u);
    EXPECT_EQ(r.max, 41u);
    EXPECT_EQ(r.inclusive, 66u);
    EXPECT_EQ(r.exclusive, 66u);

    // CALL $ over and over: more frames than the shadow stack holds, the
    // oldest dropped; nothing completes, the sums still hold.
    Profiled deep({{0x0000, {0xCD, 0x00, 0x00}}});
    deep.Run(3 * Profiler::kMaxDepth);
    EXPECT_LE(deep.profiler.Depth(), Profiler::kMaxDepth);
    EXPECT_EQ(deep.profiler.At(0).count, 3 * Profiler::kMaxDepth);
    EXPECT_EQ(deep.profiler.TotalTStates(), deep.result.TStates);
}

// Random bytes everywhere: the counts add up to the instructions run and
// the T-states to the run's, in both instruction semantics, and the
// machine ends as an unprofiled run leaves it. A breakpoint that never
// holds makes the run take the general observed loop: same figures.
TEST(Profiler, SumRuleOnRandomPrograms) {
    std::mt19937 rng(27);
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        const bool chip = trial % 2 == 1;
        std::vector<std::uint8_t> bytes(65536);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        for (std::uint8_t& b : bytes)
            if (b == 0x76) b = 0x00;  // no HALT: the whole budget runs
        const auto sp = static_cast<std::uint16_t>(rng());
        const std::uint64_t budget = 20'000;
        Profiled plain({{0, bytes}}, chip), broken({{0, bytes}}, chip);
        plain.m->State.SP = broken.m->State.SP = sp;
        auto bare = std::make_unique<Machine>(*plain.m);
        plain.Run(budget);
        ASSERT_TRUE(broken.dbg.SetBreakpoint(0x0000, "A = 0 AND A = 1", AnnotationTable{}).Ok);
        broken.Run(budget);
        Debugger unobserved;
        unobserved.budget = budget;
        unobserved.Begin(*bare, RunKind::Run);
        const RunResult r = unobserved.RunToStop(*bare);

        std::uint64_t count = 0, tstates = 0;
        for (unsigned a = 0; a < 65536; ++a) {
            const auto at = static_cast<std::uint16_t>(a);
            const Profiler::Spot& s = plain.profiler.At(at);
            count += s.count;
            tstates += s.tstates;
            ASSERT_EQ(s.count, broken.profiler.At(at).count);
            ASSERT_EQ(s.tstates, broken.profiler.At(at).tstates);
            ASSERT_EQ(plain.profiler.Reads(at), broken.profiler.Reads(at));
            ASSERT_EQ(plain.profiler.Writes(at), broken.profiler.Writes(at));
            const Profiler::RoutineFigures& f = plain.profiler.Routine(at);
            ASSERT_EQ(f.calls, broken.profiler.Routine(at).calls);
            ASSERT_EQ(f.inclusive, broken.profiler.Routine(at).inclusive);
            ASSERT_GE(f.inclusive, f.exclusive);
            ASSERT_LE(f.min, f.max);
        }
        EXPECT_EQ(count, plain.result.Executed);
        EXPECT_EQ(tstates, plain.result.TStates);
        EXPECT_EQ(plain.profiler.TotalTStates(), plain.result.TStates);
        EXPECT_EQ(r.Executed, plain.result.Executed);
        EXPECT_EQ(r.TStates, plain.result.TStates);
        EXPECT_EQ(bare->State.PC, plain.m->State.PC);
        EXPECT_EQ(bare->State.SP, plain.m->State.SP);
        EXPECT_TRUE(bare->Mem == plain.m->Mem);
    }
}

TEST(Profiler, ResetClearsEverything) {
    Profiled p({{0x0000, {0x31, 0x00, 0x01, 0xFF, 0x76}}, {0x0038, {0x32, 0x00, 0x02, 0xC9}}});
    p.Run();
    ASSERT_EQ(p.profiler.Routine(0x0038).calls, 1u);
    p.profiler.Reset();
    EXPECT_EQ(p.profiler.At(0x0003).count, 0u);
    EXPECT_EQ(p.profiler.Writes(0x0200), 0u);
    EXPECT_EQ(p.profiler.Routine(0x0038).calls, 0u);
    EXPECT_EQ(p.profiler.TotalTStates(), 0u);
}

}  // namespace
}  // namespace tolvar
