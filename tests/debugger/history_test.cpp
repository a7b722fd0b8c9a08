// The history: a run recorded (by the debugger or step by step), then
// stepped back, run back and forward again, compared with the states the
// plain run passed through: registers, flags, T-states and all 64 KiB.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "bench/core/mix_program.h"
#include "core/cpm.h"
#include "core/multi_step.h"
#include "debugger/debugger.h"
#include "debugger/history.h"
#include "disasm/annotation.h"
#include "tests/support/test_console.h"

namespace tolvar {
namespace {

std::string fmt_state(const MachineState& s) {
    return fmt::format(
        "A={:02X} F={:02X} BC={:02X}{:02X} DE={:02X}{:02X} HL={:02X}{:02X} alt={:02X}{:02X} {:02X}{:02X} {:02X}{:02X} "
        "{:02X}{:02X} I={:02X} R={:02X} IX={:04X} IY={:04X} SP={:04X} PC={:04X} flags={}{}{}{}{}{} chip={} iff={}{} "
        "im={} wz={:04X} t={}",
        s.A, s.F, s.B, s.C, s.D, s.E, s.H, s.L, s.A_, s.F_, s.B_, s.C_, s.D_, s.E_, s.H_, s.L_, s.I, s.R, s.IX, s.IY,
        s.SP, s.PC, s.FlagS, s.FlagZ, s.FlagH, s.FlagPV, s.FlagN, s.FlagC, s.Chip, s.IFF1, s.IFF2, s.IM, s.WZ,
        s.TStates);
}

// Registers and memory, StopRequested aside (a run's own flag).
::testing::AssertionResult SameMachine(const Machine& a, const Machine& b) {
    MachineState x = a.State, y = b.State;
    x.StopRequested = y.StopRequested = false;
    const std::string dx = fmt_state(x), dy = fmt_state(y);
    if (dx != dy) return ::testing::AssertionFailure() << dx << "\n  vs\n" << dy;
    for (std::size_t i = 0; i < a.Mem.size(); ++i)
        if (a.Mem[i] != b.Mem[i])
            return ::testing::AssertionFailure() << "memory at " << std::hex << i << ": " << +a.Mem[i] << " vs "
                                                 << +b.Mem[i];
    return ::testing::AssertionSuccess();
}

// The machines a plain run passes through: every one from 0 to n.
std::vector<std::unique_ptr<Machine>> Reference(const Machine& start, std::uint64_t n) {
    std::vector<std::unique_ptr<Machine>> states;
    Machine m = start;
    states.push_back(std::make_unique<Machine>(m));
    for (std::uint64_t i = 0; i < n; ++i) {
        RunInstructions(m, 1);
        states.push_back(std::make_unique<Machine>(m));
    }
    return states;
}

// A random program over all of memory (no HALT, so that it never stands
// still) with random registers.
Machine RandomMachine(unsigned seed, bool chip) {
    std::mt19937 rng(seed);
    Machine m;
    for (auto& b : m.Mem) {
        b = static_cast<std::uint8_t>(rng());
        if (b == 0x76) b = 0;
    }
    MachineState& s = m.State;
    std::uint8_t* regs[] = {&s.A, &s.B, &s.C, &s.D, &s.E, &s.H, &s.L, &s.A_, &s.B_, &s.C_, &s.D_, &s.E_, &s.H_, &s.L_};
    for (std::uint8_t* r : regs) *r = static_cast<std::uint8_t>(rng());
    s.IX = static_cast<std::uint16_t>(rng());
    s.IY = static_cast<std::uint16_t>(rng());
    s.SP = static_cast<std::uint16_t>(rng());
    s.PC = static_cast<std::uint16_t>(rng());
    s.FlagC = rng() & 1;
    s.FlagZ = rng() & 1;
    s.Chip = chip;
    return m;
}

Machine MixMachine() {
    Machine m;
    std::memcpy(m.Mem.data(), bench::kProgram, sizeof bench::kProgram);
    return m;
}

constexpr std::uint64_t kN = 3000;

struct Case {
    const char* name;
    Machine start;
    bool byDebugger;  // recorded by a debugger run, else by RunRecorded in pieces
};

std::vector<Case> Cases() {
    return {{"random spec", RandomMachine(1, false), true},
            {"random chip", RandomMachine(2, true), false},
            {"random chip by debugger", RandomMachine(3, true), true},
            {"random spec by steps", RandomMachine(4, false), false},
            {"mix", MixMachine(), true},
            {"mix chip by steps", [] { Machine m = MixMachine(); m.State.Chip = true; return m; }(), false}};
}

void Record(Machine& m, History& h, bool byDebugger, std::uint64_t n) {
    if (byDebugger) {
        Debugger dbg;
        dbg.SetObserver({.history = &h});
        dbg.budget = n;
        dbg.Begin(m, RunKind::Run);
        const RunResult r = dbg.RunToStop(m);
        ASSERT_EQ(r.Executed, n);
    } else {
        // Uneven pieces, as Multi-Step presses would make.
        std::uint64_t done = 0;
        for (std::uint64_t piece = 1; done < n; piece = piece * 3 % 101 + 1)
            done += h.RunRecorded(m, std::min(piece, n - done)).Executed;
    }
}

TEST(History, StepBackAndForwardArriveAtTheRecordedStates) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto ref = Reference(c.start, kN);
        Machine m = c.start;
        History h(kN);  // a checkpoint every 256 instructions
        Record(m, h, c.byDebugger, kN);
        ASSERT_TRUE(SameMachine(m, *ref[kN]));
        ASSERT_EQ(h.Size(), kN);
        std::uint64_t at = kN;
        // Back by a table of distances (into and across intervals), each
        // arrival the recorded state; then forward the same way.
        for (std::uint64_t k : {1, 1, 2, 61, 64, 65, 127, 500, 1, 2000}) {
            SCOPED_TRACE(k);
            ASSERT_EQ(h.StepBack(m, k), k);
            at -= k;
            ASSERT_EQ(h.Back(), kN - at);
            ASSERT_TRUE(SameMachine(m, *ref[at]));
        }
        EXPECT_EQ(h.StepBack(m, 10'000), at);
        at = 0;
        ASSERT_TRUE(SameMachine(m, *ref[0]));
        for (std::uint64_t k : {1, 63, 1, 200, 1, 777}) {
            ASSERT_EQ(h.Forward(m, k), k);
            at += k;
            ASSERT_TRUE(SameMachine(m, *ref[at]));
        }
        h.ToPresent(m);
        EXPECT_TRUE(SameMachine(m, *ref[kN]));
        EXPECT_EQ(h.Back(), 0u);
    }
}

TEST(History, ReverseRunFindsTheLastBreakpointWriteAndRead) {
    const Machine start = MixMachine();
    const auto ref = Reference(start, kN);
    auto lastAt = [&](std::uint16_t pc) {
        std::uint64_t i = kN;
        while (ref[--i]->State.PC != pc) {}
        return i;
    };
    Machine m = start;
    History h;
    Record(m, h, true, kN);
    Debugger dbg;
    dbg.SetObserver({.history = &h});

    // A breakpoint: before the last CALL of the work routine.
    ASSERT_TRUE(dbg.SetBreakpoint(0x005A, "", AnnotationTable{}).Ok);
    History::ReverseResult r = h.ReverseRun(m, dbg);
    EXPECT_EQ(r.Reason, History::Stop::Breakpoint);
    EXPECT_TRUE(SameMachine(m, *ref[lastAt(0x005A)]));
    EXPECT_EQ(r.Steps, kN - lastAt(0x005A));
    // Again from there: the visit before (a run back never stops where it starts).
    const std::uint64_t first = lastAt(0x005A);
    r = h.ReverseRun(m, dbg);
    EXPECT_LT(kN - h.Back(), first);
    EXPECT_EQ(m.State.PC, 0x005A);
    dbg.ClearBreakpoints();
    h.ToPresent(m);

    // A watched write of 8200 (LD (08200H),HL at 0054) and the same byte
    // asked for by "Who wrote this?".
    dbg.AddWatchpoint({.address = 0x8200, .length = 1, .access = kWatchWrite});
    r = h.ReverseRun(m, dbg);
    EXPECT_EQ(r.Reason, History::Stop::Watch);
    EXPECT_EQ(r.Address, 0x8200);
    EXPECT_TRUE(r.Write);
    EXPECT_TRUE(SameMachine(m, *ref[lastAt(0x0054)]));
    h.ToPresent(m);
    ASSERT_TRUE(h.WhoWrote(m, 0x8200));
    EXPECT_TRUE(SameMachine(m, *ref[lastAt(0x0054)]));
    h.ToPresent(m);
    EXPECT_FALSE(h.WhoWrote(m, 0x4000));
    EXPECT_EQ(h.Back(), 0u);

    // A watched read of 8001: LD A,(HL) with HL = 8001, the LDIR or
    // LD HL,(08000H), whichever ran last.
    dbg.RemoveWatchpoint(0);
    dbg.AddWatchpoint({.address = 0x8001, .length = 1, .access = kWatchRead});
    r = h.ReverseRun(m, dbg);
    EXPECT_EQ(r.Reason, History::Stop::Watch);
    EXPECT_FALSE(r.Write);
    std::uint64_t reader = kN;
    for (;;) {
        const MachineState& s = ref[--reader]->State;
        if (s.PC == 0x004F || s.PC == 0x004A || (s.PC == 0x001C && s.H == 0x80 && s.L == 0x01)) break;
    }
    EXPECT_TRUE(SameMachine(m, *ref[reader]));

    // Nothing to stop at: the start of the history.
    dbg.RemoveWatchpoint(0);
    r = h.ReverseRun(m, dbg);
    EXPECT_EQ(r.Reason, History::Stop::Start);
    EXPECT_TRUE(SameMachine(m, *ref[0]));
}

TEST(History, StepBackOverUndoesAWholeCall) {
    const Machine start = MixMachine();
    const auto ref = Reference(start, kN);
    // Stop right after a RET of the work routine (0077): PC 0032.
    std::uint64_t n = kN;
    while (ref[n]->State.PC != 0x0032) --n;
    Machine m = start;
    History h;
    Record(m, h, true, n);
    std::uint64_t call = n;
    while (ref[call]->State.PC != 0x002F) --call;
    EXPECT_EQ(h.StepBackOver(m), n - call);
    EXPECT_TRUE(SameMachine(m, *ref[call]));  // before the CALL 005A
    // Anything else: one instruction.
    EXPECT_EQ(h.StepBackOver(m), 1u);
    EXPECT_TRUE(SameMachine(m, *ref[call - 1]));
}

TEST(History, TheRingDropsTheOldestIntervals) {
    const Machine start = RandomMachine(7, false);
    const std::uint64_t n = 5000;
    const auto ref = Reference(start, n);
    Machine m = start;
    History h(300);
    Record(m, h, false, n);
    EXPECT_GE(h.Size(), 300u);
    EXPECT_LT(h.Size(), n);
    const std::uint64_t back = h.StepBack(m, n);
    EXPECT_EQ(back, h.Size());
    EXPECT_EQ(h.Behind(), 0u);
    EXPECT_TRUE(SameMachine(m, *ref[n - back]));
    h.ToPresent(m);
    EXPECT_TRUE(SameMachine(m, *ref[n]));
}

TEST(History, BlockInstructionsAndEdits) {
    // LD HL,1000 / LD DE,1001 / LD BC,2000 / LD (HL),A5 / LDIR / LDDR-free tail
    Machine m;
    const std::uint8_t program[] = {0x21, 0x00, 0x10, 0x11, 0x01, 0x10, 0x01, 0x00, 0x20,
                                    0x36, 0xA5, 0xED, 0xB0, 0x00};
    std::memcpy(m.Mem.data(), program, sizeof program);
    const auto ref = Reference(m, 6);
    History h;
    h.RunRecorded(m, 6);
    ASSERT_TRUE(SameMachine(m, *ref[6]));
    EXPECT_EQ(h.StepBack(m, 2), 2u);  // back over the NOP and the 8 KiB LDIR
    EXPECT_TRUE(SameMachine(m, *ref[4]));
    h.Forward(m, 1);
    EXPECT_TRUE(SameMachine(m, *ref[5]));

    // An edit back in history: what came after it goes, the edit stays.
    m.State.A = 0x42;
    m.Mem[0x9000] = 0x17;
    h.Sync(m);
    EXPECT_EQ(h.Back(), 0u);
    EXPECT_EQ(h.Size(), 5u);
    h.RunRecorded(m, 1);
    h.StepBack(m, 1);
    EXPECT_EQ(m.State.A, 0x42);
    EXPECT_EQ(m.Mem[0x9000], 0x17);
    // Back across the edit: the state before it.
    h.StepBack(m, 1);
    EXPECT_TRUE(SameMachine(m, *ref[4]));
    h.ToPresent(m);
    EXPECT_EQ(m.Mem[0x9000], 0x17);

    // A run that writes more than the whole log holds starts a new history.
    History small(16);
    Machine big;
    std::memcpy(big.Mem.data(), program, sizeof program);
    small.RunRecorded(big, 6);
    EXPECT_EQ(small.StepBack(big, 6), 0u);
}

using Console = testing_support::TestConsole;

TEST(History, ConsoleInputIsReplayed) {
    // Read a line (function 10) into 0200, then add its first two bytes.
    //   0100 LD C,10 / LD DE,0200 / CALL 5 / LD A,(0202) / LD HL,0203 / ADD A,(HL) / HALT
    const std::uint8_t program[] = {0x0E, 0x0A, 0x11, 0x00, 0x02, 0xCD, 0x05, 0x00, 0x3A,
                                    0x02, 0x02, 0x21, 0x03, 0x02, 0x86, 0x76};
    auto m = std::make_unique<Machine>();
    Console console;
    CpmEnvironment env{console};
    env.SetUp(*m, {});
    std::memcpy(m->Mem.data() + kCpmTpa, program, sizeof program);
    m->Mem[0x0200] = 8;
    m->State.PC = kCpmTpa;
    Debugger dbg;
    dbg.SetCpm(&env);
    History h;
    dbg.SetObserver({.history = &h});
    for (char c : std::string("hi\r")) console.input.push_back(static_cast<std::uint8_t>(c));
    dbg.Begin(*m, RunKind::Run);
    ASSERT_EQ(dbg.RunToStop(*m).Reason, StopReason::Halt);
    const Machine end = *m;
    EXPECT_EQ(end.State.A, static_cast<std::uint8_t>('h' + 'i'));

    // Back before the call, then forward again: the same line, no input asked.
    h.StepBack(*m, h.Size());
    EXPECT_EQ(m->State.PC, kCpmTpa);
    EXPECT_EQ(m->Mem[0x0202], 0);
    h.ToPresent(*m);
    EXPECT_TRUE(SameMachine(*m, end));
    EXPECT_TRUE(console.input.empty());
}

// Print 'a' (function 2), read a key (function 1) into 0300, read a line
// (function 10) into 0200, then A = its first character + 1 and HALT.
//   0100 LD C,2 / LD E,'a' / CALL 5 / LD C,1 / CALL 5 / LD (0300),A
//   010F LD C,10 / LD DE,0200 / CALL 5 / LD A,(0202) / INC A / HALT
constexpr std::uint8_t kReader[] = {0x0E, 0x02, 0x1E, 0x61, 0xCD, 0x05, 0x00, 0x0E, 0x01, 0xCD, 0x05, 0x00, 0x32, 0x00,
                                    0x03, 0x0E, 0x0A, 0x11, 0x00, 0x02, 0xCD, 0x05, 0x00, 0x3A, 0x02, 0x02, 0x3C, 0x76};
constexpr std::uint16_t kAfterLine = 0x0117;  // LD A,(0202)

struct Reader {
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
    Console console;
    CpmEnvironment env{console};
    Reader() {
        env.SetUp(*m, {});
        std::memcpy(m->Mem.data() + kCpmTpa, kReader, sizeof kReader);
        m->Mem[0x0200] = 8;
        m->State.PC = kCpmTpa;
    }
};

// Single Step and Multi-Step with the CP/M environment: recorded, they make
// exactly the plain environment's runs (counts, stops, output, machine) in
// pieces of every size, the input arriving while a call waits; every
// instruction is recorded (a BDOS call as its JP and HALT); back to the start
// and forward again in the same pieces, the recorded input is replayed.
TEST(History, CpmStepsAreRecordedPerInstruction) {
    for (std::uint64_t piece : {1, 2, 3, 7, 1000}) {
        SCOPED_TRACE(piece);
        Reader plain, rec;
        History h;
        plain.console.input = rec.console.input = {'x'};
        std::vector<CpmRunResult> runs;
        std::vector<std::unique_ptr<Machine>> states;
        for (int k = 0; k < 200 && !rec.m->State.StopRequested; ++k) {
            const CpmRunResult p = plain.env.Run(*plain.m, piece), r = h.RunCpm(*rec.m, rec.env, piece);
            ASSERT_EQ(p.Executed, r.Executed);
            ASSERT_EQ(p.Stop, r.Stop);
            ASSERT_EQ(p.Halted, r.Halted);
            ASSERT_EQ(p.Message, r.Message);
            ASSERT_TRUE(SameMachine(*plain.m, *rec.m));
            runs.push_back(r);
            states.push_back(std::make_unique<Machine>(*rec.m));
            if (r.Stop == CpmStop::NeedInput && rec.console.input.empty())
                for (char c : std::string("hi\r")) {
                    plain.console.input.push_back(static_cast<std::uint8_t>(c));
                    rec.console.input.push_back(static_cast<std::uint8_t>(c));
                }
        }
        ASSERT_TRUE(rec.m->State.StopRequested);
        EXPECT_EQ(rec.m->State.A, 'h' + 1);
        EXPECT_EQ(rec.m->Mem[0x0300], 'x');
        EXPECT_EQ(rec.console.out, plain.console.out);

        // One Step Back undoes the HALT; the start is reached instruction
        // by instruction.
        EXPECT_EQ(h.StepBack(*rec.m), 1u);
        EXPECT_EQ(rec.m->State.PC, 0x011B);
        std::uint64_t back = 1;
        while (h.StepBack(*rec.m) == 1) ++back;
        EXPECT_EQ(back, h.Size());
        Reader start;
        EXPECT_TRUE(SameMachine(*rec.m, *start.m));

        // Forward again in the same pieces, no input queued: the calls are
        // not made again, and the one that waited for input goes on to its
        // retry; the same instructions counted, the same end.
        const std::string out = rec.console.out;
        std::uint64_t recorded = 0, replayed = 0;
        for (const CpmRunResult& run : runs) recorded += run.Executed;
        for (int k = 0; k < 200 && !rec.m->State.StopRequested; ++k) {
            const CpmRunResult r = h.RunCpm(*rec.m, rec.env, piece);
            ASSERT_EQ(r.Stop, CpmStop::None) << k;
            replayed += r.Executed;
        }
        EXPECT_EQ(replayed, recorded);
        EXPECT_TRUE(SameMachine(*rec.m, *states.back()));
        EXPECT_EQ(rec.console.out, out);  // the calls were not made again
        EXPECT_EQ(h.Back(), 0u);
        EXPECT_EQ(h.Size(), back);
    }
}

// A debugger run started back in history goes forward through it: the
// recorded console input is read again (none is queued), breakpoints met
// on the way stop it, and the history stays whole. Only an edit while back
// discards what came after.
TEST(History, DebuggerRunFromThePastReplaysTheRecordedRun) {
    Reader r;
    Debugger dbg;
    dbg.SetCpm(&r.env);
    History h;
    dbg.SetObserver({.history = &h});
    for (char c : std::string("xhi\r")) r.console.input.push_back(static_cast<std::uint8_t>(c));
    dbg.Begin(*r.m, RunKind::Run);
    ASSERT_EQ(dbg.RunToStop(*r.m).Reason, StopReason::Halt);
    const Machine end = *r.m;
    const std::uint64_t size = h.Size();
    const std::string out = r.console.out;
    struct Row {
        std::uint64_t back;
        bool breakpoint;  // at the instruction after the line read
        std::uint64_t chunk;
    };
    for (const Row row : {Row{1, false, kRunChunk}, Row{4, false, 1}, Row{size / 2, false, 2}, Row{size, false, kRunChunk},
                          Row{size, true, kRunChunk}, Row{size, false, 1}, Row{size, true, 3}}) {
        SCOPED_TRACE(fmt::format("back {} break {} chunk {}", row.back, row.breakpoint, row.chunk));
        ASSERT_EQ(h.StepBack(*r.m, row.back), row.back);
        const bool beforeBreak = r.m->State.PC < kAfterLine && r.m->State.PC >= kCpmTpa;
        if (row.breakpoint) (void)dbg.SetBreakpoint(kAfterLine, "", AnnotationTable{});
        auto run = [&] {
            dbg.Begin(*r.m, RunKind::Run);
            RunResult res;
            do res = dbg.Continue(*r.m, row.chunk);
            while (res.Reason == StopReason::Running);
            return res;
        };
        if (row.breakpoint && beforeBreak) {
            ASSERT_EQ(run().Reason, StopReason::Breakpoint);
            EXPECT_EQ(r.m->State.PC, kAfterLine);
            EXPECT_EQ(r.m->Mem[0x0202], 'h');
            EXPECT_GT(h.Back(), 0u);
        }
        dbg.ClearBreakpoints();
        ASSERT_EQ(run().Reason, StopReason::Halt);
        EXPECT_TRUE(SameMachine(*r.m, end));
        EXPECT_EQ(r.console.out, out);
        EXPECT_EQ(h.Back(), 0u);
        EXPECT_EQ(h.Size(), size);
    }

    // A wait for input recorded, then the call made again by a new run: going
    // forward passes the wait and counts what the two runs counted.
    {
        Reader w;
        Debugger d;
        d.SetCpm(&w.env);
        History wh;
        d.SetObserver({.history = &wh});
        w.console.input = {'x'};
        d.Begin(*w.m, RunKind::Run);
        const RunResult first = d.RunToStop(*w.m);
        ASSERT_EQ(first.Cpm, CpmStop::NeedInput);
        for (char c : std::string("hi\r")) w.console.input.push_back(static_cast<std::uint8_t>(c));
        d.Begin(*w.m, RunKind::Run);
        const RunResult second = d.RunToStop(*w.m);
        ASSERT_EQ(second.Reason, StopReason::Halt);
        const Machine wend = *w.m;
        const std::string wout = w.console.out;
        wh.StepBack(*w.m, wh.Size());
        d.Begin(*w.m, RunKind::Run);
        const RunResult again = d.RunToStop(*w.m);
        EXPECT_EQ(again.Reason, StopReason::Halt);
        EXPECT_EQ(again.Executed, first.Executed + second.Executed);
        EXPECT_TRUE(SameMachine(*w.m, wend));
        EXPECT_EQ(w.console.out, wout);
        EXPECT_EQ(wh.Back(), 0u);
    }

    // An edit while back: the history after it goes, and the program asks
    // for its input again.
    h.StepBack(*r.m, size);
    r.m->Mem[0x0200] = 4;
    dbg.Begin(*r.m, RunKind::Run);
    const RunResult waits = dbg.RunToStop(*r.m);
    EXPECT_EQ(waits.Reason, StopReason::Cpm);
    EXPECT_EQ(waits.Cpm, CpmStop::NeedInput);
    EXPECT_LT(h.Size(), size);
}

// The same without CP/M, across edits made between runs: a register and a
// byte changed at the present come back where they were made.
TEST(History, DebuggerRunFromThePastAppliesTheEditsOnTheWay) {
    Machine m = MixMachine();
    History h(4096);
    Debugger dbg;
    dbg.SetObserver({.history = &h});
    auto run = [&](std::uint64_t n, std::uint64_t chunk) {
        dbg.budget = n;
        dbg.Begin(m, RunKind::Run);
        RunResult res;
        do res = dbg.Continue(m, chunk);
        while (res.Reason == StopReason::Running);
        return res;
    };
    run(700, kRunChunk);
    m.State.A ^= 0x5A;
    m.Mem[0x9000] ^= 0xFF;
    run(300, kRunChunk);
    m.State.B ^= 1;
    run(1000, kRunChunk);
    const auto end = std::make_unique<Machine>(m);
    const std::uint64_t size = h.Size();
    ASSERT_EQ(size, 2000u);
    for (const std::uint64_t back : {1u, 999u, 1000u, 1001u, 1299u, 1300u, 1301u, 2000u}) {
        for (const std::uint64_t chunk : {std::uint64_t{7}, kRunChunk}) {
            SCOPED_TRACE(fmt::format("back {} chunk {}", back, chunk));
            h.StepBack(m, back);
            EXPECT_EQ(run(back, chunk).Executed, back);
            EXPECT_TRUE(SameMachine(m, *end));
            EXPECT_EQ(h.Back(), 0u);
            EXPECT_EQ(h.Size(), size);
        }
    }
    // A short history whose rings have wrapped: the run re-records across
    // the rings' ends.
    {
        Machine w = MixMachine();
        History small(200);
        Debugger d;
        d.SetObserver({.history = &small});
        d.budget = 5000;
        d.Begin(w, RunKind::Run);
        d.RunToStop(w);
        const auto wend = std::make_unique<Machine>(w);
        const std::uint64_t kept = small.Size();
        for (const std::uint64_t chunk : {std::uint64_t{5}, kRunChunk}) {
            ASSERT_EQ(small.StepBack(w, kept), kept);
            d.budget = kept;
            d.Begin(w, RunKind::Run);
            RunResult res;
            do res = d.Continue(w, chunk);
            while (res.Reason == StopReason::Running);
            EXPECT_TRUE(SameMachine(w, *wend));
            EXPECT_EQ(small.Size(), kept);
        }
    }

    // A breakpoint on the way stops the run there, still back in history.
    h.StepBack(m, 1500);
    h.Forward(m, 10);
    const std::uint16_t target = m.State.PC;
    h.StepBack(m, 10);
    (void)dbg.SetBreakpoint(target, "", AnnotationTable{});
    const RunResult hit = run(5000, kRunChunk);
    EXPECT_EQ(hit.Reason, StopReason::Breakpoint);
    EXPECT_GE(hit.Executed, 1u);
    EXPECT_LE(hit.Executed, 10u);
    EXPECT_EQ(m.State.PC, target);
    EXPECT_EQ(h.Back(), 1500u - hit.Executed);
}

// Hits count going backwards as going forward: a reverse run counts one on
// each breakpoint it comes back to whose condition holds there, and passes
// those its caller's hit rule says to go on from.
TEST(History, ReverseRunCountsBreakpointHits) {
    // LD B,5 / loop: NOP / DJNZ loop / HALT: the NOP at 0002 runs with B = 5..1.
    const std::uint8_t program[] = {0x06, 0x05, 0x00, 0x10, 0xFD, 0x76};
    const struct {
        const char* condition;
        std::uint64_t stopAt;  // the hit (counted backwards) the run stops at; 0: none
        std::uint8_t b;        // B there
        std::uint64_t hits;    // counted by the reverse run
    } cases[] = {
        {"", 1, 1, 1},       // the first met: the last pass
        {"", 3, 3, 3},       // a hit rule ">= 3"
        {"", 5, 5, 5},
        {"", 6, 0, 5},       // never: the start, every pass counted
        {"B >= 4", 1, 4, 1}, // passes whose condition fails count nothing
        {"B = 9", 1, 0, 0},
    };
    // The program run to its HALT, recorded.
    struct Ran {
        Machine m;
        History h;
        Debugger dbg;
    };
    const auto ranToHalt = [&] {
        auto r = std::make_unique<Ran>();
        std::memcpy(r->m.Mem.data(), program, sizeof program);
        r->dbg.SetObserver({.history = &r->h});
        r->dbg.Begin(r->m, RunKind::Run);
        EXPECT_EQ(r->dbg.RunToStop(r->m).Reason, StopReason::Halt);
        return r;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("'{}' stop at {}", c.condition, c.stopAt));
        const auto ran = ranToHalt();
        Machine& m = ran->m;
        History& h = ran->h;
        Debugger& dbg = ran->dbg;
        ASSERT_TRUE(dbg.SetBreakpoint(0x0002, c.condition, AnnotationTable{}).Ok);
        std::uint64_t seen = 0;
        const History::ReverseResult r =
            h.ReverseRun(m, dbg, [&](const Machine&) { return ++seen < c.stopAt; });
        EXPECT_EQ(dbg.Breakpoints().at(0x0002).hits, c.hits);
        if (c.b == 0) {
            EXPECT_EQ(r.Reason, History::Stop::Start);
            EXPECT_EQ(m.State.PC, 0x0000);
        } else {
            EXPECT_EQ(r.Reason, History::Stop::Breakpoint);
            EXPECT_EQ(m.State.PC, 0x0002);
            EXPECT_EQ(m.State.B, c.b);
        }
    }
    // Without a hit rule the first breakpoint met stops, counted once.
    const auto ran = ranToHalt();
    Machine& m = ran->m;
    History& h = ran->h;
    Debugger& dbg = ran->dbg;
    dbg.ToggleBreakpoint(0x0002);
    EXPECT_EQ(h.ReverseRun(m, dbg).Reason, History::Stop::Breakpoint);
    EXPECT_EQ(h.ReverseRun(m, dbg).Reason, History::Stop::Breakpoint);
    EXPECT_EQ(m.State.B, 2);
    EXPECT_EQ(dbg.Breakpoints().at(0x0002).hits, 2u);
}

}  // namespace
}  // namespace tolvar
