#pragma once
// The disassembly pane (txtDissasm): the lines that start at PC.
//
// Pane line: BytesText cut or filled to 14 characters, then SourceText, then
// the line end. A blank line (above DisasmEnd) is 14 spaces.
//
//   "0100 C30002           JP    L0200"
//    |<-- 14 -->||<- 8 ->|

#include <cstdint>
#include <string>
#include <string_view>

#include "disasm/disassembler.h"

namespace tolvar {

inline constexpr std::size_t kPaneBytesColumn = 14;

// DisplayAssembly: `lineCount` lines from `pc` (the window derives the
// count from the pane's height: workbench/pane_view.h), each ended by `lineEnd`.
// Sets RenderMode to CodeInstruction first; may name addresses and move
// DisasmEnd, as every rendering does. PC is read, not changed.
std::string RenderPane(Disassembler& engine, std::uint16_t pc, int lineCount, std::string_view lineEnd = "\r\n");

// Appends one pane line (without its line end) to `out`.
void AppendPaneLine(std::string& out, const std::string& bytesText, const std::string& sourceText);

}  // namespace tolvar
