#include "workbench/pane_view.h"

#include <cmath>

#include "disasm/disasm_pane.h"

namespace tolvar {

const std::string& PaneView::Render(Disassembler& engine, std::uint16_t pc, int lineCount) {
    text_.clear();
    engine.RenderMode = ControlCode::CodeInstruction;
    std::int32_t cursor = pc;
    for (int i = 0; i < lineCount; ++i) {
        engine.DisassembleLine(cursor, bytes_, source_);
        AppendPaneLine(text_, bytes_, source_);
        text_.push_back('\n');
    }
    return text_;
}

int TwipsToPixels(double twips, double dpi) { return static_cast<int>(std::lround(twips * dpi / 1440.0)); }

double PixelsToTwips(int pixels, double dpi) { return dpi > 0 ? pixels * 1440.0 / dpi : 0.0; }

}  // namespace tolvar
