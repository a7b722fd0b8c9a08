/*
 * Turns a profiler's per-address figures into table rows, cell texts and a picture. Both tables
 * take the same path: a scan of all 65536 addresses builds rows in address order, a sort reorders
 * them in place by their raw values, and the cell functions format one value at a time, so numbers
 * are compared as numbers and not as text. The map painter scans the same figures twice, once for
 * the peaks and once for the colours. Nothing is kept between calls, so rows and pixels are
 * snapshots to be built again once the profile has moved on.
 */
#include "workbench/profile_view.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "debugger/profile_report.h"
#include "debugger/profiler.h"
#include "disasm/annotation.h"

namespace tolvar {

namespace {

std::string Grouped(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: "1234567" gets
        // one at i = 1 (6 left) and at i = 4 (3 left). Without i > 0, "123" would become ",123".
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

template <class Row, class Key>
void SortBy(std::vector<Row>& rows, Key key, bool descending) {
    // Descending swaps the operands rather than negating the result: a negated less-than is true
    // both ways for equal keys, which breaks the strict ordering std::stable_sort requires.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return descending ? key(b) < key(a) : key(a) < key(b);
    });
}

// 0-255 on a log scale: 1 gives a visible 64, `max` 255.
unsigned Level(std::uint64_t n, double logMax) {
    if (n == 0) return 0;
    // A busiest count of 1 has the logarithm 0; every touched address then ties for busiest, and
    // the division below is avoided.
    if (logMax <= 0) return 255;
    // With a peak of 1000, a count of 10 is a third of the way up: 191 / 3 + 0.5 cuts to 64,
    // giving 128. As n never exceeds the peak, the result fits a byte.
    return 64 + static_cast<unsigned>(191.0 * std::log(static_cast<double>(n)) / logMax + 0.5);
}

}  // namespace

std::vector<HotSpotRow> HotSpotRows(const Profiler& profiler, const AnnotationTable& names) {
    std::vector<HotSpotRow> rows;
    const double total = static_cast<double>(profiler.TotalTStates());
    for (unsigned a = 0; a < 65536; ++a) {
        const auto at = static_cast<std::uint16_t>(a);
        const Profiler::Spot& s = profiler.At(at);
        if (s.count == 0) continue;
        // A total of 0 gives 0.0 percent instead of a division by zero.
        rows.push_back({at, names.Name(at), s.count, s.tstates, total > 0 ? 100.0 * static_cast<double>(s.tstates) / total : 0.0});
    }
    return rows;
}

void SortHotSpots(std::vector<HotSpotRow>& rows, HotSpotColumn column, bool descending) {
    // The address pass comes first so that the stable sort after it breaks ties by address,
    // whatever order an earlier sort left. Two equal counts at 8000 and 9000 list 8000 first even
    // when descending.
    std::stable_sort(rows.begin(), rows.end(), [](const HotSpotRow& a, const HotSpotRow& b) { return a.address < b.address; });
    switch (column) {
        case HotSpotColumn::Address: SortBy(rows, [](const HotSpotRow& r) { return r.address; }, descending); break;
        case HotSpotColumn::Label: SortBy(rows, [](const HotSpotRow& r) { return r.label; }, descending); break;
        case HotSpotColumn::Count: SortBy(rows, [](const HotSpotRow& r) { return r.count; }, descending); break;
        // Percent is T-states over one total shared by all rows, so the integer T-states give the
        // same order without comparing doubles.
        case HotSpotColumn::TStates:
        case HotSpotColumn::Percent: SortBy(rows, [](const HotSpotRow& r) { return r.tstates; }, descending); break;
    }
}

std::string HotSpotCell(const HotSpotRow& row, HotSpotColumn column) {
    switch (column) {
        case HotSpotColumn::Address: return fmt::format("{:04X}", row.address);
        case HotSpotColumn::Label: return row.label;
        case HotSpotColumn::Count: return Grouped(row.count);
        case HotSpotColumn::TStates: return Grouped(row.tstates);
        case HotSpotColumn::Percent: return fmt::format("{:.2f}", row.percent);
    }
    return {};
}

std::vector<RoutineRow> RoutineRows(const Profiler& profiler, const AnnotationTable& names) {
    std::vector<RoutineRow> rows;
    for (unsigned a = 0; a < 65536; ++a) {
        const auto at = static_cast<std::uint16_t>(a);
        const Profiler::RoutineFigures& r = profiler.Routine(at);
        if (r.calls == 0) continue;
        rows.push_back({at, names.Name(at), r.calls, r.inclusive, r.exclusive, r.min, r.max});
    }
    return rows;
}

void SortRoutines(std::vector<RoutineRow>& rows, RoutineColumn column, bool descending) {
    // The same two-pass scheme as SortHotSpots: address first, then the chosen column.
    std::stable_sort(rows.begin(), rows.end(), [](const RoutineRow& a, const RoutineRow& b) { return a.address < b.address; });
    switch (column) {
        case RoutineColumn::Address: SortBy(rows, [](const RoutineRow& r) { return r.address; }, descending); break;
        case RoutineColumn::Label: SortBy(rows, [](const RoutineRow& r) { return r.label; }, descending); break;
        case RoutineColumn::Calls: SortBy(rows, [](const RoutineRow& r) { return r.calls; }, descending); break;
        case RoutineColumn::Inclusive: SortBy(rows, [](const RoutineRow& r) { return r.inclusive; }, descending); break;
        case RoutineColumn::Exclusive: SortBy(rows, [](const RoutineRow& r) { return r.exclusive; }, descending); break;
        case RoutineColumn::Min: SortBy(rows, [](const RoutineRow& r) { return r.min; }, descending); break;
        case RoutineColumn::Max: SortBy(rows, [](const RoutineRow& r) { return r.max; }, descending); break;
    }
}

std::string RoutineCell(const RoutineRow& row, RoutineColumn column) {
    switch (column) {
        case RoutineColumn::Address: return fmt::format("{:04X}", row.address);
        case RoutineColumn::Label: return row.label;
        case RoutineColumn::Calls: return Grouped(row.calls);
        case RoutineColumn::Inclusive: return Grouped(row.inclusive);
        case RoutineColumn::Exclusive: return Grouped(row.exclusive);
        case RoutineColumn::Min: return Grouped(row.min);
        case RoutineColumn::Max: return Grouped(row.max);
    }
    return {};
}

// Two passes are needed because a cell's brightness depends on the peak of its kind, known only
// after a whole scan. Every cell is written, so the buffer need not be cleared first.
void PaintMemoryMap(const Profiler& profiler, std::uint16_t pc, unsigned instructionAtPc, std::uint32_t* pixels) {
    std::uint64_t maxExec = 0, maxRead = 0, maxWrite = 0;
    for (unsigned a = 0; a < 65536; ++a) {
        const auto at = static_cast<std::uint16_t>(a);
        maxExec = std::max(maxExec, profiler.At(at).count);
        maxRead = std::max(maxRead, profiler.Reads(at));
        maxWrite = std::max(maxWrite, profiler.Writes(at));
    }
    // Peaks of 0 and 1 both give 0.0, which keeps log(0), minus infinity, out of Level.
    const auto logOf = [](std::uint64_t m) { return m > 1 ? std::log(static_cast<double>(m)) : 0.0; };
    const double le = logOf(maxExec), lr = logOf(maxRead), lw = logOf(maxWrite);
    for (unsigned a = 0; a < 65536; ++a) {
        const auto at = static_cast<std::uint16_t>(a);
        // Each kind is scaled against its own peak, so a few writes are not dimmed by thousands of
        // executions. Kinds mix in one cell: a byte both executed and read turns cyan.
        const unsigned r = Level(profiler.Writes(at), lw), g = Level(profiler.At(at).count, le),
                       b = Level(profiler.Reads(at), lr);
        pixels[a] = 0xFF000000u | r << 16 | g << 8 | b;
    }
    // Painted last, or the heat colours would cover it. A length of 0 still marks the byte at PC,
    // and the mask wraps: two bytes from FFFF mark FFFF and 0000.
    const unsigned n = instructionAtPc == 0 ? 1 : instructionAtPc;
    for (unsigned k = 0; k < n; ++k) pixels[(pc + k) & 0xFFFF] = 0xFFFFFFFFu;
}

int MemoryMapAddressAt(int x, int y, int scale) {
    // Negative positions must go before the division, which rounds towards zero: x = -1 at scale 2
    // would otherwise land in column 0.
    if (scale <= 0 || x < 0 || y < 0) return -1;
    const int cx = x / scale, cy = y / scale;
    if (cx >= static_cast<int>(kMemoryMapSide) || cy >= static_cast<int>(kMemoryMapSide)) return -1;
    // At scale 2, (105, 37) is column 52 (34 hex) of row 18 (12 hex): 18 * 256 + 52 = 4660,
    // address 1234.
    return cy * static_cast<int>(kMemoryMapSide) + cx;
}

std::string MemoryMapTip(const Profiler& profiler, std::uint16_t address) {
    const Profiler::Spot& s = profiler.At(address);
    return fmt::format("{:04X}  executed {} ({} T-states), read {}, written {}", address, s.count, s.tstates,
                       profiler.Reads(address), profiler.Writes(address));
}

unsigned MarkExecutedCode(const Profiler& profiler, const Memory& mem, AnnotationTable& table) {
    // The coverage is worked out in a table of its own and only its codes are copied over, so an
    // address it leaves at CodeNone keeps what `table` already had.
    AnnotationTable coverage;
    CoverageCodes(profiler, mem, coverage);
    unsigned coded = 0;
    for (unsigned a = 0; a < 65536; ++a) {
        const auto at = static_cast<std::uint16_t>(a);
        if (coverage.Code(at) == ControlCode::CodeNone) continue;
        table.SetCode(at, coverage.Code(at));
        ++coded;
    }
    return coded;
}

}  // namespace tolvar
