#pragma once
// Symbol files out: the assembler's symbols as "NAME: EQU 0FFFFH" lines, in
// definition order, a form pasmo and z80asm both include and the symbol-file
// reader (disasm/symbol_file.h) reads back.

#include <filesystem>
#include <string>
#include <vector>

#include "asm/symbol_table.h"

namespace tolvar {

struct SymbolFileText {
    std::string Text;
    // One line per symbol left out: its name is not an identifier the other
    // assemblers take (letter or "_", then letters, digits and "_"; not a
    // register or condition name), or its value is outside 0000-FFFF.
    std::vector<std::string> Skipped;
};

SymbolFileText FormatSymbolFile(const SymbolTable& symbols);

// True for a name every assembler reads as a symbol.
bool IsPortableSymbolName(std::string_view name);

// Writes the file atomically. Skipped names go to `warnings`, one message
// each.
bool WriteSymbolFile(const std::filesystem::path& path, const SymbolTable& symbols,
                     std::vector<std::string>& warnings, std::string& error);

}  // namespace tolvar
