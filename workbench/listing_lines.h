#pragma once
// The listing window's lines and the addresses they stand for, kept with
// the last file assembly whose listing the window shows. The window follows
// PC with it (the line whose code holds PC is coloured and scrolled into
// view after every step and run) and sets breakpoints on its lines (F9, a
// double-click); breakpoints show as colour only, the text never changes.
//
//   bench.listing.Build(program, lines, shownText);   // after the assembly
//   std::optional<int> row = bench.listing.RowAt(pc);  // the window's line of PC
//   Changes c = ToggleListingBreakpoint(bench, row);   // F9 on a line
//
// Rows are the listing window's lines as the text view shows them, from 0:
// a source line's own row, then its continuation rows of four bytes, its
// messages and the empty row after them, as asm/file_assembly.cpp's
// StreamListing writes the window's text. A row of a line that emits no
// code sets its breakpoint on the next line that does (as the debug
// adapter verifies a line); the symbol table's rows set none.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "asm/file_assembly.h"
#include "asm/line_table.h"
#include "debugger/debugger.h"
#include "workbench/changes.h"

namespace tolvar {

class Workbench;

// A row's background: 0xRRGGBB, the panes' colours.
struct ListingRowMark {
    int Row = 0;
    std::uint32_t Colour = 0;
};

class ListingLines {
public:
    ListingLines() = default;
    ListingLines(const ListingLines&) = delete;  // the index points into the table
    ListingLines& operator=(const ListingLines&) = delete;

    // `program` and `table` of the assembly whose window text (LF line ends,
    // as the window shows it) is `shown`.
    void Build(const AssembledProgram& program, LineTable table, std::string_view shown);
    // The window no longer shows that listing (emptied, closed, replaced).
    void Clear();
    bool Empty() const { return table_.Empty(); }

    // The row of the source line whose bytes hold `address`, if any.
    std::optional<int> RowAt(std::uint16_t address) const;
    // The address a breakpoint set on `row` takes: the first byte of its
    // source line, or else of the next line that emits code.
    std::optional<std::uint16_t> BreakAddress(int row) const;
    // The rows to colour: the one of PC, and those whose code holds a
    // breakpoint (PaneLineColour's colours), in row order.
    std::vector<ListingRowMark> Marks(std::uint16_t pc,
                                      const std::map<std::uint16_t, Breakpoint>& breakpoints) const;

private:
    LineTable table_;
    LineIndex index_;
    std::vector<std::uint32_t> sourceOfRow_;    // 1-based source line of each row, 0: none
    std::vector<std::uint32_t> firstRowOfLine_;  // the row of each source line (index: line - 1)
};

// F9 or a double-click on a row of the listing window; none: no row.
Changes ToggleListingBreakpoint(Workbench& bench, std::optional<int> row);

}  // namespace tolvar
