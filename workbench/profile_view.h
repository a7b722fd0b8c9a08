#pragma once
// The Profile window's rules without a widget: the hot spots and routines
// tables (rows, sorting, the cells' texts) and the memory map picture of
// all 64 KiB, one cell per byte, from a profile (debugger/profiler.h).
//
//   std::vector<HotSpotRow> rows = HotSpotRows(profiler, table);
//   SortHotSpots(rows, HotSpotColumn::TStates, true);
//   std::vector<std::uint32_t> picture(kMemoryMapCells);
//   PaintMemoryMap(profiler, pc, picture.data());
//
// The picture is 256 x 256 cells, row = the address's high byte, column
// its low byte, as 0xAARRGGBB words: executed bytes green, bytes read blue,
// bytes written red, each brighter the more often (a log scale against the
// busiest address of that kind), the bytes of the instruction at PC white,
// untouched bytes black.

#include <cstdint>
#include <string>
#include <vector>

#include "core/machine.h"

namespace tolvar {

class AnnotationTable;
class Profiler;

struct HotSpotRow {
    std::uint16_t address = 0;
    std::string label;
    std::uint64_t count = 0, tstates = 0;
    double percent = 0;  // of all the T-states in the profile
};
enum class HotSpotColumn : std::uint8_t { Address, Label, Count, TStates, Percent };
inline constexpr const char* kHotSpotHeaders[] = {"Address", "Label", "Count", "T-states", "Percent"};

// One row per address where an instruction started, by address.
std::vector<HotSpotRow> HotSpotRows(const Profiler& profiler, const AnnotationTable& names);
// Stable; equal cells keep address order.
void SortHotSpots(std::vector<HotSpotRow>& rows, HotSpotColumn column, bool descending);
// "0123", the label, "1,234,567", "12.34" (two decimals).
std::string HotSpotCell(const HotSpotRow& row, HotSpotColumn column);

struct RoutineRow {
    std::uint16_t address = 0;
    std::string label;
    std::uint64_t calls = 0, inclusive = 0, exclusive = 0, min = 0, max = 0;
};
enum class RoutineColumn : std::uint8_t { Address, Label, Calls, Inclusive, Exclusive, Min, Max };
inline constexpr const char* kRoutineHeaders[] = {"Address", "Label",         "Calls",        "Inclusive",
                                                  "Exclusive", "Min per call", "Max per call"};

// One row per routine with a completed call, by address.
std::vector<RoutineRow> RoutineRows(const Profiler& profiler, const AnnotationTable& names);
void SortRoutines(std::vector<RoutineRow>& rows, RoutineColumn column, bool descending);
std::string RoutineCell(const RoutineRow& row, RoutineColumn column);

inline constexpr unsigned kMemoryMapSide = 256;
inline constexpr unsigned kMemoryMapCells = kMemoryMapSide * kMemoryMapSide;

// Fills `pixels` (kMemoryMapCells words); `instructionAtPc` bytes from PC
// are marked (1 when unknown).
void PaintMemoryMap(const Profiler& profiler, std::uint16_t pc, unsigned instructionAtPc, std::uint32_t* pixels);
// The address of the cell at (x, y) of a picture drawn `scale` screen
// pixels a cell, or -1 outside it.
int MemoryMapAddressAt(int x, int y, int scale);
// The hover text: "1234  executed 5 (40 T-states), read 0, written 2".
std::string MemoryMapTip(const Profiler& profiler, std::uint16_t address);

// "Mark executed code": the coverage (debugger/profile_report.h) written
// into `table`'s control codes, over the codes of the bytes it covers (the
// window asks first); other bytes, and every name, stay. The number of
// bytes coded.
unsigned MarkExecutedCode(const Profiler& profiler, const Memory& mem, AnnotationTable& table);
inline constexpr const char* kMarkExecutedQuestion =
    "Mark executed code replaces the control codes of every byte the profile saw run or read. Go on?";

}  // namespace tolvar
