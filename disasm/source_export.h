#pragma once
// "Save Source": the disassembly of an address range as an assembly source
// file.
//
// File format: CR LF line ends, one line per rendered line, nothing else (no
// header, no ORG: the start address appears only in the first comment).
//
//   columns 1-30  SourceText cut or filled to 30 characters
//   column 31     ";"
//   from 32       BytesText in full (address, space, bytes; an ASCII line
//                 has the address alone)
//
//   "        JP    L0000          ;0000 C30000"
//
// A blank line (above DisasmEnd) is 30 spaces and ";". Lines are rendered
// from the start address while the line's address is not above the end
// address, so the last line is written whole even when its bytes run past
// the end. When a line runs past FFFF the export stops there instead of
// wrapping round to a low address. A start above the end gives no lines.
//
// The window reads its range boxes itself (workbench/save_boxes.h) and
// calls SaveSourceFile with the numbers (the pane is not redrawn).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "disasm/disassembler.h"

namespace tolvar {

inline constexpr std::size_t kSourceStatementColumn = 30;

// The file's text for start..end. Sets RenderMode to CodeInstruction first;
// names addresses and moves DisasmEnd as every rendering does.
std::string RenderSource(Disassembler& engine, std::uint16_t start, std::uint16_t end);

// The same text handed to `sink` in pieces of about `chunkBytes` (whole
// lines), for a stream that need not hold all of it at once.
void RenderSourceChunks(Disassembler& engine, std::uint16_t start, std::uint16_t end,
                        const std::function<void(std::string_view)>& sink, std::size_t chunkBytes = 65536);

// A silent rendering of start..end: the table changes as an export would
// change it (every address the range refers to gets its name, DisasmEnd
// moves), and no text is made. An export after it shows every name where
// its line is defined, also above the first reference, so the source
// assembles to the same bytes.
void NameReferencedAddresses(Disassembler& engine, std::uint16_t start, std::uint16_t end);

// Renders start..end and writes it to `path` through WriteFileAtomic, so a
// failed write leaves an existing file untouched; the text is made and
// written in pieces. On failure the Error names the file and the reason.
Result SaveSourceFile(const std::filesystem::path& path, Disassembler& engine, std::uint16_t start,
                      std::uint16_t end);

}  // namespace tolvar
