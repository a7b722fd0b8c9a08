// The CP/M environment's cost in host work.
//
// PrintMegabyte: a program prints 1 MiB through BDOS function 2 (4096 x 256
// calls) into a console that only counts; items are bytes printed.
//
// Loop/Plain and Loop/Cpm: the same 20 million instructions of a counting
// loop that makes no call, run by the plain loop (RunInstructions) and by
// the environment's loop. The environment serves calls where a HALT stops
// the plain loop, so the two should cost the same.
//
// Every benchmark runs a fixed number of iterations, so that callgrind
// (valgrind --tool=callgrind --toggle-collect='*Bench*') counts the same
// work on every run.

#include <benchmark/benchmark.h>

#include <memory>

#include "core/cpm.h"
#include "core/multi_step.h"

namespace {

using tolvar::CpmEnvironment;
using tolvar::CpmStop;
using tolvar::Machine;

class CountingConsole final : public tolvar::CpmConsole {
public:
    void Write(std::uint8_t byte) override { sum += byte; ++count; }
    std::optional<std::uint8_t> Read() override { return std::nullopt; }
    std::optional<std::uint8_t> Poll() override { return std::nullopt; }
    bool Ready() override { return false; }
    std::uint64_t sum = 0, count = 0;
};

constexpr std::uint8_t kPrint[] = {
    0x21, 0x00, 0x10,  // 0100  LD HL,1000H     ; 4096 rounds
    0x06, 0x00,        // 0103  LD B,0          ; of 256 calls
    0x0E, 0x02,        // 0105  LD C,2
    0x1E, 0x78,        // 0107  LD E,'x'
    0xCD, 0x05, 0x00,  // 0109  CALL 5
    0x10, 0xF7,        // 010C  DJNZ 0105
    0x2B,              // 010E  DEC HL
    0x7C,              // 010F  LD A,H
    0xB5,              // 0110  OR L
    0x20, 0xF0,        // 0111  JR NZ,0103
    0xC9,              // 0113  RET            ; warm boot
};

// A counting loop that never ends: 16-bit count, an add, a test, a branch.
constexpr std::uint8_t kLoop[] = {
    0x21, 0x00, 0x00,  // 0100  LD HL,0
    0x01, 0x01, 0x00,  // 0103  LD BC,1
    0x09,              // 0106  ADD HL,BC
    0x7C,              // 0107  LD A,H
    0xAD,              // 0108  XOR L
    0x5F,              // 0109  LD E,A
    0x18, 0xFA,        // 010A  JR 0106
};

constexpr std::uint64_t kLoopInstructions = 20'000'000;

template <std::size_t N>
std::unique_ptr<Machine> Load(const std::uint8_t (&code)[N], CpmEnvironment* env) {
    auto m = std::make_unique<Machine>();
    std::copy(code, code + N, m->Mem.begin() + 0x100);
    if (env) env->SetUp(*m, {});
    m->State.PC = 0x100;
    return m;
}

void BenchPrintMegabyte(benchmark::State& state) {
    CountingConsole console;
    CpmEnvironment env(console);
    for (auto _ : state) {
        auto m = Load(kPrint, &env);
        const tolvar::CpmRunResult r = env.Run(*m, ~std::uint64_t{0});
        if (r.Stop != CpmStop::WarmBoot) state.SkipWithError("the program did not end");
    }
    if (console.count != 1048576u * static_cast<std::uint64_t>(state.iterations()))
        state.SkipWithError("wrong byte count");
    state.SetItemsProcessed(static_cast<std::int64_t>(console.count));
}

void BenchLoopPlain(benchmark::State& state) {
    for (auto _ : state) {
        auto m = Load(kLoop, nullptr);
        benchmark::DoNotOptimize(tolvar::RunInstructions(*m, kLoopInstructions).Executed);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(kLoopInstructions) * state.iterations());
}

void BenchLoopCpm(benchmark::State& state) {
    CountingConsole console;
    CpmEnvironment env(console);
    for (auto _ : state) {
        auto m = Load(kLoop, &env);
        benchmark::DoNotOptimize(env.Run(*m, kLoopInstructions).Executed);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(kLoopInstructions) * state.iterations());
}

BENCHMARK(BenchPrintMegabyte)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLoopPlain)->Name("Loop/Plain")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLoopCpm)->Name("Loop/Cpm")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
