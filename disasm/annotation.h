#pragma once
// Per-address annotations that steer the disassembler: a control code and a
// symbol name for every byte of memory.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace tolvar {

enum class ControlCode : std::uint8_t {
    CodeNone = 0,
    CodeAscii = 1,
    CodeByte = 2,
    CodeInstruction = 3,
    CodeStorage = 4,
    CodeWord = 5,
    CodeEnd = 6,
};

struct AddressInfo {
    ControlCode Code = ControlCode::CodeNone;
    std::string SymbolName;  // empty: no symbol; stored exactly as given
};

inline constexpr std::int32_t kNoDisasmEnd = 0x10000;

class AnnotationTable {
public:
    AnnotationTable() : records_(std::make_unique<std::array<AddressInfo, 65536>>()) {}

    AddressInfo& operator[](std::uint16_t address) { return (*records_)[address]; }
    const AddressInfo& operator[](std::uint16_t address) const { return (*records_)[address]; }

    // Every record back to CodeNone with no name. DisasmEnd is not touched.
    void Clear() {
        for (auto& r : *records_) {
            r.Code = ControlCode::CodeNone;
            r.SymbolName.clear();
        }
    }

    // Address of the last END line rendered; kNoDisasmEnd means no end.
    std::int32_t DisasmEnd = kNoDisasmEnd;

private:
    std::unique_ptr<std::array<AddressInfo, 65536>> records_;
};

}  // namespace tolvar
