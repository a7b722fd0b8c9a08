#pragma once
// The disassembly pane as a temporary view. The pane lists from PC; the
// wheel, Page Up/Down and "Go to" (Ctrl+G) let it list from another address
// for a while, without changing PC. Every redraw from PC (a step, PC typed
// in, a load, an edit of memory or of the annotations, a resize) returns it
// there.
//
// While away the pane shows the disassembly from its origin generated the
// same way as from PC: RenderMode starts at CodeInstruction on the first
// line, and the lines shown name addresses as the PC view's lines do.
//
// Moving by lines:
// - Forward: the origin becomes the start of the line `n` lines down, as the
//   pane renders from the current origin (Page Down: the line after the
//   last one shown).
// - Backward there is no way to read instructions backwards, so the view
//   steps back 4 bytes a line (the longest instruction) plus a lead-in of
//   16 bytes, renders forward from there and from each of the next three
//   addresses, and takes the first of these walks whose lines meet the old
//   origin exactly; the new origin is the line `n` lines above it (or the
//   walk's first line, when it has fewer). Z80 code falls into step within
//   a few instructions, so the lines just above the old origin are the ones
//   a listing from further up would show. When no walk meets the origin (a
//   DEFS or ASCII line runs across it), the first walk's lines that start
//   before the origin are used the same way.
// The walks run on a copy of the annotation table: they name no address
// and move no DisasmEnd.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "core/machine.h"
#include "disasm/annotation.h"

namespace tolvar {

// Lines one wheel notch moves (120 eighths of a degree, the usual step)
// when the desktop does not say otherwise.
inline constexpr int kWheelNotch = 120;

class PaneNavigator {
public:
    // The address the pane's first line starts at.
    std::uint16_t Origin(std::uint16_t pc) const { return away_ ? origin_ : pc; }
    bool Away() const { return away_; }

    // Every redraw from PC calls this.
    void ReturnToPc() {
        away_ = false;
        wheelRest_ = 0;
    }
    void SetOrigin(std::uint16_t address) {
        away_ = true;
        origin_ = address;
    }

    // Moves the origin `lines` lines down (positive) or up (negative) from
    // where the pane now starts. Returns the new origin.
    std::uint16_t Scroll(const Memory& memory, const AnnotationTable& table, std::uint16_t pc, int lines);

    // Lines to move for a wheel turn of `angleDelta` eighths of a degree
    // (positive: away from the user, up the listing, so negative lines),
    // `linesPerNotch` lines for each 120. Parts of a notch (touchpads)
    // add up until they make a line.
    int WheelLines(int angleDelta, int linesPerNotch);

    // The walks, also for tests: the address `lines` lines below / above
    // `from` as the pane would list from there.
    std::uint16_t LinesDown(const Memory& memory, const AnnotationTable& table, std::uint16_t from, int lines);
    std::uint16_t LinesUp(const Memory& memory, const AnnotationTable& table, std::uint16_t from, int lines);

private:
    // Line starts of a walk from `start` that covers `span` bytes; true when
    // its lines end exactly `span` bytes on.
    bool Walk(const Memory& memory, const AnnotationTable& table, std::uint16_t start, long span);

    bool away_ = false;
    std::uint16_t origin_ = 0;
    int wheelRest_ = 0;
    AnnotationTable scratch_;
    std::vector<std::uint16_t> starts_;
};

// "Go to" (Ctrl+G): an address (hex, 0x1234, $1234, 1234H) or a symbol, read
// by ParseAddressOrSymbol. Empty text is an error too. On error the result's
// Error names the problem; nothing changes.
ValueResult<std::uint16_t> ParseGoTo(std::string_view text, const AnnotationTable& symbols);

}  // namespace tolvar
