/*
 * Lays out disassembly lines as a fixed-width bytes column followed by the source text. RenderPane
 * steps one cursor through the engine line by line, while AppendPaneLine gives ready-made strings
 * the same layout.
 */
#include "disasm/disasm_pane.h"

#include <cstring>

namespace tolvar {

void AppendPaneLine(std::string& out, const std::string& bytesText, const std::string& sourceText) {
    if (bytesText.size() >= kPaneBytesColumn) {
        // Of the engine's lines, only the 15-character DD CB and FD CB ones are cut, losing one
        // trailing space.
        out.append(bytesText, 0, kPaneBytesColumn);
    } else {
        out.append(bytesText);
        out.append(kPaneBytesColumn - bytesText.size(), ' ');
    }
    out.append(sourceText);
}

std::string RenderPane(Disassembler& engine, std::uint16_t pc, int lineCount, std::string_view lineEnd) {
    // Each line straight into one buffer: the bytes column's place is kept
    // while the statement is rendered after it, then filled.
    TextBuffer pane(static_cast<std::size_t>(lineCount > 0 ? lineCount : 0) * 48 + 64);
    engine.RenderMode = ControlCode::CodeInstruction;
    std::int32_t cursor = pc;
    for (int line = 0; line < lineCount; ++line) {
        // AppendLine needs LineRoom() reserved beforehand, on top of the column.
        pane.Reserve(kPaneBytesColumn + engine.LineRoom());
        const std::size_t column = pane.size();
        pane.Commit(kPaneBytesColumn);
        const LineBytes bytes = engine.AppendLine(cursor, pane);
        char bytesText[kBytesTextRoom];
        const std::size_t length = engine.WriteBytesText(bytesText, bytes);
        char* at = pane.End() - (pane.size() - column);
        // A blank line has length 0, so these spaces stay; WriteBytesText's characters past the
        // length are meaningless and not copied.
        std::memset(at, ' ', kPaneBytesColumn);
        std::memcpy(at, bytesText, length < kPaneBytesColumn ? length : kPaneBytesColumn);
        pane.append(lineEnd);
    }
    return std::string(pane.view());
}

}  // namespace tolvar
