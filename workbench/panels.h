#pragma once
// The three control panels that share one area of the main window, and the
// one table of their controls: what each is, its caption, where it sits
// (twips) and whether it shows and is enabled on each panel. The window
// builds the controls from the table in its order (which is the tab order)
// and lays out a panel from the same rows.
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

enum class ControlKind { Button, Label, Box, CheckBox, GroupBox };

// When the window builds a control: with the panels (before the hex view),
// as one of the annotation file buttons (after the annotation editors), or
// as one of the tools added in free space around the hex view and the
// editors (last; shown on every panel).
enum class ControlStage { Panels, FileButtons, Tools };

struct PanelState {
    Visibility visible;
    Enabling enabled;
};

struct ControlRow {
    std::string_view name;     // the control's objectName
    ControlKind kind;
    std::string_view caption;  // a box's starting text
    int x, y, width, height;   // twips in the client area
    int maxLength;             // boxes: digits at most, centred; 0 for free text
    ControlStage stage;
    PanelState on[3];          // by PanelIndex: Assembler, Execute, Load/Save
};

// Every panel control, in the order the window builds them.
std::span<const ControlRow> PanelControls();

// The rules for every panel control when `panelIndex` is shown (the
// table's column for that panel).
std::span<const ControlRule> PanelRules(int panelIndex);

}  // namespace tolvar
