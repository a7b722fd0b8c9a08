/*
 * Holds the parts of the annotation table that keep its two stores in step. A stored name is both
 * a flag in the address's info byte and an entry in the map, so code that changes one must change
 * the other: AppendName dereferences the map lookup on the strength of the flag alone. Copies
 * duplicate the whole info array, since each table owns its own.
 */
#include "disasm/annotation.h"

#include <algorithm>
#include <cstring>

namespace tolvar {

namespace {

bool IsGeneratedName(std::uint16_t address, std::string_view name) {
    char generated[AnnotationTable::kGeneratedLength];
    AnnotationTable::GeneratedName(address, generated);
    return name == std::string_view(generated, AnnotationTable::kGeneratedLength);
}

}  // namespace

AnnotationTable::AnnotationTable(const AnnotationTable& other)
    : DisasmEnd(other.DisasmEnd), info_(new std::uint8_t[kSize]), names_(other.names_),
      longestName_(other.longestName_) {
    std::memcpy(info_.get(), other.info_.get(), kSize);
}

AnnotationTable& AnnotationTable::operator=(const AnnotationTable& other) {
    if (this != &other) {
        std::memcpy(info_.get(), other.info_.get(), kSize);
        names_ = other.names_;
        longestName_ = other.longestName_;
        DisasmEnd = other.DisasmEnd;
    }
    return *this;
}

std::string AnnotationTable::Name(std::uint16_t address) const {
    std::string name;
    AppendName(name, address);
    return name;
}

void AnnotationTable::SetName(std::uint16_t address, std::string_view name) {
    std::uint8_t& info = info_[address];
    if (info & kStoredName) names_.erase(address);
    // Only the name bits go, so the control code survives a rename: 13H (a stored name on code 3)
    // becomes 03H.
    info = static_cast<std::uint8_t>(info & ~kNameMask);
    if (name.empty()) return;
    if (IsGeneratedName(address, name)) {
        info |= kGeneratedName;
    } else {
        names_.insert_or_assign(address, std::string(name));
        if (name.size() > longestName_) longestName_ = name.size();
        info |= kStoredName;
    }
}

void AnnotationTable::ClearAddress(std::uint16_t address) {
    if (info_[address] & kStoredName) names_.erase(address);
    info_[address] = 0;
}

void AnnotationTable::Clear() {
    std::fill_n(info_.get(), kSize, std::uint8_t{0});
    names_.clear();
    // Back to five, the generated length: SetName raises this only for stored names and never
    // lowers it.
    longestName_ = kGeneratedLength;
}

}  // namespace tolvar
