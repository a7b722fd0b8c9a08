// The debugger's run loop against the plain Multi-Step loop on the same
// program: with no breakpoints, and with 10 breakpoints (one with a
// condition, on a line the loop passes every time) and a watchpoint. Also
// the time of one run chunk, which bounds how long Stop waits, and the cost
// of setting many breakpoints and watchpoints.
//
//   tolvar_bench_debug                       Google Benchmark, wall clock
//   tolvar_bench_debug --count MODE N        runs N instructions once, for
//                                            valgrind --tool=callgrind
//   MODE: plain | run | loaded, or a part of loaded alone:
//         offpath (the nine breakpoints off the loop's path), cond (the
//         conditional breakpoint), watch (the watchpoint); loaded-w and
//         watch-w: the same with a watchpoint of writes only (the default
//         kind) instead of reads and writes; on the CPU benchmark mix
//         (bench/core/mix_program.h): mix-run (a debugger run with nothing
//         set), mix-observed (the observed loop, a profiler alone),
//         mix-history (history on: every instruction recorded; it also
//         prints the history's bytes per instruction kept)
//
// The history's own cases: BM_DebuggerHistory (a run recorded) and
// BM_StepBackMillion (1,000,000 instructions back and forward again).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/core/mix_program.h"
#include "core/multi_step.h"
#include "debugger/history.h"
#include "debugger/profiler.h"
#include "disasm/annotation.h"
#include "debugger/debugger.h"

namespace {

using tolvar::Debugger;
using tolvar::Machine;

// A loop that reads, adds, writes memory and calls a routine that pushes.
constexpr std::uint8_t kMain[] = {
    0x21, 0x00, 0x80,  // 0000  LD HL,8000H
    0x06, 0x00,        // 0003  LD B,0
    0x7E,              // 0005  LD A,(HL)
    0x80,              // 0006  ADD A,B
    0x77,              // 0007  LD (HL),A
    0x23,              // 0008  INC HL
    0xCD, 0x20, 0x00,  // 0009  CALL 0020H
    0x10, 0xF7,        // 000C  DJNZ 0005H
    0xC3, 0x00, 0x00,  // 000E  JP 0000H
};
constexpr std::uint8_t kSub[] = {0xC5, 0x4F, 0xEE, 0x5A, 0xC1, 0xC9};  // PUSH BC; LD C,A; XOR 5AH; POP BC; RET

std::unique_ptr<Machine> MakeMachine() {
    auto m = std::make_unique<Machine>();
    std::memcpy(&m->Mem[0x0000], kMain, sizeof kMain);
    std::memcpy(&m->Mem[0x0020], kSub, sizeof kSub);
    return m;
}

// 10 breakpoints: one conditional on a line of the loop (its condition
// never holds), nine off the path; one 16-byte watchpoint never touched.
// The parts can be loaded alone, to tell their costs apart.
enum LoadParts : unsigned { kOffPath = 1, kConditional = 2, kWatch = 4, kAll = 7, kWritesOnly = 8 };

void Load(Debugger& dbg, unsigned parts = kAll) {
    tolvar::AnnotationTable symbols;
    if (parts & kConditional) (void)dbg.SetBreakpoint(0x0006, "A = 0FFH AND B = 1 AND (0C000H) <> 0", symbols);
    if (parts & kOffPath)
        for (std::uint16_t a = 0; a < 9; ++a)
            (void)dbg.SetBreakpoint(static_cast<std::uint16_t>(0x1000 + 16 * a), "", symbols);
    if (parts & kWatch) {
        const char* spec = (parts & kWritesOnly) != 0 ? "C000:16:w" : "C000:16:rw";
        dbg.AddWatchpoint(tolvar::ParseWatchSpec(spec, symbols).Value);
    }
}

std::uint64_t RunDebugger(Machine& m, Debugger& dbg, std::uint64_t n) {
    dbg.budget = n;
    dbg.Begin(m, tolvar::RunKind::Run);
    return dbg.RunToStop(m).Executed;
}

constexpr std::uint64_t kN = 1'000'000;

void BM_PlainMultiStep(benchmark::State& state) {
    auto m = MakeMachine();
    for (auto _ : state) benchmark::DoNotOptimize(tolvar::RunInstructions(*m, kN).Executed);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kN));
}
BENCHMARK(BM_PlainMultiStep);

void BM_DebuggerRun(benchmark::State& state) {
    auto m = MakeMachine();
    auto dbg = std::make_unique<Debugger>();
    for (auto _ : state) benchmark::DoNotOptimize(RunDebugger(*m, *dbg, kN));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kN));
}
BENCHMARK(BM_DebuggerRun);

void BM_DebuggerLoaded(benchmark::State& state) {
    auto m = MakeMachine();
    auto dbg = std::make_unique<Debugger>();
    Load(*dbg);
    for (auto _ : state) benchmark::DoNotOptimize(RunDebugger(*m, *dbg, kN));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kN));
}
BENCHMARK(BM_DebuggerLoaded);

std::unique_ptr<Machine> MixMachine() {
    auto m = std::make_unique<Machine>();
    std::memcpy(&m->Mem[0], tolvar::bench::kProgram, sizeof tolvar::bench::kProgram);
    return m;
}

void BM_DebuggerHistory(benchmark::State& state) {
    auto m = MixMachine();
    auto dbg = std::make_unique<Debugger>();
    auto history = std::make_unique<tolvar::History>();
    dbg->SetObserver({.history = history.get()});
    for (auto _ : state) benchmark::DoNotOptimize(RunDebugger(*m, *dbg, kN));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kN));
}
BENCHMARK(BM_DebuggerHistory);

void BM_StepBackMillion(benchmark::State& state) {
    auto m = MixMachine();
    auto dbg = std::make_unique<Debugger>();
    auto history = std::make_unique<tolvar::History>();
    dbg->SetObserver({.history = history.get()});
    RunDebugger(*m, *dbg, 1'100'000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(history->StepBack(*m, 1'000'000));
        benchmark::DoNotOptimize(history->ToPresent(*m));
    }
}
BENCHMARK(BM_StepBackMillion)->Unit(benchmark::kMillisecond);

// A loop of LDIRs that each move all 65,536 bytes (onto themselves).
constexpr std::uint8_t kBlockLoop[] = {
    0x21, 0x00, 0x80,  // 0000  LD HL,8000H
    0x54,              // 0003  LD D,H
    0x5D,              // 0004  LD E,L
    0x01, 0x00, 0x00,  // 0005  LD BC,0
    0xED, 0xB0,        // 0008  LDIR
    0x18, 0xF4,        // 000A  JR 0000H
};

// One Continue chunk: the longest a Stop waits (0 plain, 1 loaded, 2 the
// LDIR loop, where the chunk ends on its block-step budget).
void BM_StopLatencyChunk(benchmark::State& state) {
    auto m = MakeMachine();
    if (state.range(0) == 2) {
        m->Mem.fill(0);
        std::memcpy(&m->Mem[0], kBlockLoop, sizeof kBlockLoop);
    }
    auto dbg = std::make_unique<Debugger>();
    if (state.range(0) == 1) Load(*dbg);
    dbg->budget = ~0ull;
    for (auto _ : state) {
        dbg->Begin(*m, tolvar::RunKind::Run);
        benchmark::DoNotOptimize(dbg->Continue(*m, tolvar::kRunChunk).Executed);
    }
}
BENCHMARK(BM_StopLatencyChunk)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Setting many breakpoints and watchpoints one by one, as tolvar-cli run
// does for each --break and --watch: each costs its own work, not a refill
// of all the others. Target: under a second each (0: 65,536 breakpoints,
// 1: 65,536 one-byte watchpoints, 2: 1,000 watchpoints of all 64 KiB).
void BM_SetUpMany(benchmark::State& state) {
    tolvar::AnnotationTable symbols;
    for (auto _ : state) {
        auto dbg = std::make_unique<Debugger>();
        if (state.range(0) == 0) {
            for (unsigned a = 0; a < 0x10000; ++a) (void)dbg->SetBreakpoint(static_cast<std::uint16_t>(a), "", symbols);
        } else if (state.range(0) == 1) {
            for (unsigned a = 0; a < 0x10000; ++a) dbg->AddWatchpoint({static_cast<std::uint16_t>(a), 1});
        } else {
            for (unsigned k = 0; k < 1000; ++k) dbg->AddWatchpoint({0, 0x10000});
        }
        benchmark::DoNotOptimize(dbg.get());
    }
}
BENCHMARK(BM_SetUpMany)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--count") == 0) {
        const std::string mode = argv[2];
        const std::uint64_t n = std::strtoull(argv[3], nullptr, 10);
        auto m = MakeMachine();
        auto dbg = std::make_unique<Debugger>();
        std::uint64_t ran = 0;
        tolvar::Profiler profiler;
        auto history = std::make_unique<tolvar::History>();
        if (mode == "plain") {
            ran = tolvar::RunInstructions(*m, n).Executed;
        } else if (mode.rfind("mix-", 0) == 0) {
            m = MixMachine();
            if (mode == "mix-observed") dbg->SetObserver({.profiler = &profiler});
            if (mode == "mix-history") dbg->SetObserver({.history = history.get()});
            ran = RunDebugger(*m, *dbg, n);
            if (mode == "mix-history")
                std::fprintf(stderr, "history: %llu instructions kept, %.1f bytes each\n",
                            static_cast<unsigned long long>(history->Size()),
                            static_cast<double>(history->Bytes()) / static_cast<double>(history->Size()));
        } else {
            if (mode == "loaded") Load(*dbg);
            else if (mode == "offpath") Load(*dbg, kOffPath);
            else if (mode == "cond") Load(*dbg, kConditional);
            else if (mode == "watch") Load(*dbg, kWatch);
            else if (mode == "loaded-w") Load(*dbg, kAll | kWritesOnly);
            else if (mode == "watch-w") Load(*dbg, kWatch | kWritesOnly);
            ran = RunDebugger(*m, *dbg, n);
        }
        std::printf("%s: %llu instructions\n", mode.c_str(), static_cast<unsigned long long>(ran));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
