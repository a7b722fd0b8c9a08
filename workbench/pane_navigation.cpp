/*
 * Moves the disassembly pane's start address by lines and turns wheel movement into line counts.
 * Scroll takes the current origin, sends it through LinesDown or LinesUp and stores the answer
 * with SetOrigin, which marks the view as away from PC. LinesUp relies on Walk, which leaves its
 * line starts in starts_ to be picked from.
 */
#include "workbench/pane_navigation.h"

#include <algorithm>
#include <fmt/format.h>

#include "disasm/disassembler.h"
#include "debugger/debugger.h"

namespace tolvar {

namespace {

// The longest instruction, and the lead-in a backward walk starts early by.
constexpr long kLongestLine = 4;
constexpr long kLeadIn = 16;

}  // namespace

// A last line may run past the span, so covered can overshoot, and only an exact hit returns true.
// starts_ is filled either way, and LinesUp uses it even after a false.
bool PaneNavigator::Walk(const Memory& memory, const AnnotationTable& table, std::uint16_t start, long span) {
    scratch_ = table;
    Disassembler engine(memory, scratch_);
    engine.RenderMode = ControlCode::CodeInstruction;
    std::string bytes, source;  // kept per walk: no allocation per line
    starts_.clear();
    std::int32_t cursor = start;
    long covered = 0;
    while (covered < span) {
        starts_.push_back(static_cast<std::uint16_t>(cursor));
        const std::int32_t was = cursor;
        engine.DisassembleLine(cursor, bytes, source);
        // The mask keeps the length right across the top of memory: from FFFE to 0001 is 3 bytes.
        const long step = (cursor - was) & 0xFFFF;
        covered += step == 0 ? 0x10000 : step;  // a DEFS over all of memory
    }
    return covered == span;
}

std::uint16_t PaneNavigator::LinesDown(const Memory& memory, const AnnotationTable& table, std::uint16_t from,
                                       int lines) {
    scratch_ = table;
    Disassembler engine(memory, scratch_);
    engine.RenderMode = ControlCode::CodeInstruction;
    std::string bytes, source;  // kept per walk: no allocation per line
    std::int32_t cursor = from;
    for (int i = 0; i < lines; ++i) engine.DisassembleLine(cursor, bytes, source);
    return static_cast<std::uint16_t>(cursor);
}

std::uint16_t PaneNavigator::LinesUp(const Memory& memory, const AnnotationTable& table, std::uint16_t from,
                                     int lines) {
    if (lines <= 0) return from;
    // One line up from 0100 gives 4 + 16 = 20 bytes, so the walks start at 00EC, then 00ED, 00EE
    // and 00EF, until one meets 0100.
    const long back = std::min<long>(kLongestLine * lines + kLeadIn, 0xFFFF);
    bool met = false;
    for (long shift = 0; shift < kLongestLine && !met; ++shift)
        met = Walk(memory, table, static_cast<std::uint16_t>(from - back + shift), back - shift);
    // No walk meets the origin: the first one's lines that start before it.
    if (!met) Walk(memory, table, static_cast<std::uint16_t>(from - back), back);
    const std::size_t count = starts_.size();
    const auto n = static_cast<std::size_t>(lines);
    return count >= n ? starts_[count - n] : starts_.front();
}

std::uint16_t PaneNavigator::Scroll(const Memory& memory, const AnnotationTable& table, std::uint16_t pc, int lines) {
    const std::uint16_t from = Origin(pc);
    if (lines == 0) return from;
    SetOrigin(lines > 0 ? LinesDown(memory, table, from, lines) : LinesUp(memory, table, from, -lines));
    return origin_;
}

int PaneNavigator::WheelLines(int angleDelta, int linesPerNotch) {
    if (linesPerNotch <= 0) linesPerNotch = 3;
    linesPerNotch = std::min(linesPerNotch, 100);
    angleDelta = std::clamp(angleDelta, -100 * kWheelNotch, 100 * kWheelNotch);
    // At 3 lines a notch, a delta of 30 stores 90 and moves nothing; another 30 makes 180, which
    // moves one line and leaves 60.
    wheelRest_ += angleDelta * linesPerNotch;
    const int lines = wheelRest_ / kWheelNotch;  // toward zero: a part of a line waits
    wheelRest_ -= lines * kWheelNotch;
    return -lines;
}

ValueResult<std::uint16_t> ParseGoTo(std::string_view text, const AnnotationTable& symbols) {
    ValueResult<std::uint16_t> at = ParseAddressOrSymbol(text, symbols);
    if (!at.Ok) at.Error = fmt::format("Go to: {}; the pane is unchanged", at.Error);
    return at;
}

}  // namespace tolvar
