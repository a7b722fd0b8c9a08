/*
 * Builds the pane's listing text by running the disassembler line by line, and converts between
 * twips, pixels and line counts.
 */
#include "workbench/pane_view.h"

#include <cmath>

#include "disasm/disasm_pane.h"

namespace tolvar {

const std::string& PaneView::Render(Disassembler& engine, std::uint16_t pc, int lineCount) {
    // Must come first, since the buffer still holds the previous call's lines.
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

int PaneLineCount(double heightTwips) {
    if (!(heightTwips > 0)) return 0;  // also NaN
    // The cap keeps the cast to an integer in range, also for infinity.
    if (heightTwips > 1e9) heightTwips = 1e9;
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    const auto whole = static_cast<long long>(std::nearbyint(heightTwips));
    const long long lines = whole / kPaneLineTwips - 1;
    return lines > 0 ? static_cast<int>(lines) : 0;
}

// At 96 DPI one 245-twip line is 16.33 pixels, which rounds to 16.
int TwipsToPixels(double twips, double dpi) { return static_cast<int>(std::lround(twips * dpi / 1440.0)); }

double PixelsToTwips(int pixels, double dpi) { return dpi > 0 ? pixels * 1440.0 / dpi : 0.0; }

}  // namespace tolvar
