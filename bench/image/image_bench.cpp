/*
 * Times how fast a whole 64 KiB memory is turned into Intel HEX, BIN and CP/M images and back,
 * first purely in memory and then through files. The contents being saved come from one shared
 * machine, built once and reused. The load benchmarks prepare their input before the timed loop
 * and load into a machine of their own, so the shared contents stay as they were. The file
 * benchmarks save and load the same temporary file in each iteration and delete it after the loop.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <unistd.h>

#include "image/images.h"

using namespace tolvar;

namespace {

// Built on the first call and kept for the life of the process. The fixed seed gives the same
// bytes on every run, so that timings can be compared; each byte keeps the low eight bits of one
// draw.
Machine& Filled() {
    static Machine m = [] {
        Machine x;
        std::mt19937 rng(1);
        for (auto& b : x.Mem) b = static_cast<std::uint8_t>(rng());
        return x;
    }();
    return m;
}

// The process id in the name keeps two runs at the same time from sharing a file.
std::filesystem::path TempFile(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string("tolvar-bench-") + std::to_string(::getpid()) + name);
}

void BM_SaveHexText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(HexFileText(Filled().Mem, 0x0000, 0xFFFF));
    // The rate counts bytes of memory, not characters of the longer hex text: 0000-FFFF inclusive
    // is 65536.
    state.SetBytesProcessed(state.iterations() * 65536);
}

void BM_LoadHexText(benchmark::State& state) {
    const std::string text = HexFileText(Filled().Mem, 0x0000, 0xFFFF);
    Machine m;
    for (auto _ : state) benchmark::DoNotOptimize(LoadHexText(text, "bench.hex", m));
    state.SetBytesProcessed(state.iterations() * 65536);
}

void BM_SaveBinBytes(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(BinFileBytes(Filled().Mem, 0x0000, 0xFFFF));
    state.SetBytesProcessed(state.iterations() * 65536);
}

void BM_LoadBinBytes(benchmark::State& state) {
    const std::string bytes = BinFileBytes(Filled().Mem, 0x0000, 0xFFFF);
    Machine m;
    for (auto _ : state) benchmark::DoNotOptimize(LoadBinBytes(bytes, "bench.bin", m));
    state.SetBytesProcessed(state.iterations() * 65536);
}

void BM_SaveCpmBytes(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CpmFileBytes(Filled().Mem, 0xFFFF));
    // A CP/M image starts at 0100, so up to FFFF it holds 0x10000 - 0x100 = 0xFF00 bytes.
    state.SetBytesProcessed(state.iterations() * 0xFF00);
}

void BM_LoadCpmBytes(benchmark::State& state) {
    const std::string bytes = CpmFileBytes(Filled().Mem, 0xFFFF);
    Machine m;
    AnnotationTable notes;
    for (auto _ : state) benchmark::DoNotOptimize(LoadCpmBytes(bytes, m, notes));
    state.SetBytesProcessed(state.iterations() * 0xFF00);
}

// The same operations with the file I/O (atomic write, whole-file read).
void BM_SaveLoadHexFile(benchmark::State& state) {
    const auto path = TempFile("bench.hex");
    Machine m;
    for (auto _ : state) {
        // A failed save leaves the load untried, and either failure marks the benchmark as an
        // error. The time covers the pair, so no byte rate is set.
        if (!SaveHex(path, Filled().Mem, 0x0000, 0xFFFF).Ok || !LoadHex(path, m).Ok) state.SkipWithError("I/O failed");
    }
    std::filesystem::remove(path);
}

void BM_SaveLoadBinFile(benchmark::State& state) {
    const auto path = TempFile("bench.bin");
    Machine m;
    for (auto _ : state) {
        if (!SaveBin(path, Filled().Mem, 0x0000, 0xFFFF).Ok || !LoadBin(path, m).Ok) state.SkipWithError("I/O failed");
    }
    std::filesystem::remove(path);
}

void BM_SaveLoadCpmFile(benchmark::State& state) {
    const auto path = TempFile("bench.com");
    Machine m;
    AnnotationTable notes;
    for (auto _ : state) {
        if (!SaveCpm(path, Filled().Mem, 0xFFFF).Ok || !LoadCpm(path, m, notes).Ok) state.SkipWithError("I/O failed");
    }
    std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_SaveHexText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadHexText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveBinBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadBinBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveCpmBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadCpmBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveLoadHexFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveLoadBinFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveLoadCpmFile)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
