#include <gtest/gtest.h>

#include <string>

#include "asm/file_assembly.h"

namespace tolvar {
namespace {

LineTable TableOf(const std::string& source, std::int32_t origin = 0x0100) {
    Assembler a;
    const AssembledProgram p = AssembleSource(a, source, origin);
    return MakeLineTable(p, "prog.asm");
}

// Lines without code (comments, labels alone, EQU, ORG, blank lines, END)
// get no span; an ORG jump backwards gives a span below the one before it;
// a long DB is one span; lines after END are not listed.
TEST(LineTable, SpansFollowTheCodeOfEachLine) {
    const LineTable t = TableOf(
        "; comment\n"            // 1
        "START: LD A,5\n"        // 2  0100 2 bytes
        "ONLY:\n"                // 3
        "N EQU 3\n"              // 4
        " DB 'ABCDEF'\n"         // 5  0102 6 bytes
        "\n"                     // 6
        " ORG 0080H\n"           // 7
        " CALL START\n"          // 8  0080 3 bytes
        " DS 2\n"                // 9  0083 2 bytes
        " END START\n"           // 10
        " NOP\n");               // 11 (after END)
    ASSERT_EQ(t.Files.size(), 1u);
    EXPECT_EQ(t.Files[0], "prog.asm");
    struct Want { std::uint32_t line; std::uint16_t address; std::uint32_t length; };
    const Want want[] = {{2, 0x0100, 2}, {5, 0x0102, 6}, {8, 0x0080, 3}, {9, 0x0083, 2}};
    ASSERT_EQ(t.Spans.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.Spans[i].File, 0u);
        EXPECT_EQ(t.Spans[i].Line, want[i].line);
        EXPECT_EQ(t.Spans[i].Address, want[i].address);
        EXPECT_EQ(t.Spans[i].Length, want[i].length);
    }

    // Address to line, and line to the nearest line that emits code.
    LineIndex index;
    index.Build(t);
    const std::pair<std::uint16_t, std::uint32_t> at[] = {{0x0100, 2}, {0x0101, 2}, {0x0107, 5}, {0x0082, 8},
                                                          {0x0084, 9}, {0x0108, 0}, {0x007F, 0}};
    for (const auto& [address, line] : at) {
        SCOPED_TRACE(address);
        const LineSpan* a = t.AtAddress(address);
        const LineSpan* b = index.AtAddress(address);
        EXPECT_EQ(a ? a->Line : 0, line);
        EXPECT_EQ(b ? b->Line : 0, line);
    }
    const std::pair<std::uint32_t, std::uint32_t> next[] = {{1, 2}, {2, 2}, {3, 5}, {6, 8}, {9, 9}, {10, 0}};
    for (const auto& [line, verified] : next) {
        const LineSpan* s = t.FirstAtOrAfter(0, line);
        EXPECT_EQ(s ? s->Line : 0, verified) << line;
    }
    EXPECT_EQ(t.FileIndex("prog.asm"), 0);
    EXPECT_EQ(t.FileIndex("other.asm"), -1);
}

// The later of two lines that wrote the same byte holds it, and a span that
// runs past FFFF wraps to 0000.
TEST(LineTable, OverlapsAndWrapFollowMemory) {
    const LineTable t = TableOf(
        " ORG 0FFFEH\n"
        " DB 1,2,3,4\n"    // 2: FFFE-0001
        " ORG 0\n"
        " NOP\n");         // 4: 0000
    LineIndex index;
    index.Build(t);
    EXPECT_EQ(index.AtAddress(0xFFFF)->Line, 2u);
    EXPECT_EQ(index.AtAddress(0x0001)->Line, 2u);
    EXPECT_EQ(index.AtAddress(0x0000)->Line, 4u);
    EXPECT_EQ(t.AtAddress(0x0000)->Line, 4u);
    EXPECT_EQ(t.AtAddress(0x0001)->Line, 2u);
    EXPECT_EQ(index.AtAddress(0x0002), nullptr);
}

}  // namespace
}  // namespace tolvar
