#pragma once
// Symbol files in: the name = value lines other Z80 tools write, and the
// "Symbol Table" block at the end of our own listing files, read into the
// annotation table's names.
//
//   START   EQU 0100H        NAME EQU value, NAME: EQU value, NAME = value,
//   loop:   equ $0102        spaces or tabs between, keywords in any case,
//   VAL = 0x1234 ; comment   "; ..." after; values 1234H, $1234, 0x1234,
//                            #1234 or decimal
//
//   NAME            0100     a listing's block: name in columns 1-16,
//                            value in 17-20 (every line after a line
//                            reading "Symbol Table")
//
// Names go to the address of their value; of two names for one address the
// later wins, as in the symbol editor. Values above FFFF are skipped. Lines
// that are none of these are skipped and counted, and the first is kept for
// the warning; in a listing the lines before the block are not counted.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/annotation.h"

namespace tolvar {

struct SymbolDefinition {
    std::string Name;
    std::uint16_t Value = 0;
};

struct SymbolFileResult {
    std::vector<SymbolDefinition> Symbols;  // in file order
    std::size_t SkippedLines = 0;           // lines that are not symbol lines
    std::size_t FirstSkippedLine = 0;       // 1-based, 0 when none
    std::string FirstSkippedText;
    std::size_t OutOfRange = 0;             // symbol lines with a value above FFFF
};

SymbolFileResult ParseSymbolText(std::string_view text);

// The warning for the skipped lines ("" when none were skipped).
std::string SkippedLinesWarning(const SymbolFileResult& result);

struct SymbolLoadResult {
    bool Ok = false;
    std::string Error;    // set when !Ok: the file could not be read, nothing changed
    std::string Warning;  // SkippedLinesWarning with the file's name, or ""
};

// Reads `path` and names the addresses in `table` (codes untouched).
SymbolLoadResult LoadSymbolFile(const std::filesystem::path& path, AnnotationTable& table);

// Every symbol's name at its address, in order (the later of two names for
// one address wins).
void ApplySymbols(const SymbolFileResult& symbols, AnnotationTable& table);

}  // namespace tolvar
