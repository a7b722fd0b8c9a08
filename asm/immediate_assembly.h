#pragma once
// Immediate assembly: one typed line assembled straight into memory at the
// address box, echoed to the listing window.
//
// Every key press in the typing box resets the symbol table (so typed lines
// never see the symbols of a file assembly and define none: a name counts
// as 0). Enter assembles the line at the given address; with none (the
// window's address box empty, or not 1-4 hex digits: workbench/box_texts.h)
// it continues after the previous immediate line. A line typed from the first column whose first word is a
// mnemonic or directive is assembled as if indented (the box is one line, and
// its labels define nothing); any other first word is a label as in a file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "asm/assembler.h"
#include "core/machine.h"

namespace tolvar {

struct ImmediateResult {
    std::string ListingLine;     // address "  " object part (first 8) padded to 8 " " typed text CR LF
    std::uint16_t NextAddress = 0;  // the address after the line
    bool MemoryChanged = false;  // code bytes were stored
    std::string Messages;        // the line's messages, each followed by CR LF (the window shows none)
};

// What every key press in the typing box does: the symbol table is emptied
// (FinalPass is left clear). AssembleImmediateLine does this itself.
void ImmediateKeyPress(Assembler& assembler);

// Enter in the typing box. Leaves FinalPass clear and ErrorText empty.
ImmediateResult AssembleImmediateLine(Assembler& assembler, Memory& memory, std::optional<std::uint16_t> address,
                                      std::string_view typed);

}  // namespace tolvar
