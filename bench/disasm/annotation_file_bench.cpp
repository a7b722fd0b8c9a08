// Loading and saving an annotation file of a well-worked ROM: codes over
// all 64 KiB in 2,000 ranges and 10,000 names. Host instructions per load
// and per save: valgrind --tool=callgrind
//   --toggle-collect='tolvar::ParseAnnotations*' (or FormatAnnotations*)
//   tolvar_bench_annotations --benchmark_min_time=1x
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "disasm/annotation_file.h"

using namespace tolvar;

namespace {

AnnotationTable WorkedTable() {
    AnnotationTable t;
    std::mt19937 rng(2000);
    // 2,000 ranges of about 33 bytes, neighbours always of different codes.
    int last = -1;
    for (std::uint32_t r = 0; r < 2000; ++r) {
        int code;
        do code = 1 + static_cast<int>(rng() % 5);
        while (code == last);
        last = code;
        const std::uint32_t first = r * 65536 / 2000, end = (r + 1) * 65536 / 2000;
        for (std::uint32_t a = first; a < end; ++a) t.SetCode(static_cast<std::uint16_t>(a), static_cast<ControlCode>(code));
    }
    for (int n = 0; n < 10000; ++n) {
        const auto at = static_cast<std::uint16_t>(n * 6 + 1);
        if (n % 2) t.NameIfNameless(at);
        else t.SetName(at, "Routine_" + std::to_string(n));
    }
    return t;
}

void BM_SaveAnnotations(benchmark::State& state) {
    const AnnotationTable t = WorkedTable();
    TextResult text;
    for (auto _ : state) {
        text = FormatAnnotations(t);
        benchmark::DoNotOptimize(text.Text.data());
    }
    state.counters["bytes"] = static_cast<double>(text.Text.size());
}
BENCHMARK(BM_SaveAnnotations)->Unit(benchmark::kMillisecond);

void BM_LoadAnnotations(benchmark::State& state) {
    const TextResult text = FormatAnnotations(WorkedTable());
    AnnotationTable t;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParseAnnotations(text.Text, t, AnnotationLoad::Replace).Ok);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LoadAnnotations)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
