// The readers of the small text formats a user hands the debugger and the
// disassembler: symbol files and annotation files. The first byte picks
// the reader, the rest is the text.
//
// Whatever a reader accepts must survive the way back: a table read from
// either format, written as an annotation file, reads back into a table
// that writes the very same text. A refused file leaves the table as it
// was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "disasm/annotation.h"
#include "disasm/annotation_file.h"
#include "disasm/symbol_file.h"

namespace {

using tolvar::AnnotationLoad;
using tolvar::AnnotationTable;

void CheckWayBack(const AnnotationTable& table) {
    const tolvar::TextResult written = tolvar::FormatAnnotations(table);
    if (!written.Ok) {
        if (written.Error.empty()) __builtin_trap();
        return;
    }
    static AnnotationTable again;
    if (!tolvar::ParseAnnotations(written.Text, again, AnnotationLoad::Replace).Ok) __builtin_trap();
    const tolvar::TextResult rewritten = tolvar::FormatAnnotations(again);
    if (!rewritten.Ok || rewritten.Text != written.Text) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return -1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    static AnnotationTable table;
    switch (data[0] % 3) {
    case 0: {  // a symbol file
        const tolvar::SymbolFileResult symbols = tolvar::ParseSymbolText(text);
        if (symbols.SkippedLines == 0 && symbols.FirstSkippedLine != 0) __builtin_trap();
        (void)tolvar::SkippedLinesWarning(symbols);
        table = AnnotationTable{};
        tolvar::ApplySymbols(symbols, table);
        CheckWayBack(table);
        break;
    }
    default: {  // an annotation file, over an empty table or merged over one with names and codes
        table = AnnotationTable{};
        const auto mode = data[0] % 3 == 1 ? AnnotationLoad::Replace : AnnotationLoad::Merge;
        if (mode == AnnotationLoad::Merge) {
            table.SetCode(0x0100, tolvar::ControlCode::CodeByte);
            table.SetName(0x0100, "START");
        }
        const tolvar::TextResult before = tolvar::FormatAnnotations(table);
        const tolvar::Result read = tolvar::ParseAnnotations(text, table, mode);
        if (!read.Ok) {
            // Refused: nothing changed, and the message says why.
            if (read.Error.empty() || tolvar::FormatAnnotations(table).Text != before.Text) __builtin_trap();
            break;
        }
        CheckWayBack(table);
        break;
    }
    }
    return 0;
}
