#pragma once
// Per-address annotations that steer the disassembler: a control code and a
// symbol name for every byte of memory, plus DisasmEnd, the address of the
// last END line rendered.
//
// A code acts only where a line starts: a nonzero code switches the render
// mode, which then holds for the uncoded addresses after it, so a code marks
// the start of a region. A non-empty name labels the line that starts at its
// address, replaces that address in instruction operands and ends ASCII and
// storage runs.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace tolvar {

// Only 0-6 are ever stored. X in the control-code editor is a command, not a
// code (see annotation_editor.h).
//
//   value  name             letter  a line that starts here renders as
//   0      CodeNone         -       the mode in force continues
//   1      CodeAscii        A       DEFB, printable bytes quoted, 1-6 a line
//   2      CodeByte         B       DEFB, one byte a line
//   3      CodeInstruction  I       Z80 instructions
//   4      CodeStorage      S       one DEFS for the whole uncoded, unnamed run
//   5      CodeWord         W       DEFW, one little-endian word a line
//   6      CodeEnd          E       END; every later address renders blank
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

// DisasmEnd value for "no END line rendered": one above the highest address.
inline constexpr std::int32_t kNoDisasmEnd = 0x10000;

class AnnotationTable {
public:
    static constexpr std::size_t kSize = 65536;

    AnnotationTable() : records_(AllocateRecords()) {}

    AddressInfo& operator[](std::uint16_t address) { return (*records_)[address]; }
    const AddressInfo& operator[](std::uint16_t address) const { return (*records_)[address]; }

    // Every record back to CodeNone with no name. DisasmEnd is not touched:
    // after a CP/M load the addresses above the last END stay blank.
    void Clear() {
        for (auto& r : *records_) {
            r.Code = ControlCode::CodeNone;
            r.SymbolName.clear();
        }
    }

    // Address of the last END line rendered; kNoDisasmEnd means no end.
    // Set by the engine on every END line; reset only at start-up and by the
    // X command on an End-coded address.
    std::int32_t DisasmEnd = kNoDisasmEnd;

private:
    using Records = std::array<AddressInfo, kSize>;
    struct RecordsDeleter {
        bool mapped;  // from mmap, else from operator new
        void operator()(Records* records) const;
    };
    static std::unique_ptr<Records, RecordsDeleter> AllocateRecords();
    std::unique_ptr<Records, RecordsDeleter> records_;
};

}  // namespace tolvar
