// Rendering the whole 64 KiB address space line by line, as the source
// export does, over random bytes and over a generated instruction mix.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "disasm/disasm_pane.h"
#include "disasm/source_export.h"

using namespace tolvar;

namespace {

void FillRandom(Memory& mem) {
    std::mt19937 rng(12345);
    for (auto& b : mem) b = static_cast<std::uint8_t>(rng());
}

// Valid instructions in rough proportion to compiled Z80 code: register
// loads and ALU, immediates, jumps and calls, relative jumps, IX/IY
// indexed forms, CB bit operations and ED loads and block moves.
void FillInstructionMix(Memory& mem) {
    std::mt19937 rng(54321);
    auto byte = [&] { return static_cast<std::uint8_t>(rng()); };
    std::size_t at = 0;
    auto put = [&](std::uint8_t b) {
        if (at < mem.size()) mem[at++] = b;
    };
    while (at < mem.size()) {
        const unsigned kind = rng() % 16;
        switch (kind) {
        case 0: case 1: case 2: put(static_cast<std::uint8_t>(0x40 + rng() % 0x36)); break;  // LD r,r
        case 3: case 4: put(static_cast<std::uint8_t>(0x80 + rng() % 0x40)); break;         // ALU r
        case 5: put(static_cast<std::uint8_t>(0x06 + 8 * (rng() % 8))); put(byte()); break; // LD r,n
        case 6: put(0x21); put(byte()); put(byte()); break;                                  // LD HL,nn
        case 7: put(0xC3); put(byte()); put(byte()); break;                                  // JP nn
        case 8: put(0xCD); put(byte()); put(byte()); break;                                  // CALL nn
        case 9: put(static_cast<std::uint8_t>(0x18 + 8 * (rng() % 5))); put(byte()); break; // JR / JR cc
        case 10: put(0xDD); put(0x7E); put(byte()); break;                                   // LD A,(IX+d)
        case 11: put(0xFD); put(0x77); put(byte()); break;                                   // LD (IY+d),A
        case 12: put(0xCB); put(byte()); break;                                              // CB
        case 13: put(0xED); put(0xB0); break;                                                // LDIR
        case 14: put(0xED); put(0x5B); put(byte()); put(byte()); break;                      // LD DE,(nn)
        default: put(0xC9); break;                                                           // RET
        }
    }
}

// Runs `body(engine)` once per iteration over the filled memory, with a
// fresh table every time (names are generated as the lines are rendered),
// and counts 64 KiB per iteration.
template <void (*Fill)(Memory&), typename Body>
void RunWithFreshTable(benchmark::State& state, Body body) {
    auto machine = std::make_unique<Machine>();
    Fill(machine->Mem);
    AnnotationTable table;
    Disassembler engine(machine->Mem, table);
    for (auto _ : state) {
        state.PauseTiming();
        table.Clear();
        state.ResumeTiming();
        body(engine);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 65536);
}

void CountTextBytes(benchmark::State& state, std::size_t bytes) {
    state.counters["text_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

// The source export of 0000-FFFF into one string.
template <void (*Fill)(Memory&)>
void BM_ExportWholeMemory(benchmark::State& state) {
    std::size_t bytes = 0;
    RunWithFreshTable<Fill>(state, [&](Disassembler& engine) {
        const std::string text = RenderSource(engine, 0x0000, 0xFFFF);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    });
    CountTextBytes(state, bytes);
}
BENCHMARK(BM_ExportWholeMemory<FillRandom>)->Name("ExportWholeMemory/random")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportWholeMemory<FillInstructionMix>)->Name("ExportWholeMemory/instruction_mix")->Unit(benchmark::kMillisecond);

// What tolvar-cli disasm does in memory: the silent naming pass, then the
// export in 64 KiB pieces to a writer (here one that only counts).
template <void (*Fill)(Memory&)>
void BM_CliExportWholeMemory(benchmark::State& state) {
    std::size_t bytes = 0;
    RunWithFreshTable<Fill>(state, [&](Disassembler& engine) {
        NameReferencedAddresses(engine, 0x0000, 0xFFFF);
        RenderSourceChunks(engine, 0x0000, 0xFFFF, [&](std::string_view piece) { bytes += piece.size(); });
    });
    CountTextBytes(state, bytes);
}
BENCHMARK(BM_CliExportWholeMemory<FillRandom>)->Name("CliExportWholeMemory/random")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliExportWholeMemory<FillInstructionMix>)
    ->Name("CliExportWholeMemory/instruction_mix")
    ->Unit(benchmark::kMillisecond);

// The silent naming pass alone.
template <void (*Fill)(Memory&)>
void BM_SilentPass(benchmark::State& state) {
    RunWithFreshTable<Fill>(state, [](Disassembler& engine) { NameReferencedAddresses(engine, 0x0000, 0xFFFF); });
}
BENCHMARK(BM_SilentPass<FillRandom>)->Name("SilentPass/random")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilentPass<FillInstructionMix>)->Name("SilentPass/instruction_mix")->Unit(benchmark::kMillisecond);

// Bare DisassembleLine over the whole space into reused strings: the
// engine's own cost without the file's columns.
template <void (*Fill)(Memory&)>
void BM_LinesWholeMemory(benchmark::State& state) {
    auto machine = std::make_unique<Machine>();
    Fill(machine->Mem);
    AnnotationTable table;
    Disassembler engine(machine->Mem, table);
    std::string bytesText, sourceText;
    std::int64_t lines = 0;
    for (auto _ : state) {
        engine.RenderMode = ControlCode::CodeInstruction;
        std::int32_t cursor = 0;
        while (cursor <= 0xFFFF) {
            const std::int32_t start = cursor;
            engine.DisassembleLine(cursor, bytesText, sourceText);
            benchmark::DoNotOptimize(sourceText.data());
            ++lines;
            if (cursor <= start) break;
        }
    }
    state.SetItemsProcessed(lines);
}
BENCHMARK(BM_LinesWholeMemory<FillRandom>)->Name("LinesWholeMemory/random")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesWholeMemory<FillInstructionMix>)->Name("LinesWholeMemory/instruction_mix")->Unit(benchmark::kMillisecond);

// One redraw of a full-height pane (40 lines) from a moving PC.
void BM_PaneRedraw(benchmark::State& state) {
    auto machine = std::make_unique<Machine>();
    FillInstructionMix(machine->Mem);
    AnnotationTable table;
    Disassembler engine(machine->Mem, table);
    std::uint16_t pc = 0;
    for (auto _ : state) {
        std::string pane = RenderPane(engine, pc, 40);
        benchmark::DoNotOptimize(pane.data());
        pc = static_cast<std::uint16_t>(pc + 97);
    }
}
BENCHMARK(BM_PaneRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
