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

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_buffer.h"
#include "core/isa.h"
#include "core/machine.h"
#include "disasm/annotation.h"

namespace tolvar {

class Disassembler {
public:
    Disassembler(const Memory& memory, AnnotationTable& table) : mem_(memory), table_(table) {}

    // The mode in force. Every caller sets it to CodeInstruction before a
    // run of lines; within the run a line that starts at an address coded
    // 1-6 switches it.
    ControlCode RenderMode = ControlCode::CodeInstruction;

    // Renders the line that starts at `cursor` and moves the cursor past it.
    void DisassembleLine(std::int32_t& cursor, std::string& bytesText, std::string& sourceText);

    // The same into TextBuffers, with the source text appended to
    // `sourceText` (nothing for a blank line), so that a file's text is
    // built in place. With NullText the line changes the table and the
    // cursor as it would, and nothing is formatted: a silent pass.
    // `bytesText` is cleared first.
    template <typename Text>
    void AppendLine(std::int32_t& cursor, Text& bytesText, Text& sourceText);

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
    template <typename Text>
    void AppendAddressLabel(Text& out, std::int32_t address) {
        const auto a = static_cast<std::uint16_t>(address);
        table_.NameIfNameless(a);
        table_.AppendName(out, a);
    }

    template <typename Text>
    void Instruction(std::int32_t& cursor, Text& bytesText, Text& out);

    // Data renderers, by RenderMode.
    template <typename Text>
    void RenderAscii(std::int32_t& cursor, Text& bytesText, Text& out);
    template <typename Text>
    void RenderByte(std::int32_t& cursor, Text& bytesText, Text& out);
    template <typename Text>
    void RenderStorage(std::int32_t& cursor, Text& out);
    template <typename Text>
    void RenderWord(std::int32_t& cursor, Text& bytesText, Text& out);

    // The instruction after a prefix byte (CB, DD, ED, FD), which is
    // already in bytesText, from its form in the instruction description.
    template <typename Text>
    void DisasmPrefixed(isa::Group group, std::int32_t& cursor, Text& bytesText, Text& out);

    // Operand readers: fetch, append the bytes to bytesText, append the
    // operand text to out.
    template <typename Text>
    void OperandByte(std::int32_t& cursor, Text& bytesText, Text& out);
    template <typename Text>
    void OperandAddress(std::int32_t& cursor, Text& bytesText, Text& out);
    template <typename Text>
    void OperandWord(std::int32_t& cursor, Text& bytesText, Text& out);
    template <typename Text>
    void OperandRelative(std::int32_t& cursor, Text& bytesText, Text& out);

    const Memory& mem_;
    AnnotationTable& table_;
    TextBuffer bytes_{64}, source_{128};  // for the std::string calls
};

// For a one-line trace (tolvar-cli run --trace): the instruction at
// `address` as "LD    A,(IY+FBH)", whatever the control codes say.
// Operand addresses show their names and nameless ones are given generated
// names in `table`, as the pane would. Returns the instruction's length in
// bytes (1-4); `bytesText`, when given, receives its bytes as hex pairs
// ("FD7EFB").
std::size_t DisassembleOne(const Memory& memory, AnnotationTable& table, std::uint16_t address,
                           std::string& statement, std::string* bytesText = nullptr);

}  // namespace tolvar
