#pragma once
// The assembler's symbols: labels and EQU / "=" constants.
//
// Entries stay in definition order (the report lists them so, and the first
// definition of a name keeps its value); a hash index over the entries makes
// every lookup one probe sequence instead of a walk over the table.
//
//   entries_  [0] LOOP 0101   [1] COUNT 000A   [2] ...    definition order
//   index_    open addressing, 2 x capacity slots, -1 = free, else entry number

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/annotation.h"

namespace tolvar {

struct SymbolEntry {
    std::string Name;           // upper case, trimmed
    std::int32_t Value = 0;     // a label may exceed FFFF when code runs past the end of memory
    bool MultiplyDefined = false;
};

class SymbolTable {
public:
    static constexpr std::size_t SymbolCapacity = 16384;

    enum class DefineResult { Added, Redefined, Ignored, Full };

    SymbolTable();

    // Empties the table (and forgets an earlier overflow).
    void Clear();

    // Enters `name` with `value`, or marks an existing entry as multiply
    // defined (its first value stays). An empty name is ignored. A new name
    // that finds the table full is refused; the first refused name is kept
    // in OverflowName.
    DefineResult Define(std::string_view name, std::int32_t value);

    // The entry named exactly `name`, or nullptr.
    const SymbolEntry* Find(std::string_view name) const;

    const std::vector<SymbolEntry>& Entries() const { return entries_; }
    std::size_t Size() const { return entries_.size(); }

    bool Overflowed() const { return overflowed_; }
    const std::string& OverflowName() const { return overflowName_; }

    // The "Symbol Table" section that ends a listing. The file form goes to
    // `listing`; when `window` is given, the listing window's form is
    // appended to it as well:
    //   file:   CR LF "Symbol Table" CR LF, then per symbol
    //           name (cut / padded to 16) value (4 hex) "  " [ "Multple Defined  " ] " " CR LF
    //   window: CR LF CR LF "Symbol Table" CR LF, then the same lines
    //           without the extra space before CR LF
    void WriteReport(std::string& listing, std::string* window) const;

    // Gives every symbol's name to the annotation entry at its value, in
    // definition order (the last of several names for one address wins).
    // Values above FFFF have no entry and are skipped. Codes are untouched.
    void NameAddresses(AnnotationTable& annotations) const;

private:
    static std::uint32_t Hash(std::string_view name);
    std::size_t Probe(std::string_view name) const;  // slot of `name` or the free slot it would take

    std::vector<SymbolEntry> entries_;
    std::vector<std::int32_t> index_;
    bool overflowed_ = false;
    std::string overflowName_;
};

}  // namespace tolvar
