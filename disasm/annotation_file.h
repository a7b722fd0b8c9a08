#pragma once
// Annotation files: the control-code table and the symbol names as plain
// text, so that a disassembly session can be kept and handed to tolvar-cli.
//
//   ; comment lines, blank lines and "; ..." after a code line are ignored
//   0100-01FF I        a code over a range (inclusive), hex addresses 1-4 digits
//   0200 W             a code at one address
//   0300 =Print line   a name: everything after "=" to the line end, verbatim
//
// Code letters, in either case: A ASCII, B Byte, E END, I Instruction,
// S Storage, W Word, X none (clears the code, for files merged over a
// table). "0300 =" with nothing after it removes the address's name.
//
// Saving writes the table in address order, each run of equal codes as one
// range, a code line before the name at the same address, so that loading
// the file gives back the same codes and names. DisasmEnd is not saved: it
// is where the last rendering met an END line, not something a user marks.
//
// Loading checks the whole text before it changes anything: a bad line (an
// address that is not hex, a range past FFFF or reversed, an unknown code
// letter, anything else) leaves the table as it was and names the line.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "disasm/annotation.h"

namespace tolvar {

// The file's text for `table`. Refuses, with a message naming the address,
// a name holding ";" or a control character (the source export's columns
// and this file's lines depend on neither appearing).
TextResult FormatAnnotations(const AnnotationTable& table);

enum class AnnotationLoad {
    Replace,  // the table is cleared first (and DisasmEnd reset)
    Merge,    // lines of the file overwrite what they name; the rest stays
};

// Applies `text` to `table`. A bad line fails with "line N: reason" and
// the table untouched.
Result ParseAnnotations(std::string_view text, AnnotationTable& table, AnnotationLoad mode);

// The same for files: read errors and line errors name the file.
Result LoadAnnotationFile(const std::filesystem::path& path, AnnotationTable& table, AnnotationLoad mode);
// Writes atomically; a refused name or a failed write leaves any existing
// file untouched.
Result SaveAnnotationFile(const std::filesystem::path& path, const AnnotationTable& table);

}  // namespace tolvar
