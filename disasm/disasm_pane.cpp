#include "disasm/disasm_pane.h"

namespace tolvar {

void AppendPaneLine(std::string& out, const std::string& bytesText, const std::string& sourceText) {
    if (bytesText.size() >= kPaneBytesColumn) {
        out.append(bytesText, 0, kPaneBytesColumn);
    } else {
        out.append(bytesText);
        out.append(kPaneBytesColumn - bytesText.size(), ' ');
    }
    out.append(sourceText);
}

std::string RenderPane(Disassembler& engine, std::uint16_t pc, int lineCount, std::string_view lineEnd) {
    std::string pane;
    engine.RenderMode = ControlCode::CodeInstruction;
    std::int32_t cursor = pc;
    std::string bytesText, sourceText;
    for (int line = 0; line < lineCount; ++line) {
        engine.DisassembleLine(cursor, bytesText, sourceText);
        AppendPaneLine(pane, bytesText, sourceText);
        pane.append(lineEnd);
    }
    return pane;
}

}  // namespace tolvar
