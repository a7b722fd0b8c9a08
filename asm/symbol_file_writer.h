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

struct SymbolWriteResult {
    bool Ok = false;
    std::string Error;                  // set when !Ok: the file is as it was
    std::vector<std::string> Warnings;  // one message per name left out
};

// Writes the file atomically.
SymbolWriteResult WriteSymbolFile(const std::filesystem::path& path, const SymbolTable& symbols);

}  // namespace tolvar
