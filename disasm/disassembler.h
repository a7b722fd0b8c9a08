#pragma once
// The disassembly engine: renders memory one line at a time, steered by the
// annotation table.
//
// One Disassembler per workbench, next to the Machine and the
// AnnotationTable it reads. It holds RenderMode, the mode in force for the
// current run of lines; DisasmEnd lives on the table.
//
// A line is two texts, both rebuilt by every DisassembleLine call (pass the
// same strings again and again: they keep their capacity, so a run of lines
// allocates nothing after the first few):
//
//   BytesText   "0100 C30002"  address, one space, the line's bytes in memory
//                              order. ASCII lines: the address alone ("0100").
//                              DEFS and END lines: address and space ("0100 ").
//   SourceText  "L0100   JP    L0200"
//               the label column (name of the line's address as it was
//               before the line was rendered, cut or filled to 8 characters,
//               no separator after it), then the statement.
//
// A blank line (its address is above DisasmEnd) has both texts empty.
//
// Statements: mnemonic filled to six characters then operands with no spaces
// ("LD    BC,1234H", "CALL  NZ,L0300"); alone when it has no operands ("NOP",
// "EXX"), except "HALT  ". Numbers are upper-case hex with "H" and no leading
// zero ("FFH"); index displacements are unsigned ("(IX+FBH)"). Operands that
// are addresses show the address's name; an address without one is
// given the name "L" + four hex digits, stored in the table for good.
//
// The cursor is a signed 32-bit address. Fetching wraps it from FFFF to 0000;
// a blank line and an END line add one without wrapping, so after an END at
// FFFF it holds 10000H and every later line of the run is blank.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/hex.h"
#include "common/text_buffer.h"
#include "core/isa.h"
#include "core/machine.h"
#include "disasm/annotation.h"

namespace tolvar {

// The bytes column of a rendered line, as an address and a length: the
// text is the address's four hex digits, a space, then the memory from the
// address as hex pairs, cut to Length characters ("0100 C30002" is 11; an
// ASCII line is the address alone, 4; a DEFS or END line 5; a blank line
// 0). DD CB and FD CB lines, 13 characters of address and bytes, carry two
// spaces after them (15).
struct LineBytes {
    std::uint16_t Address = 0;
    std::uint8_t Length = 0;
};

// The longest bytes text (an indexed bit operation), and the room
// WriteBytesText fills whatever the length.
inline constexpr std::size_t kMaxBytesText = 15;
inline constexpr std::size_t kBytesTextRoom = 16;

class Disassembler {
public:
    Disassembler(const Memory& memory, AnnotationTable& table) : mem_(memory), table_(table) {}

    // Z80 chip mode's lines (isa::kChipInstructions): signed displacements
    // ("(IX-01H)"), the undocumented instructions ("LD    IXH,05H",
    // "SLL   B", "RLC   (IX+02H),B", "IN    F,(C)", "OUT   (C),0"), and a
    // DD or FD that changes nothing as a line of its own, "DEFB  DDH". Off by
    // default: every line as described above.
    void SetChip(bool chip) { tables_ = chip ? &isa::kChipInstructions : &isa::kInstructions; }
    bool Chip() const { return tables_ == &isa::kChipInstructions; }

    // The mode in force. Every caller sets it to CodeInstruction before a
    // run of lines; within the run a line that starts at an address coded
    // 1-6 switches it.
    ControlCode RenderMode = ControlCode::CodeInstruction;

    // Renders the line that starts at `cursor` and moves the cursor past it.
    void DisassembleLine(std::int32_t& cursor, std::string& bytesText, std::string& sourceText);

    // The same straight into `text`: the source text is appended (nothing
    // for a blank line) and the bytes column is returned, to be written
    // where the caller's layout wants it with WriteBytesText. `text` must
    // have LineRoom() characters of room reserved.
    LineBytes AppendLine(std::int32_t& cursor, TextBuffer& text) {
        LineWriter out(text.End());
        const LineBytes line = AppendLine(cursor, out);
        text.SetEnd(out.at());
        return line;
    }

    // The same at `out`, which must have LineRoom() characters of room: a
    // caller that keeps its own buffer renders straight into it. A blank
    // line writes nothing.
    LineBytes AppendLine(std::int32_t& cursor, LineWriter& out);

    // Room a line's source text can need, with the slack of the fixed-size
    // copies: the fixed parts and the longest name.
    std::size_t LineRoom() const { return kFixedLineRoom + table_.LongestName(); }

    // Writes the bytes text of `line` at `out`, which must have
    // kBytesTextRoom characters of room; returns its length. Characters
    // past the length are written too and mean nothing.
    std::size_t WriteBytesText(char* out, LineBytes line) const {
        const std::uint16_t a = line.Address;
        if constexpr (std::endian::native == std::endian::little) {
            // The pairs gathered into two words and stored at once.
            const std::uint8_t* const m = mem_.data();
            const std::uint32_t address = HexPairBits(a >> 8) | std::uint32_t{HexPairBits(a & 0xFF)} << 16;
            const std::uint64_t bytes =
                HexPairBits(m[a]) | std::uint64_t{HexPairBits(m[static_cast<std::uint16_t>(a + 1)])} << 16 |
                std::uint64_t{HexPairBits(m[static_cast<std::uint16_t>(a + 2)])} << 32 |
                std::uint64_t{HexPairBits(m[static_cast<std::uint16_t>(a + 3)])} << 48;
            std::memcpy(out, &address, 4);
            std::memcpy(out + 5, &bytes, 8);
        } else {
            std::memcpy(out, &kHexPairs.Text[2 * (a >> 8)], 2);
            std::memcpy(out + 2, &kHexPairs.Text[2 * (a & 0xFF)], 2);
            for (unsigned k = 0; k < 4; ++k)
                std::memcpy(out + 5 + 2 * k, &kHexPairs.Text[2 * mem_[static_cast<std::uint16_t>(a + k)]], 2);
        }
        out[4] = ' ';
        std::memcpy(out + 13, "  ", 2);
        return line.Length;
    }

    // The naming pass: moves over start..end as a rendering would (the same
    // lines, modes, END lines and blank lines) and gives every address an
    // operand refers to its name, without making any text. Leaves the
    // table, DisasmEnd and RenderMode as a rendering of the range would.
    void NameRange(std::uint16_t start, std::uint16_t end);

    // The byte at the cursor; the cursor then moves on, wrapping at FFFF.
    std::uint8_t DisasmFetch(std::int32_t& cursor) const {
        const std::uint8_t b = mem_[static_cast<std::uint16_t>(cursor)];
        cursor = (cursor + 1) & 0xFFFF;
        return b;
    }

    // The name that stands for `address` (taken modulo 65536): its
    // name, or a generated "Lxxxx" stored there first.
    std::string AddressLabel(std::int32_t address);

    // One instruction at `cursor`, whatever its code and DisasmEnd: appends
    // its bytes as hex pairs to `bytesText` and its statement (no label
    // column) to `statement`, moves the cursor past it (wrapping). Names
    // operand addresses like DisassembleLine does.
    void DisassembleInstruction(std::int32_t& cursor, std::string& bytesText, std::string& statement);

    const Memory& Mem() const { return mem_; }
    AnnotationTable& Table() { return table_; }

private:
    // The hex pair of `v` as the 16-bit value whose little-endian store
    // writes its two characters.
    static std::uint16_t HexPairBits(unsigned v) {
        std::uint16_t pair;
        std::memcpy(&pair, &kHexPairs.Text[2 * v], 2);
        return pair;
    }

    // Label column, the longest statement without its name, and the
    // fixed-size copies' slack.
    static constexpr std::size_t kFixedLineRoom = 128;

    void AppendAddressLabel(LineWriter& out, std::int32_t address) {
        const auto a = static_cast<std::uint16_t>(address);
        table_.NameIfNameless(a);
        table_.AppendName(out, a);
    }

    // The statement of the instruction at `cursor` into `out`; returns the
    // length of its line's bytes column (LineBytes::Length).
    std::uint8_t Instruction(std::int32_t& cursor, LineWriter& out);

    // Data renderers, by RenderMode; each returns its bytes column.
    LineBytes RenderAscii(std::int32_t& cursor, LineWriter& out);
    LineBytes RenderByte(std::int32_t& cursor, LineWriter& out);
    LineBytes RenderStorage(std::int32_t& cursor, LineWriter& out);
    LineBytes RenderWord(std::int32_t& cursor, LineWriter& out);

    // A prefixed instruction (CB, DD, ED, FD, DD/FD CB) from its form in
    // the instruction description; `cursor` is at its operand bytes.
    // Returns the length of its line's bytes column.
    std::uint8_t DisasmPrefixed(isa::Decoded decoded, std::int32_t& cursor, LineWriter& out);

    // Operand readers: fetch and append the operand text to out.
    void OperandByte(std::int32_t& cursor, LineWriter& out);
    void OperandAddress(std::int32_t& cursor, LineWriter& out);
    void OperandWord(std::int32_t& cursor, LineWriter& out);
    void OperandRelative(std::int32_t& cursor, LineWriter& out);

    const Memory& mem_;
    AnnotationTable& table_;
    const isa::InstructionTables* tables_ = &isa::kInstructions;
    TextBuffer source_{256};  // for the std::string calls
};

// For a one-line trace (tolvar-cli run --trace): the instruction at
// `address` as "LD    A,(IY+FBH)", whatever the control codes say.
// Operand addresses show their names and nameless ones are given generated
// names in `table`, as the pane would. Returns the instruction's length in
// bytes (1-4); `bytesText`, when given, receives its bytes as hex pairs
// ("FD7EFB").
// `chip` renders chip mode's forms (Disassembler::SetChip).
std::size_t DisassembleOne(const Memory& memory, AnnotationTable& table, std::uint16_t address,
                           std::string& statement, std::string* bytesText = nullptr, bool chip = false);

}  // namespace tolvar
