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
#include <cstring>
#include <memory>

#include "core/cpu.h"
#include "core/multi_step.h"

#ifdef TOLVAR_HAVE_Z80EX
#include "bench/core/z80ex_flat_memory.h"
#endif

namespace {

using tolvar::Machine;

constexpr std::uint16_t kOuter = 0x0014;  // start of an outer pass
constexpr int kPasses = 64;                // passes per benchmark iteration

constexpr std::uint8_t kProgram[] = {
    0x31, 0x00, 0xF0,           // 0000  LD SP,0F000H
    0xDD, 0x21, 0x00, 0x90,     // 0003  LD IX,09000H
    0xFD, 0x21, 0x00, 0x91,     // 0007  LD IY,09100H
    0x21, 0x00, 0x80,           // 000B  LD HL,08000H
    0x06, 0x00,                 // 000E  LD B,000H
    0x70,                       // 0010  LD (HL),B
    0x23,                       // 0011  INC HL
    0x10, 0xFC,                 // 0012  DJNZ 0010          ; seed loop
    0x21, 0x00, 0x80,           // 0014  LD HL,08000H
    0x11, 0x00, 0x00,           // 0017  LD DE,00000H
    0x06, 0x20,                 // 001A  LD B,020H
    0x7E,                       // 001C  LD A,(HL)
    0x80,                       // 001D  ADD A,B
    0x77,                       // 001E  LD (HL),A
    0x23,                       // 001F  INC HL
    0x4F,                       // 0020  LD C,A
    0xEE, 0x5A,                 // 0021  XOR 05AH
    0xE6, 0xF0,                 // 0023  AND 0F0H
    0xB1,                       // 0025  OR C
    0xD6, 0x03,                 // 0026  SUB 003H
    0x8B,                       // 0028  ADC A,E
    0x5F,                       // 0029  LD E,A
    0xFE, 0x80,                 // 002A  CP 080H
    0x38, 0x01,                 // 002C  JR C,002F
    0x14,                       // 002E  INC D
    0xCD, 0x5A, 0x00,           // 002F  CALL 005A          ; work
    0xC5,                       // 0032  PUSH BC
    0xE5,                       // 0033  PUSH HL
    0xEB,                       // 0034  EX DE,HL
    0x29,                       // 0035  ADD HL,HL
    0xEB,                       // 0036  EX DE,HL
    0xE1,                       // 0037  POP HL
    0xC1,                       // 0038  POP BC
    0x10, 0xE1,                 // 0039  DJNZ 0010          ; seed loop9
    0xDD, 0x73, 0x0A,           // 003B  LD (IX+00AH),E
    0xFD, 0x72, 0x0B,           // 003E  LD (IY+00BH),D
    0x21, 0x00, 0x80,           // 0041  LD HL,08000H
    0x11, 0x00, 0x81,           // 0044  LD DE,08100H
    0x01, 0x10, 0x00,           // 0047  LD BC,00010H
    0xED, 0xB0,                 // 004A  LDIR
    0x01, 0x23, 0x01,           // 004C  LD BC,00123H
    0x2A, 0x00, 0x80,           // 004F  LD HL,(08000H)
    0xED, 0x42,                 // 0052  SBC HL,BC
    0x22, 0x00, 0x82,           // 0054  LD (08200H),HL
    0xC3, 0x14, 0x00,           // 0057  JP 0014            ; outer loop
    0xDD, 0x77, 0x04,           // 005A  LD (IX+004H),A
    0xDD, 0xCB, 0x04, 0x06,     // 005D  RLC (IX+004H)
    0xFD, 0x7E, 0x02,           // 0061  LD A,(IY+002H)
    0xFD, 0xCB, 0x02, 0xDE,     // 0064  SET 3,(IY+002H)
    0xDD, 0x86, 0x04,           // 0068  ADD A,(IX+004H)
    0xCB, 0x3F,                 // 006B  SRL A
    0xCB, 0x11,                 // 006D  RL C
    0xCB, 0x47,                 // 006F  BIT 0,A
    0x28, 0x01,                 // 0071  JR Z,0074
    0x3D,                       // 0073  DEC A
    0xFD, 0x77, 0x06,           // 0074  LD (IY+006H),A
    0xC9,                       // 0077  RET
};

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
        z80ex_set_reg(cpu, regAF, static_cast<Z80EX_WORD>(s.A << 8 | tolvar::PackFlags(s)));
        z80ex_set_reg(cpu, regBC, tolvar::Cpu::Pair(s.B, s.C));
        z80ex_set_reg(cpu, regDE, tolvar::Cpu::Pair(s.D, s.E));
        z80ex_set_reg(cpu, regHL, tolvar::Cpu::Pair(s.H, s.L));
        z80ex_set_reg(cpu, regAF_, 0);
        z80ex_set_reg(cpu, regBC_, 0);
        z80ex_set_reg(cpu, regDE_, 0);
        z80ex_set_reg(cpu, regHL_, 0);
        z80ex_set_reg(cpu, regIX, s.IX);
        z80ex_set_reg(cpu, regIY, s.IY);
        z80ex_set_reg(cpu, regSP, s.SP);
        z80ex_set_reg(cpu, regPC, s.PC);
        z80ex_set_reg(cpu, regI, s.I);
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
    struct Reg {
        const char* name;
        unsigned ours, theirs;
    } const regs[] = {
        {"AF", static_cast<unsigned>(s.A << 8 | tolvar::PackFlags(s)), z80ex_get_reg(z.cpu, regAF) & 0xFFD7u},
        {"BC", tolvar::Cpu::Pair(s.B, s.C), z80ex_get_reg(z.cpu, regBC)},
        {"DE", tolvar::Cpu::Pair(s.D, s.E), z80ex_get_reg(z.cpu, regDE)},
        {"HL", tolvar::Cpu::Pair(s.H, s.L), z80ex_get_reg(z.cpu, regHL)},
        {"IX", s.IX, z80ex_get_reg(z.cpu, regIX)},
        {"IY", s.IY, z80ex_get_reg(z.cpu, regIY)},
        {"SP", s.SP, z80ex_get_reg(z.cpu, regSP)},
        {"PC", s.PC, z80ex_get_reg(z.cpu, regPC)},
    };
    bool same = true;
    for (const Reg& r : regs) {
        if (r.ours != r.theirs) {
            std::fprintf(stderr, "%s: tolvar %04X, libz80ex %04X\n", r.name, r.ours, r.theirs);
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

}  // namespace

BENCHMARK_MAIN();
