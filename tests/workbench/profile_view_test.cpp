// The Profile window's tables and memory map, from a profile fed by hand.

#include <gtest/gtest.h>

#include <vector>

#include "debugger/profiler.h"
#include "disasm/annotation.h"
#include "workbench/profile_view.h"

namespace tolvar {
namespace {

// Steps records the same instruction a number of times, each one byte long because next is pc + 1,
// with the cast keeping the sum in 16 bits. The tests build small profiles whose totals can be
// worked out on paper, then compare rows, cell texts, pixels and annotation codes with them. The
// routine test fills its steps in itself, since it needs a jump and a stack pointer.
void Steps(Profiler& p, std::uint16_t pc, unsigned tstates, int times) {
    for (int i = 0; i < times; ++i) {
        run::Step s;
        s.pc = pc;
        s.next = static_cast<std::uint16_t>(pc + 1);
        s.tstates = tstates;
        p.Step(s);
    }
}

TEST(ProfileView, HotSpotsSortAndShow) {
    Profiler p;
    Steps(p, 0x0100, 4, 1);
    // 1,000 steps of 10 T-states, against 4 and 21 for the other two addresses, make a total of
    // 10,025.
    Steps(p, 0x0200, 10, 1'000);
    Steps(p, 0x0150, 7, 3);
    AnnotationTable names;
    names.SetName(0x0200, "Hot");
    std::vector<HotSpotRow> rows = HotSpotRows(p, names);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].address, 0x0100);  // by address first
    SortHotSpots(rows, HotSpotColumn::TStates, true);
    EXPECT_EQ(rows[0].address, 0x0200);
    EXPECT_EQ(rows[2].address, 0x0100);
    EXPECT_EQ(HotSpotCell(rows[0], HotSpotColumn::Address), "0200");
    EXPECT_EQ(HotSpotCell(rows[0], HotSpotColumn::Label), "Hot");
    EXPECT_EQ(HotSpotCell(rows[0], HotSpotColumn::Count), "1,000");
    EXPECT_EQ(HotSpotCell(rows[0], HotSpotColumn::TStates), "10,000");
    EXPECT_EQ(HotSpotCell(rows[0], HotSpotColumn::Percent), "99.75");  // 10000 / 10025
    // Coming from descending T-states, 0150 stands before 0100. A sort that merely kept the order
    // of equal labels would leave them so, and the address has to break the tie.
    SortHotSpots(rows, HotSpotColumn::Label, false);
    EXPECT_EQ(rows[0].address, 0x0100);  // empty labels first, in address order
    EXPECT_EQ(rows[1].address, 0x0150);
    EXPECT_EQ(rows[2].address, 0x0200);
}

TEST(ProfileView, MemoryMapColoursAndAddresses) {
    Profiler p;
    Steps(p, 0x0000, 4, 100);
    Steps(p, 0x0001, 4, 1);
    p.Read(0x1234);
    p.Write(0xFFFF);
    std::vector<std::uint32_t> pixels(kMemoryMapCells);
    // The three cells from 8000 turn white although nothing touched them, and 8003 stays black, so
    // the length is exact.
    PaintMemoryMap(p, 0x8000, 3, pixels.data());
    EXPECT_EQ(pixels[0x0000], 0xFF00FF00u);  // the busiest executed byte: full green
    EXPECT_EQ(pixels[0x0001] & 0xFFFF00FFu, 0xFF000000u);  // green alone
    EXPECT_GT(pixels[0x0001] >> 8 & 0xFF, 0u);  // executed once: dim but visible
    EXPECT_LT(pixels[0x0001] >> 8 & 0xFF, 0xFFu);
    // One read is full strength here while one execution at 0001 is not: 0001 is measured against
    // the 100 executions at 0000, and no address was read more than once.
    EXPECT_EQ(pixels[0x1234], 0xFF0000FFu);
    EXPECT_EQ(pixels[0xFFFF], 0xFFFF0000u);
    EXPECT_EQ(pixels[0x0002], 0xFF000000u);
    for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(pixels[0x8000 + k], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[0x8003], 0xFF000000u);

    EXPECT_EQ(MemoryMapAddressAt(0, 0, 2), 0x0000);
    // With 256 cells a row at scale 2, x = 105 gives column 34 hex and y = 36 gives row 12 hex.
    EXPECT_EQ(MemoryMapAddressAt(2 * 0x34 + 1, 2 * 0x12, 2), 0x1234);
    EXPECT_EQ(MemoryMapAddressAt(511, 511, 2), 0xFFFF);
    EXPECT_EQ(MemoryMapAddressAt(512, 0, 2), -1);
    // Dividing -1 by 2 gives 0 in C++, so a negative position has to be refused before the
    // division.
    EXPECT_EQ(MemoryMapAddressAt(-1, 0, 2), -1);
    EXPECT_EQ(MemoryMapTip(p, 0x0000), "0000  executed 100 (400 T-states), read 0, written 0");
}

TEST(ProfileView, RoutineRowsFromCompletedCalls) {
    Machine m;
    // CALL 0010 / HALT; 0010: NOP / RET, run step by step by hand.
    Profiler p;
    p.Attach(&m);
    // The CALL's operand is not written to memory; the target 0010 comes from the step's next.
    m.Mem[0x0000] = 0xCD;
    m.Mem[0x0010] = 0x00;
    m.Mem[0x0011] = 0xC9;
    // sp is the value after the instruction: the CALL pushes two bytes from 0000 and wraps to
    // FFFE, and the RET brings it back to 0000.
    run::Step call{.pc = 0x0000, .next = 0x0010, .sp = 0xFFFE, .tstates = 17};
    run::Step nop{.pc = 0x0010, .next = 0x0011, .sp = 0xFFFE, .tstates = 4};
    run::Step ret{.pc = 0x0011, .next = 0x0003, .sp = 0x0000, .tstates = 10};
    p.Step(call);
    p.Step(nop);
    p.Step(ret);
    AnnotationTable names;
    std::vector<RoutineRow> rows = RoutineRows(p, names);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(RoutineCell(rows[0], RoutineColumn::Address), "0010");
    EXPECT_EQ(RoutineCell(rows[0], RoutineColumn::Calls), "1");
    // NOP 4 + RET 10; the CALL's own 17 are not part of the routine.
    EXPECT_EQ(RoutineCell(rows[0], RoutineColumn::Inclusive), "14");
    EXPECT_EQ(RoutineCell(rows[0], RoutineColumn::Max), "14");

    // Mark executed code: the run bytes I, the rest as they were.
    p.Read(0x0040);
    names.SetCode(0x0003, ControlCode::CodeWord);
    names.SetCode(0x0011, ControlCode::CodeAscii);
    names.SetName(0x0010, "Sub");
    // Three bytes of the CALL, one each for NOP and RET, and the byte read at 0040. The HALT at
    // 0003 never ran, so it keeps its code, while the one set at 0011 is replaced.
    EXPECT_EQ(MarkExecutedCode(p, m.Mem, names), 3u + 2u + 1u);
    EXPECT_EQ(names.Code(0x0000), ControlCode::CodeInstruction);
    EXPECT_EQ(names.Code(0x0002), ControlCode::CodeInstruction);
    EXPECT_EQ(names.Code(0x0003), ControlCode::CodeWord);
    EXPECT_EQ(names.Code(0x0011), ControlCode::CodeInstruction);
    EXPECT_EQ(names.Code(0x0040), ControlCode::CodeByte);
    EXPECT_EQ(names.Name(0x0010), "Sub");
}

}  // namespace
}  // namespace tolvar
