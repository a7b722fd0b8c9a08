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
//
// Storage: one byte per address holds the code and what kind of name the
// address has. Most names are the generated "L" + four hex digits of their
// own address; those are a bit, not a string. Other names live in a hash
// map. A fresh table is 64 KiB of zeros, so a short tolvar-cli run pays
// nothing for the addresses it never names.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/hex.h"
#include "common/text_buffer.h"

namespace tolvar {

// Only 0-6 are ever stored. X in the control-code editor is a command, not a
// code (see workbench/annotation_editor.h).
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

// DisasmEnd value for "no END line rendered": one above the highest address.
inline constexpr std::int32_t kNoDisasmEnd = 0x10000;

class AnnotationTable {
public:
    static constexpr std::size_t kSize = 65536;

    AnnotationTable() : info_(new std::uint8_t[kSize]()) {}
    AnnotationTable(const AnnotationTable& other);
    AnnotationTable& operator=(const AnnotationTable& other);
    AnnotationTable(AnnotationTable&&) noexcept = default;
    AnnotationTable& operator=(AnnotationTable&&) noexcept = default;

    ControlCode Code(std::uint16_t address) const { return static_cast<ControlCode>(info_[address] & kCodeMask); }
    // Values above 6 are not codes and store CodeNone.
    void SetCode(std::uint16_t address, ControlCode code) {
        const auto value = static_cast<std::uint8_t>(code);
        info_[address] = static_cast<std::uint8_t>((info_[address] & ~kCodeMask) | (value <= 6 ? value : 0));
    }

    bool HasName(std::uint16_t address) const { return (info_[address] & kNameMask) != 0; }
    // The name exactly as it was set; empty when the address has none.
    std::string Name(std::uint16_t address) const;
    // An empty name removes the address's name.
    void SetName(std::uint16_t address, std::string_view name);
    // Gives the address its generated name "Lxxxx" unless it has a name.
    void NameIfNameless(std::uint16_t address) {
        if (!(info_[address] & kNameMask)) info_[address] |= kGeneratedName;
    }
    // The same when `when` holds, without a branch on it: for a loop over
    // random instructions, where half the branches would be mispredicted.
    void NameIfNamelessWhen(bool when, std::uint16_t address) {
        std::uint8_t* slot = when ? &info_[address] : &scratch_;
        *slot = static_cast<std::uint8_t>(*slot | ((*slot & kNameMask) ? 0 : kGeneratedName));
    }
    // Appends the address's name (nothing when it has none). Out:
    // std::string, TextBuffer or LineWriter.
    template <typename Out>
    void AppendName(Out& out, std::uint16_t address) const {
        const std::uint8_t info = info_[address];
        if (info & kGeneratedName) {
            char name[kGeneratedLength];
            GeneratedName(address, name);
            out.append(std::string_view(name, kGeneratedLength));
        } else if (info & kStoredName) {
            out.append(names_.find(address)->second);
        }
    }

    // The name cut or filled with spaces to `Width` characters.
    template <std::size_t Width, typename Out>
    void AppendNameColumn(Out& out, std::uint16_t address) const {
        static_assert(Width >= kGeneratedLength);
        const std::uint8_t info = info_[address];
        char column[Width];
        std::memset(column, ' ', Width);
        if (info & kStoredName) {
            const std::string& name = names_.find(address)->second;
            std::memcpy(column, name.data(), name.size() < Width ? name.size() : Width);
        } else if (info & kGeneratedName) {
            GeneratedName(address, column);
        }
        out.template AppendFixed<Width>(column, Width);
    }

    // At least the length of the longest name set since the last Clear:
    // a renderer reserves room for a line from it.
    std::size_t LongestName() const { return longestName_; }

    // True where a code or a name starts a new line of an ASCII or storage
    // run.
    bool StartsLine(std::uint16_t address) const { return info_[address] != 0; }

    // Code and name of one address back to none.
    void ClearAddress(std::uint16_t address);

    // Every address back to CodeNone with no name. DisasmEnd is not touched:
    // after a CP/M load the addresses above the last END stay blank.
    void Clear();

    // Address of the last END line rendered; kNoDisasmEnd means no end.
    // Set by the engine on every END line; reset only at start-up and by the
    // X command on an End-coded address.
    std::int32_t DisasmEnd = kNoDisasmEnd;

    // A generated name, "L" and the address in four hex digits, into
    // name[0..4].
    static constexpr std::size_t kGeneratedLength = 5;
    static void GeneratedName(std::uint16_t address, char* name) {
        name[0] = 'L';
        std::memcpy(name + 1, &kHexPairs.Text[2 * (address >> 8)], 2);
        std::memcpy(name + 3, &kHexPairs.Text[2 * (address & 0xFF)], 2);
    }

private:
    static constexpr std::uint8_t kCodeMask = 0x07;
    static constexpr std::uint8_t kGeneratedName = 0x08;  // the name is "L" + the address in hex
    static constexpr std::uint8_t kStoredName = 0x10;     // the name is in names_
    static constexpr std::uint8_t kNameMask = kGeneratedName | kStoredName;

    std::unique_ptr<std::uint8_t[]> info_;
    std::uint8_t scratch_ = 0;  // NameIfNamelessWhen's target when it names nothing
    std::unordered_map<std::uint16_t, std::string> names_;
    std::size_t longestName_ = kGeneratedLength;
};

}  // namespace tolvar
