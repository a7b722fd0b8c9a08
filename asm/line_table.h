#pragma once
// Where each assembled source line put its bytes: for every line that emits
// code, its file, its line number and its address range. A source debugger
// maps PC to a line with it and a line to the address a breakpoint takes.
//
//   LineTable table = MakeLineTable(program, "prog.asm");
//   const LineSpan* at = table.AtAddress(pc);      // the line whose bytes hold pc
//   const LineSpan* bp = table.FirstAtOrAfter(0, 12);  // line 12, or the next that emits code
//
// Spans are kept in source order (a line with an ORG before it may lie below
// the one before it). Where two lines wrote the same byte, the later line
// holds it, as the later store does in memory.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvar {

struct LineSpan {
    std::uint32_t File = 0;     // index into LineTable::Files
    std::uint32_t Line = 0;     // 1-based line of that file
    std::uint16_t Address = 0;  // the first byte
    std::uint32_t Length = 0;   // bytes, at least 1; may wrap past FFFF
    bool Holds(std::uint16_t address) const {
        return static_cast<std::uint16_t>(address - Address) < Length || Length > 0xFFFF;
    }
};

class LineTable {
public:
    std::vector<std::string> Files;  // the source files, the main one first
    std::vector<LineSpan> Spans;     // in source order

    bool Empty() const { return Spans.empty(); }

    // The span of the line whose bytes hold `address` (the last such line),
    // or null.
    const LineSpan* AtAddress(std::uint16_t address) const {
        for (auto it = Spans.rbegin(); it != Spans.rend(); ++it)
            if (it->Holds(address)) return &*it;
        return nullptr;
    }

    // The span of line `line` of `file`, or else of the first later line of
    // that file that emits code; null when none does.
    const LineSpan* FirstAtOrAfter(std::uint32_t file, std::uint32_t line) const {
        const LineSpan* best = nullptr;
        for (const LineSpan& s : Spans)
            if (s.File == file && s.Line >= line && (best == nullptr || s.Line < best->Line)) best = &s;
        return best;
    }

    // The index of `path` in Files, or -1.
    int FileIndex(const std::string& path) const {
        const auto it = std::find(Files.begin(), Files.end(), path);
        return it == Files.end() ? -1 : static_cast<int>(it - Files.begin());
    }
};

// A lookup from every address to the span that holds it, for callers that
// ask often (a debugger after every stop): 256 KiB, filled once.
class LineIndex {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    void Build(const LineTable& table) {
        table_ = &table;
        at_.assign(65536, kNone);
        for (std::uint32_t k = 0; k < table.Spans.size(); ++k) {
            const LineSpan& s = table.Spans[k];
            const std::uint32_t n = std::min<std::uint32_t>(s.Length, 65536);
            for (std::uint32_t i = 0; i < n; ++i) at_[static_cast<std::uint16_t>(s.Address + i)] = k;
        }
    }
    const LineSpan* AtAddress(std::uint16_t address) const {
        if (table_ == nullptr || at_.empty() || at_[address] == kNone) return nullptr;
        return &table_->Spans[at_[address]];
    }

private:
    const LineTable* table_ = nullptr;
    std::vector<std::uint32_t> at_;
};

}  // namespace tolvar
