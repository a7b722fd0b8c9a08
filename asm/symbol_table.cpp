/*
 * Stores symbols in definition order and finds them by name through a hash index. entries_ owns
 * the names and values, while index_ holds positions in it, with -1 for a free slot. Define and
 * Find share one probe, so both agree on where a name belongs. The assembler's own routines at the
 * end are thin layers over this table.
 */
#include "asm/symbol_table.h"

#include <algorithm>

#include "asm/assembler.h"
#include "common/hex.h"
#include "common/text.h"

namespace tolvar {

namespace {

// Define stops adding at SymbolCapacity, so free slots always remain and Probe's loop ends even
// for an unknown name. The power of two lets a mask replace the modulo.
constexpr std::size_t kIndexSlots = SymbolTable::SymbolCapacity * 2;  // power of two, half full at most
static_assert((kIndexSlots & (kIndexSlots - 1)) == 0);

}  // namespace

SymbolTable::SymbolTable() : index_(kIndexSlots, -1) { entries_.reserve(256); }

void SymbolTable::Clear() {
    // With no entries the index is already all -1, so the fill is skipped.
    if (!entries_.empty()) std::fill(index_.begin(), index_.end(), -1);
    entries_.clear();
    overflowed_ = false;
    overflowName_.clear();
}

std::uint32_t SymbolTable::Hash(std::string_view name) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// Returns the slot that holds the name or the first free one on its path. Stopping at a free slot
// is right only because single entries are never removed.
std::size_t SymbolTable::Probe(std::string_view name) const {
    std::size_t slot = Hash(name) & (kIndexSlots - 1);
    for (;;) {
        const std::int32_t at = index_[slot];
        if (at < 0 || entries_[static_cast<std::size_t>(at)].Name == name) return slot;
        slot = (slot + 1) & (kIndexSlots - 1);
    }
}

// The first value stays: defining X as 5 and then as 7 leaves 5 and marks the entry as multiply
// defined.
SymbolTable::DefineResult SymbolTable::Define(std::string_view name, std::int32_t value) {
    name = TrimSpaces(name);
    if (name.empty()) return DefineResult::Ignored;
    const std::size_t slot = Probe(name);
    if (index_[slot] >= 0) {
        entries_[static_cast<std::size_t>(index_[slot])].MultiplyDefined = true;
        return DefineResult::Redefined;
    }
    // Tested after the duplicate check, so a known name still gives Redefined in a full table.
    // Only the first name that found no room is kept.
    if (entries_.size() >= SymbolCapacity) {
        if (!overflowed_) {
            overflowed_ = true;
            overflowName_.assign(name);
        }
        return DefineResult::Full;
    }
    index_[slot] = static_cast<std::int32_t>(entries_.size());
    entries_.push_back(SymbolEntry{std::string(name), value, false});
    return DefineResult::Added;
}

// The pointer leads into entries_, so a later Define that adds a symbol, or a Clear, can
// invalidate it.
const SymbolEntry* SymbolTable::Find(std::string_view name) const {
    const std::int32_t at = index_[Probe(name)];
    return at < 0 ? nullptr : &entries_[static_cast<std::size_t>(at)];
}

void SymbolTable::WriteReport(std::string& listing, std::string* window) const {
    if (window) window->append("\r\n\r\nSymbol Table\r\n");
    listing.append("\r\nSymbol Table\r\n");
    std::string line;
    for (const SymbolEntry& e : entries_) {
        // Cuts or pads the name to 16 columns so the values line up; the table keeps the full
        // name.
        line.assign(std::string_view(e.Name).substr(0, 16));
        line.resize(16, ' ');
        AppendHex4(line, static_cast<unsigned>(e.Value) & 0xFFFF);
        line.append("  ");
        if (e.MultiplyDefined) line.append("Multple Defined  ");
        listing.append(line).append(" \r\n");
        if (window) window->append(line).append("\r\n");
    }
}

void SymbolTable::NameAddresses(AnnotationTable& annotations) const {
    for (const SymbolEntry& e : entries_) {
        // Values that are no 16-bit address are skipped, as the cast would otherwise wrap them
        // onto an unrelated one.
        if (e.Value < 0 || e.Value > 0xFFFF) continue;
        annotations.SetName(static_cast<std::uint16_t>(e.Value), e.Name);
    }
}

// --- The assembler's symbol routines ---

void Assembler::ResetAssembler() { Symbols.Clear(); }

void Assembler::DefineSymbol(std::string_view name, std::int32_t value) { Symbols.Define(name, value); }

// A name's value may change between the passes (a forward reference).
std::int32_t Assembler::LookupSymbol(std::string_view name) {
    // Set before the search, so an undefined name marks the result as pass-dependent too. The 0
    // returned for it lets evaluation go on after the message.
    passDependent_ = true;
    if (const SymbolEntry* e = Symbols.Find(name)) return e->Value;
    LogAsmError("### Undefined Symbol Referenced - ", name);
    return 0;
}

void Assembler::WriteSymbolReport(std::string& listing, std::string* window, AnnotationTable* annotations) const {
    Symbols.WriteReport(listing, window);
    if (annotations) Symbols.NameAddresses(*annotations);
}

}  // namespace tolvar
