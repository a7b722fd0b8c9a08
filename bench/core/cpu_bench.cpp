// Emulated instructions per second of the executor on a realistic mix,
// and of libz80ex on the same program from the same start state.
//
// The program (below) loops forever: an outer pass walks 32 bytes with 8-bit
// arithmetic and logic, a data-dependent JR, a CALL into a routine with
// indexed loads, stores and CB operations, PUSH/POP and 16-bit adds, then
// stores through IX/IY, copies 16 bytes with LDIR and does a 16-bit SBC.
// It stays clear of what the two cores define differently on purpose
// (signed displacements >= 80, flag bits 5/3 in memory, R, I/O, HALT).
//
// Both cores run P outer passes from the same start; their registers (F
// without bits 5/3) and all memory must then agree. One pass costs the same
// number of instructions on both sides, counted the executor's way (LDIR is
// one instruction; libz80ex steps it once per byte), and that count is the
// "items" of both benchmarks, so the items/s ratio is the speed ratio.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <memory>

#include "bench/core/mix_program.h"
#include "core/cpu.h"
#include "core/flags.h"
#include "core/multi_step.h"

#ifdef TOLVAR_HAVE_Z80EX
#include "bench/core/z80ex_flat_memory.h"
#include "bench/core/z80ex_registers.h"
#endif

namespace {

using tolvar::Machine;

using tolvar::bench::kOuter;
using tolvar::bench::kPasses;
using tolvar::bench::kProgram;

std::unique_ptr<Machine> StartMachine() {
    auto m = std::make_unique<Machine>();
    std::memcpy(m->Mem.data(), kProgram, sizeof kProgram);
    return m;
}

// Runs the executor until PC reaches the outer loop for the passes-th time
// (the first arrival ends the set-up code), returning the instructions run.
std::uint64_t RunPassesTolvar(Machine& m, int passes) {
    tolvar::Cpu cpu(m);
    std::uint64_t count = 0;
    for (int seen = 0; seen <= passes;) {
        cpu.ExecuteInstruction();
        ++count;
        if (m.State.PC == kOuter) ++seen;
    }
    return count;
}

#ifdef TOLVAR_HAVE_Z80EX
// libz80ex on its own flat 64 KiB, registers as the workbench starts them.
struct Z80ex {
    std::unique_ptr<tolvar::Memory> mem = std::make_unique<tolvar::Memory>();
    Z80EX_CONTEXT* cpu = nullptr;

    Z80ex() {
        cpu = tolvar::bench::CreateZ80exOnFlatMemory(mem->data());
        Reset();
    }
    ~Z80ex() { z80ex_destroy(cpu); }
    Z80ex(const Z80ex&) = delete;
    Z80ex& operator=(const Z80ex&) = delete;

    void Reset() {
        mem->fill(0);
        std::memcpy(mem->data(), kProgram, sizeof kProgram);
        z80ex_reset(cpu);
        const tolvar::MachineState s;
        tolvar::bench::SetZ80exRegisters(cpu, s);
    }
    // One whole instruction: z80ex_step runs a prefix as a step of its own.
    void Step() {
        do z80ex_step(cpu);
        while (z80ex_last_op_type(cpu) != 0);
    }
    std::uint64_t RunPasses(int passes) {
        std::uint64_t count = 0;
        for (int seen = 0; seen <= passes;) {
            Step();
            ++count;
            if (z80ex_get_reg(cpu, regPC) == kOuter) ++seen;
        }
        return count;
    }
};

// Both cores through the same passes; false (with the difference printed)
// when they end in different states.
bool SameStream(int passes, std::uint64_t& tolvarCount, std::uint64_t& z80exCount) {
    auto m = StartMachine();
    tolvarCount = RunPassesTolvar(*m, passes);
    Z80ex z;
    z80exCount = z.RunPasses(passes);
    const tolvar::MachineState& s = m->State;
    bool same = true;
    for (const tolvar::bench::Z80exRegister& r : tolvar::bench::kZ80exRegisters) {
        const unsigned ours = tolvar::RegisterValue(s, r.reg) & r.keep;
        const unsigned theirs = z80ex_get_reg(z.cpu, r.theirs) & r.keep;
        if (ours != theirs) {
            const std::string_view name = tolvar::RegisterInfoOf(r.reg).name;
            std::fprintf(stderr, "%.*s: tolvar %04X, libz80ex %04X\n", static_cast<int>(name.size()), name.data(),
                         ours, theirs);
            same = false;
        }
    }
    if (std::memcmp(m->Mem.data(), z.mem->data(), m->Mem.size()) != 0) {
        std::fprintf(stderr, "memory differs\n");
        same = false;
    }
    return same;
}
#endif

// The instructions of kPasses passes, counted the executor's way.
std::uint64_t InstructionsPerIteration() {
    static const std::uint64_t count = [] {
        auto m = StartMachine();
        return RunPassesTolvar(*m, kPasses);
    }();
    return count;
}

void BM_Tolvar(benchmark::State& state) {
    const std::uint64_t n = InstructionsPerIteration();
    auto m = StartMachine();
    const auto start = std::make_unique<Machine>(*m);
    for (auto _ : state) {
        *m = *start;
        tolvar::Cpu cpu(*m);
        for (std::uint64_t k = 0; k < n; ++k) cpu.ExecuteInstruction();
        benchmark::DoNotOptimize(m->State.A);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(n * state.iterations()));
}
BENCHMARK(BM_Tolvar);

// The same run through RunInstructions, the loop Multi-Step and the CLI use.
void BM_TolvarRunInstructions(benchmark::State& state) {
    const std::uint64_t n = InstructionsPerIteration();
    auto m = StartMachine();
    const auto start = std::make_unique<Machine>(*m);
    for (auto _ : state) {
        *m = *start;
        benchmark::DoNotOptimize(tolvar::RunInstructions(*m, n));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(n * state.iterations()));
}
BENCHMARK(BM_TolvarRunInstructions);

#ifdef TOLVAR_HAVE_Z80EX
void BM_Z80ex(benchmark::State& state) {
    std::uint64_t ours = 0, theirs = 0;
    if (!SameStream(kPasses, ours, theirs)) {
        state.SkipWithError("libz80ex and the executor disagree on the benchmark program");
        return;
    }
    Z80ex z;
    for (auto _ : state) {
        z.Reset();
        for (std::uint64_t k = 0; k < theirs; ++k) z.Step();
        benchmark::DoNotOptimize(z80ex_get_reg(z.cpu, regAF));
    }
    // Items are the executor's instructions for the same work.
    state.SetItemsProcessed(static_cast<std::int64_t>(ours * state.iterations()));
    state.counters["z80ex_steps"] = static_cast<double>(theirs);
    state.counters["instructions"] = static_cast<double>(ours);
}
BENCHMARK(BM_Z80ex);
#endif

// One run of the mix outside Google Benchmark, for
// valgrind --tool=callgrind --toggle-collect='*Measured*' (bench/core/callgrind.sh):
// only the Measured* functions count, so set-up and reference runs do not.
[[gnu::noinline]] std::uint64_t MeasuredRunInstructions(Machine& m, std::uint64_t n) {
    return tolvar::RunInstructions(m, n).Executed;
}
[[gnu::noinline]] std::uint64_t MeasuredSingleSteps(Machine& m, std::uint64_t n) {
    tolvar::Cpu cpu(m);
    for (std::uint64_t k = 0; k < n; ++k) cpu.ExecuteInstruction();
    return n;
}
#ifdef TOLVAR_HAVE_Z80EX
[[gnu::noinline]] std::uint64_t MeasuredZ80ex(Z80ex& z, std::uint64_t steps) {
    for (std::uint64_t k = 0; k < steps; ++k) z.Step();
    return steps;
}
#endif

int CountMain(const std::string& mode, int passes) {
    // chip: the Multi-Step loop in Z80 chip mode (the mix runs the same
    // instructions there).
    const bool chip = mode == "chip";
    auto m = StartMachine();
    m->State.Chip = chip;
    const std::uint64_t n = RunPassesTolvar(*m, passes);
    *m = *StartMachine();
    m->State.Chip = chip;
    if (mode == "run" || chip) {
        MeasuredRunInstructions(*m, n);
    } else if (mode == "step") {
        MeasuredSingleSteps(*m, n);
#ifdef TOLVAR_HAVE_Z80EX
    } else if (mode == "z80ex") {
        Z80ex z;
        const std::uint64_t steps = z.RunPasses(passes);
        z.Reset();
        MeasuredZ80ex(z, steps);
#endif
    } else {
        std::fprintf(stderr, "unknown mode %s (run, chip, step, z80ex)\n", mode.c_str());
        return 2;
    }
    std::printf("%s: %llu instructions\n", mode.c_str(), static_cast<unsigned long long>(n));
    return 0;
}

}  // namespace

//   tolvar_bench_core                      Google Benchmark, wall clock
//   tolvar_bench_core --count MODE PASSES  one run of PASSES passes, for callgrind
//   MODE: run (RunInstructions) | chip (the same in Z80 chip mode) | step (ExecuteInstruction loop) | z80ex
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--count") == 0) return CountMain(argv[2], std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
