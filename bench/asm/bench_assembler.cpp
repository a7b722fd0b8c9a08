// Assembler throughput on a large generated source: both passes, listing
// text and Intel HEX object, all in memory. The source has the shape of
// bench/asm/gen_source.py's (routines with loops, tables, calls between
// them), about 200,000 lines.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "asm/file_assembly.h"
#include "asm/immediate_assembly.h"

namespace tolvar {
namespace {

// Builds the text one routine after another from a fixed seed. A routine takes at least 74 lines
// and defines five labels, so 200,000 lines give at most 2,703 routines and 13,516 symbols with
// COUNT, below SymbolTable's 16384.
std::string GenerateSource(int lines) {
    std::mt19937 rng(1);
    // Both bounds are included. Plain modulo on mt19937 gives the same text with every standard
    // library, which uniform_int_distribution does not promise.
    auto pick = [&rng](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    static const char* const regs[] = {"B", "C", "D", "E", "H", "L", "A"};
    std::string s = "; generated\nCOUNT:  EQU 10\n        ORG 8000H\n";
    // The three header lines above are already counted.
    int count = 3;
    auto add = [&s, &count](const std::string& line) {
        s += line;
        s += '\n';
        ++count;
    };
    // Length is tested only between routines, so the last one is finished even when it passes
    // `lines`.
    for (int i = 0; count < lines - 1; ++i) {
        const std::string n = std::to_string(i);
        // Going back to 8000H keeps addresses within 64 KiB: a routine takes at most 268 bytes, so
        // 60 of them need no more than 16,080.
        if (i % 60 == 59) add("        ORG 8000H");
        add("R" + n + ":");
        // T and V labels stand at the routine's end, so these are forward references that need the
        // second pass.
        add("        LD HL,T" + n);
        add("        LD B,10H");
        add("        XOR A");
        add("R" + n + "L:   ADD A,(HL)");
        add("        INC HL");
        add("        DJNZ R" + n + "L");
        add("        LD (V" + n + "),A");
        for (int k = pick(60, 75); k > 0; --k) {
            const std::string r1 = regs[pick(0, 6)], r2 = regs[pick(0, 6)];
            switch (pick(0, 7)) {
            case 0: add("        LD " + r1 + "," + r2); break;
            case 1: add("        LD " + r1 + ",0" + std::to_string(pick(10, 99)) + "H"); break;
            case 2: add("        ADD A," + r2); break;
            case 3: add("        LD DE," + std::to_string(pick(0, 65535))); break;
            case 4: add("        LD A,(IX+" + std::to_string(pick(0, 127)) + ")"); break;
            case 5: add("        PUSH BC"); break;
            case 6: add("        INC " + r1); break;
            default: add("        LD HL,(V" + n + ")"); break;
            }
        }
        // The jump skips just the three-byte CALL, so the random body's length cannot put it out
        // of range.
        add("        JR NZ,R" + n + "X");
        // Calls go ten routines back, e.g. R25 calls R15; the first eleven call R0.
        add("        CALL R" + std::to_string(i > 10 ? i - 10 : 0));
        add("R" + n + "X:   LD A,COUNT");
        add("        RET");
        // Eight numbers and eight characters make the 16 bytes that the loop with B = 10H adds up.
        add("T" + n + ":    DB 1,2,3,4,5,6,7,8,'ABCDEFGH' ; table");
        add("V" + n + ":    DW R" + n + ",T" + n + "+1,0");
    }
    add("        END");
    return s;
}

const std::string& Source() {
    // Built on the first call, ahead of the timed loop, then shared by both source benchmarks.
    static const std::string source = GenerateSource(200000);
    return source;
}

void BM_AssembleSource(benchmark::State& state) {
    const std::string& source = Source();
    Assembler assembler;
    ObjectWriter writer(ObjectFormat::Hex);
    std::size_t lines = 0;
    for (auto _ : state) {
        AssembledProgram p = AssembleSource(assembler, source, 0);
        lines = p.LineCount;
        std::size_t listed = 0, object = 0;
        // The sinks only add up lengths, so storing or writing the output is not timed.
        StreamListing(p, assembler, source, "bench.asm", [&listed](std::string_view s) { listed += s.size(); }, nullptr);
        StreamObject(p, writer, [&object](std::string_view s) { object += s.size(); });
        benchmark::DoNotOptimize(listed + object);
        if (!p.Messages.empty()) state.SkipWithError("the generated source should assemble cleanly");
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    // Bytes are those of the source read, not of the listing or object produced.
    state.SetBytesProcessed(static_cast<std::int64_t>(source.size()) * state.iterations());
}
BENCHMARK(BM_AssembleSource)->Unit(benchmark::kMillisecond);

void BM_AssembleSourceWithWindow(benchmark::State& state) {
    const std::string& source = Source();
    Assembler assembler;
    ObjectWriter writer(ObjectFormat::Hex);
    for (auto _ : state) {
        AssembledProgram p = AssembleSource(assembler, source, 0);
        // A new string each iteration, so its growth is part of the time.
        std::string window;
        std::size_t listed = 0, object = 0;
        StreamListing(p, assembler, source, "bench.asm", [&listed](std::string_view s) { listed += s.size(); }, &window);
        StreamObject(p, writer, [&object](std::string_view s) { object += s.size(); });
        benchmark::DoNotOptimize(window.data());
        benchmark::DoNotOptimize(listed + object);
    }
}
BENCHMARK(BM_AssembleSourceWithWindow)->Unit(benchmark::kMillisecond);

void BM_ImmediateLine(benchmark::State& state) {
    Assembler assembler;
    auto memory = std::make_unique<Memory>();
    for (auto _ : state) {
        // NextAddress is not fed back, so each iteration assembles the same line at 1000H.
        ImmediateResult r = AssembleImmediateLine(assembler, *memory, std::uint16_t{0x1000}, "LD A,(IX+5)");
        benchmark::DoNotOptimize(r.NextAddress);
    }
}
BENCHMARK(BM_ImmediateLine);

}  // namespace
}  // namespace tolvar

BENCHMARK_MAIN();
