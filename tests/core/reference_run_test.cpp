// The benchmark mix (bench/core/mix_program.h) run from start-up for 1 and
// for 64 outer passes: every register and a digest of memory must match
// data/mix_after_passes.txt, kept from before the executor's rework.
// TOLVAR_WRITE_REFERENCE=1 rewrites the file instead of comparing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "bench/core/mix_program.h"
#include "core/cpu.h"
#include "cpu_fixture.h"

namespace tolvar {
namespace {

// FNV-1a over the 64 KiB.
std::uint64_t MemoryDigest(const Memory& mem) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const std::uint8_t b : mem) h = (h ^ b) * 0x100000001B3ull;
    return h;
}

std::string RunMix(int passes) {
    auto m = test::NewMachine();
    std::memcpy(m->Mem.data(), bench::kProgram, sizeof bench::kProgram);
    Cpu cpu(*m);
    std::uint64_t count = 0;
    for (int seen = 0; seen <= passes;) {
        cpu.ExecuteInstruction();
        ++count;
        if (m->State.PC == bench::kOuter) ++seen;
    }
    return fmt::format("passes={} instructions={}\n{}\nmemory={:016X}\n", passes, count,
                       test::DescribeState(m->State), MemoryDigest(m->Mem));
}

TEST(ReferenceRun, BenchmarkMixLeavesTheKeptRegisters) {
    const std::string actual = RunMix(1) + RunMix(bench::kPasses);
    const std::string path = std::string(TOLVAR_TEST_DATA) + "/mix_after_passes.txt";
    if (std::getenv("TOLVAR_WRITE_REFERENCE")) {
        std::ofstream(path, std::ios::binary) << actual;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "cannot open " << path;
    std::ostringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(expected.str(), actual);
}

}  // namespace
}  // namespace tolvar
