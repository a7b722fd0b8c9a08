#pragma once
// DisplayAssembly's text: the pane lines from PC, built in one reused
// buffer. Line layout and line count rules: disasm/disasm_pane.h.

#include <cstdint>
#include <string>

#include "disasm/disassembler.h"

namespace tolvar {

class PaneView {
public:
    // `lineCount` lines from `pc`, each ended by '\n'. Sets RenderMode to
    // CodeInstruction first. The returned text stays valid until the next
    // call.
    const std::string& Render(Disassembler& engine, std::uint16_t pc, int lineCount);

private:
    std::string text_;
    std::string bytes_;
    std::string source_;
};

// Lines the pane shows for its height in twips: the height rounded to a
// whole number (halves to even), integer-divided by 245, minus one; never
// below zero. 4695 twips give 18 lines.
inline constexpr int kPaneLineTwips = 245;
int PaneLineCount(double heightTwips);

// Twips (1/1440 inch) and pixels at a logical DPI.
int TwipsToPixels(double twips, double dpi);
double PixelsToTwips(int pixels, double dpi);

}  // namespace tolvar
