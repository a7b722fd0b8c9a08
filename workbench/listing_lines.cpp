#include "workbench/listing_lines.h"

#include <fmt/format.h>

#include "workbench/window_tools.h"
#include "workbench/workbench.h"

namespace tolvar {

namespace {

// The window text's lines of each source line, as StreamListing writes
// them: the line, its continuation groups, its messages and an empty line
// after them; messages after END and the symbol table belong to none.
std::vector<std::uint32_t> SourceOfTextLines(const AssembledProgram& program) {
    std::vector<std::uint32_t> of;
    of.reserve(program.Lines.size() + program.Messages.size());
    auto message = program.Messages.begin();
    std::uint32_t number = 0;
    for (const LineRecord& r : program.Lines) {
        ++number;
        std::size_t rows = 1;
        if (r.Object == LineObject::Code && r.CodeLength > 4) rows += (r.CodeLength - 4 + 3) / 4;
        std::size_t messages = 0;
        for (; message != program.Messages.end() && message->LineNumber == number; ++message) ++messages;
        if (messages > 0) rows += messages + 1;
        of.insert(of.end(), rows, number);
    }
    return of;
}

// Characters that end a line in the text view besides LF (a CR not before
// an LF, the paragraph separator and the frame marks): a source line that
// holds one takes more than one of the view's rows.
std::size_t ExtraRows(std::string_view line) {
    std::size_t extra = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\r' && i + 1 < line.size()) ++extra;
        else if (line.substr(i, 3) == "\xE2\x80\xA9" || line.substr(i, 3) == "\xEF\xB7\x90" ||
                 line.substr(i, 3) == "\xEF\xB7\x91")
            ++extra;
    }
    return extra;
}

}  // namespace

void ListingLines::Build(const AssembledProgram& program, LineTable table, std::string_view shown) {
    Clear();
    table_ = std::move(table);
    index_.Build(table_);
    const std::vector<std::uint32_t> ofLine = SourceOfTextLines(program);
    firstRowOfLine_.assign(program.Lines.size(), 0);
    std::vector<bool> seen(program.Lines.size(), false);
    std::size_t at = 0;
    for (std::size_t i = 0; at < shown.size(); ++i) {
        std::size_t end = shown.find('\n', at);
        if (end == std::string_view::npos) end = shown.size();
        const std::uint32_t source = i < ofLine.size() ? ofLine[i] : 0;
        if (source > 0 && !seen[source - 1]) {
            seen[source - 1] = true;
            firstRowOfLine_[source - 1] = static_cast<std::uint32_t>(sourceOfRow_.size());
        }
        sourceOfRow_.insert(sourceOfRow_.end(), 1 + ExtraRows(shown.substr(at, end - at)), source);
        at = end + 1;
    }
}

void ListingLines::Clear() {
    table_ = LineTable{};
    index_ = LineIndex{};
    sourceOfRow_.clear();
    firstRowOfLine_.clear();
}

std::optional<int> ListingLines::RowAt(std::uint16_t address) const {
    const LineSpan* span = index_.AtAddress(address);
    if (span == nullptr || span->Line == 0 || span->Line > firstRowOfLine_.size()) return std::nullopt;
    return static_cast<int>(firstRowOfLine_[span->Line - 1]);
}

std::optional<std::uint16_t> ListingLines::BreakAddress(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= sourceOfRow_.size()) return std::nullopt;
    const std::uint32_t source = sourceOfRow_[static_cast<std::size_t>(row)];
    if (source == 0) return std::nullopt;
    const LineSpan* span = table_.FirstAtOrAfter(0, source);
    if (span == nullptr) return std::nullopt;
    return span->Address;
}

std::vector<ListingRowMark> ListingLines::Marks(std::uint16_t pc,
                                                const std::map<std::uint16_t, Breakpoint>& breakpoints) const {
    // The breakpoint of each row (an enabled one before a disabled one).
    std::map<int, const Breakpoint*> rows;
    for (const auto& [address, bp] : breakpoints) {
        const auto row = RowAt(address);
        if (!row) continue;
        const Breakpoint*& kept = rows[*row];
        if (kept == nullptr || (!kept->enabled && bp.enabled)) kept = &bp;
    }
    const std::optional<int> pcRow = RowAt(pc);
    if (pcRow) rows.emplace(*pcRow, nullptr);
    std::vector<ListingRowMark> marks;
    for (const auto& [row, bp] : rows)
        if (const auto colour = PaneLineColour(row == pcRow, bp)) marks.push_back({row, *colour});
    return marks;
}

Changes ToggleListingBreakpoint(Workbench& bench, std::optional<int> row) {
    if (!row) return Changes::Message("Breakpoint: no line is selected in the listing", true);
    const std::optional<std::uint16_t> at = bench.listing.BreakAddress(*row);
    if (!at) {
        return Changes::Message(
            fmt::format("Breakpoint: no line from listing line {} on holds code", *row + 1), true);
    }
    return ToggleBreakpointAt(bench, at);
}

}  // namespace tolvar
