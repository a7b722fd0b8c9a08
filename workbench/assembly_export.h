#pragma once
// The disassembly of a range as a source that assembles back to the same
// bytes (tolvar-cli disasm). The lines keep the window's "Save Source"
// layout (statement from column 9, ";" at column 31, then the address and
// bytes, CR LF) with these differences, each so that the assembler gives
// back the image:
//
//   - first an ORG line for the range's start, then an EQU line for every
//     name a statement refers to that does not start a line of the output
//     (outside the range, past its end, inside another line's bytes);
//   - a statement is never cut at column 30; a label of 8 or more
//     characters is followed by a space;
//   - a line whose statement does not assemble to its own bytes (the BAD
//     OPCODE markers, "illop", a storage run over bytes that are not zero,
//     an END line, a line cut short at FFFF, a name the assembler does not
//     hold as a symbol) is written as DB lines of up to four bytes, the
//     statement kept in the comment of the first. Which statements those
//     are follows from their forms (workbench/reassembly_forms.h) and the
//     line's bytes, without assembling them; only an ASCII line holding an
//     apostrophe is assembled to tell;
//   - a name that is not a label the assembler reads as one (not a letter
//     or "_" then letters, digits and "_"; a register, condition or
//     mnemonic; a number such as ABH; "L" and hex digits naming another
//     address; a second name equal to an earlier one apart from case) is
//     written as "L" and its address.
//
// `table` is not used for the rendering itself: a copy is, so that the
// replacement names stay out of it. Afterwards `table` has the generated
// names the rendering gave and its DisasmEnd, as a window export leaves it.

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/machine.h"
#include "disasm/annotation.h"

namespace tolvar {

// How the renderer decides that a statement gives its own bytes back.
enum class ReassemblyCheck : std::uint8_t {
    // By the statement's form (workbench/reassembly_forms.h) and the line's
    // bytes, with no assembly: what tolvar-cli disasm uses.
    FormTable,
    // By assembling every statement at its address: slow, kept as the
    // reference the tests compare the table against.
    Assembler,
};

// `chip`: Z80 chip mode's lines (Disassembler::SetChip), written to be read
// back by the assembler in chip mode (Assembler::Chip).
void RenderAssemblySource(const Memory& memory, AnnotationTable& table, std::uint16_t start, std::uint16_t end,
                          const std::function<void(std::string_view)>& sink,
                          ReassemblyCheck check = ReassemblyCheck::FormTable, bool chip = false);

// True when `name` is a label the assembler defines and reads back as
// `address`.
bool IsReassemblableName(std::string_view name, std::uint16_t address);

}  // namespace tolvar
