#pragma once
// The three control panels that share one area of the main window, and the
// visible/enabled state of every panel control on each of them.
//
//   PanelIndex  panel        cmdSwitch caption (names the next panel)
//   0           Assembler    "Show Execute"
//   1           Execute      "Show Load/Save"
//   2           Load/Save    "Show Assembler"

#include <span>
#include <string_view>

namespace tolvar {

inline constexpr int kPanelAssembler = 0;
inline constexpr int kPanelExecute = 1;
inline constexpr int kPanelLoadSave = 2;

// 1 -> 2 -> 0 -> 1.
constexpr int NextPanel(int panelIndex) { return panelIndex + 1 >= 3 ? 0 : panelIndex + 1; }

std::string_view SwitchCaption(int panelIndex);

enum class Visibility { Show, Hide, Keep };
enum class Enabling {
    Enable,
    Disable,
    Keep,
    // Enabled unless both save-range boxes are empty, then disabled.
    UnlessRangeEmpty,
};

struct ControlRule {
    std::string_view name;  // the control's objectName
    Visibility visible;
    Enabling enabled;
};

// The rules for every panel control when `panelIndex` is shown.
std::span<const ControlRule> PanelRules(int panelIndex);

}  // namespace tolvar
