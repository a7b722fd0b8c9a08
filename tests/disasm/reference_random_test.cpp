// 64 KiB of fixed pseudo-random bytes (xorshift32, seed below) disassembled
// from 0000 until the cursor wraps, with a fresh table: every line must
// match data/random_64k.txt, kept from before the disassembler's rework.
// TOLVAR_WRITE_REFERENCE=1 rewrites the file instead of comparing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "disasm/disassembler.h"

namespace tolvar {
namespace {

std::unique_ptr<Memory> RandomMemory() {
    auto mem = std::make_unique<Memory>();
    std::uint32_t x = 0x2545F491u;
    for (std::uint8_t& b : *mem) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return mem;
}

std::string DisassembleAll(const Memory& mem) {
    auto table = std::make_unique<AnnotationTable>();
    Disassembler engine(mem, *table);
    std::string out, bytes, source;
    std::int32_t cursor = 0;
    std::uint32_t consumed = 0;
    while (consumed < 0x10000) {
        const std::int32_t before = cursor;
        engine.DisassembleLine(cursor, bytes, source);
        consumed += static_cast<std::uint32_t>((cursor - before) & 0xFFFF);
        out += bytes;
        out += '|';
        out += source;
        out += '\n';
    }
    return out;
}

TEST(ReferenceDisassembly, RandomBytesGiveTheKeptLines) {
    const auto mem = RandomMemory();
    const std::string actual = DisassembleAll(*mem);
    const std::string path = std::string(TOLVAR_TEST_DATA) + "/random_64k.txt";
    if (std::getenv("TOLVAR_WRITE_REFERENCE")) {
        std::ofstream(path, std::ios::binary) << actual;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "cannot open " << path;
    std::ostringstream expected;
    expected << in.rdbuf();
    const std::string want = expected.str();
    if (want == actual) return;
    // Name the first line that differs rather than dumping a megabyte.
    std::istringstream a(actual), w(want);
    std::string la, lw;
    for (int line = 1;; ++line) {
        const bool ga = static_cast<bool>(std::getline(a, la)), gw = static_cast<bool>(std::getline(w, lw));
        if (!ga && !gw) break;
        ASSERT_EQ(lw, la) << "random_64k.txt line " << line;
    }
}

}  // namespace
}  // namespace tolvar
