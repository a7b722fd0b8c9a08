/*
 * Holds the layout and the per-panel state of the main window's controls as constant data, and
 * hands it out as read-only views. The full rows in kControls serve for building the controls;
 * RulesOf cuts that table into one list of rules per panel while compiling, and PanelRules picks
 * the list for the panel being shown. Because both views come from the same rows, a control's name
 * and state are written in one place only. Nothing here touches a widget or keeps changing state,
 * so the functions can be called in any order.
 */
#include "workbench/panels.h"

#include <array>
#include <iterator>

namespace tolvar {

namespace {

using V = Visibility;
using E = Enabling;
using K = ControlKind;
using S = ControlStage;

// Name, kind, caption, x, y, width, height (twips), box length, stage, and
// the state on the Assembler, Execute and Load/Save panels.
constexpr ControlRow kControls[] = {
    ControlRow{"cmdSingleStep", K::Button, "Single Step", 6420, 200, 1500, 420, 0, S::Panels, {{V::Hide, E::Keep}, {V::Show, E::Keep}, {V::Hide, E::Keep}}},
    ControlRow{"cmdMultiStep", K::Button, "Multi-Step", 6420, 700, 1500, 420, 0, S::Panels, {{V::Hide, E::Keep}, {V::Show, E::Keep}, {V::Hide, E::Keep}}},
    ControlRow{"txtNumSteps", K::Box, "5", 8040, 745, 700, 330, 4, S::Panels, {{V::Hide, E::Keep}, {V::Show, E::Keep}, {V::Hide, E::Keep}}},
    ControlRow{"lblImmedAsm", K::Label, "Immediate Assembly", 6420, 1500, 1900, 330, 0, S::Panels, {{V::Hide, E::Disable}, {V::Show, E::Enable}, {V::Hide, E::Disable}}},
    ControlRow{"txtInlineAsmAddr", K::Box, "0000", 8400, 1500, 800, 330, 4, S::Panels, {{V::Hide, E::Disable}, {V::Show, E::Enable}, {V::Hide, E::Disable}}},
    ControlRow{"txtAsmImmed", K::Box, "", 9300, 1500, 4500, 330, 0, S::Panels, {{V::Hide, E::Keep}, {V::Show, E::Keep}, {V::Hide, E::Keep}}},
    ControlRow{"chkCpm", K::CheckBox, "CP/M", 8040, 245, 1100, 330, 0, S::Panels, {{V::Hide, E::Keep}, {V::Show, E::Keep}, {V::Hide, E::Keep}}},
    ControlRow{"cmdLoadCPM", K::Button, "Load CPM", 6420, 200, 1500, 420, 0, S::Panels, {{V::Hide, E::Disable}, {V::Hide, E::Disable}, {V::Show, E::Enable}}},
    ControlRow{"cmdLoadBin", K::Button, "Load Bin", 6420, 700, 1500, 420, 0, S::Panels, {{V::Hide, E::Disable}, {V::Hide, E::Disable}, {V::Show, E::Enable}}},
    ControlRow{"cmdLoadHEX", K::Button, "Load Hex", 6420, 1200, 1500, 420, 0, S::Panels, {{V::Hide, E::Disable}, {V::Hide, E::Disable}, {V::Show, E::Enable}}},
    ControlRow{"cmdSaveCPM", K::Button, "Save CPM", 8100, 200, 1500, 420, 0, S::Panels, {{V::Hide, E::Disable}, {V::Hide, E::Keep}, {V::Show, E::UnlessRangeEmpty}}},
    ControlRow{"cmdSaveBin", K::Button, "Save Bin", 8100, 700, 1500, 420, 0, S::Panels, {{V::Hide, E::Disable}, {V::Hide, E::Keep}, {V::Show, E::UnlessRangeEmpty}}},
    ControlRow{"cmdSaveHex", K::Button, "Save Hex", 8100, 1200, 1500, 420, 0, S::Panels, {{V::Hide, E::Disable}, {V::Hide, E::Keep}, {V::Show, E::UnlessRangeEmpty}}},
    ControlRow{"cmdSaveSource", K::Button, "Save Source", 8100, 1700, 1500, 420, 0, S::Panels, {{V::Hide, E::Disable}, {V::Hide, E::Keep}, {V::Show, E::Keep}}},
    ControlRow{"lblStartAddr", K::Label, "Start Address", 9900, 245, 1400, 330, 0, S::Panels, {{V::Hide, E::Keep}, {V::Hide, E::Keep}, {V::Show, E::Keep}}},
    ControlRow{"txtSaveStart", K::Box, "", 11400, 245, 800, 330, 4, S::Panels, {{V::Hide, E::Keep}, {V::Hide, E::Keep}, {V::Show, E::Keep}}},
    ControlRow{"lblEndAddr", K::Label, "End Address", 9900, 745, 1400, 330, 0, S::Panels, {{V::Hide, E::Keep}, {V::Hide, E::Keep}, {V::Show, E::Keep}}},
    ControlRow{"txtSaveEnd", K::Box, "", 11400, 745, 800, 330, 4, S::Panels, {{V::Hide, E::Keep}, {V::Hide, E::Keep}, {V::Show, E::Keep}}},
    ControlRow{"cmdSelSOurce", K::Button, "Source File", 6420, 200, 1500, 420, 0, S::Panels, {{V::Show, E::Keep}, {V::Hide, E::Keep}, {V::Hide, E::Keep}}},
    ControlRow{"cmdAssembleFile", K::Button, "Assemble File", 6420, 700, 1500, 420, 0, S::Panels, {{V::Show, E::Keep}, {V::Hide, E::Keep}, {V::Hide, E::Keep}}},
    ControlRow{"lblAsmSource", K::Label, "ASM Source", 8100, 245, 1100, 330, 0, S::Panels, {{V::Show, E::Enable}, {V::Hide, E::Disable}, {V::Hide, E::Disable}}},
    ControlRow{"txtAsmSource", K::Box, "", 9250, 245, 4000, 330, 0, S::Panels, {{V::Show, E::Keep}, {V::Hide, E::Keep}, {V::Hide, E::Keep}}},
    ControlRow{"lblListFile", K::Label, "List File", 8100, 745, 1100, 330, 0, S::Panels, {{V::Show, E::Enable}, {V::Hide, E::Disable}, {V::Hide, E::Disable}}},
    ControlRow{"txtAsmList", K::Box, "", 9250, 745, 4000, 330, 0, S::Panels, {{V::Show, E::Keep}, {V::Hide, E::Keep}, {V::Hide, E::Keep}}},
    ControlRow{"lblObjFile", K::Label, "OBJ File", 8100, 1245, 1100, 330, 0, S::Panels, {{V::Show, E::Enable}, {V::Hide, E::Disable}, {V::Hide, E::Disable}}},
    ControlRow{"txtAsmObj", K::Box, "", 9250, 1245, 4000, 330, 0, S::Panels, {{V::Show, E::Keep}, {V::Hide, E::Keep}, {V::Hide, E::Keep}}},
    ControlRow{"chkShowAssembly", K::CheckBox, "Show Assembly", 9250, 1700, 1800, 330, 0, S::Panels, {{V::Show, E::Keep}, {V::Hide, E::Keep}, {V::Keep, E::Keep}}},
    ControlRow{"lblAsmStatus", K::Label, "", 11150, 1700, 2100, 330, 0, S::Panels, {{V::Show, E::Keep}, {V::Hide, E::Keep}, {V::Hide, E::Keep}}},
    ControlRow{"FrmSaveAs", K::GroupBox, "Save As", 13450, 150, 1500, 1450, 0, S::Panels, {{V::Show, E::Keep}, {V::Hide, E::Keep}, {V::Hide, E::Keep}}},
    ControlRow{"cmdLoadAnnotations", K::Button, "Load Annotations", 9900, 1200, 1800, 420, 0, S::FileButtons, {{V::Hide, E::Keep}, {V::Hide, E::Keep}, {V::Show, E::Keep}}},
    ControlRow{"cmdSaveAnnotations", K::Button, "Save Annotations", 9900, 1700, 1800, 420, 0, S::FileButtons, {{V::Hide, E::Keep}, {V::Hide, E::Keep}, {V::Show, E::Keep}}},
    ControlRow{"cmdLoadSymbols", K::Button, "Load Symbols", 11800, 1200, 1800, 420, 0, S::FileButtons, {{V::Hide, E::Keep}, {V::Hide, E::Keep}, {V::Show, E::Keep}}},
    ControlRow{"cmdSaveSymbols", K::Button, "Save Symbols", 6420, 1200, 1500, 420, 0, S::FileButtons, {{V::Show, E::Keep}, {V::Hide, E::Keep}, {V::Hide, E::Keep}}},
    // Added in free space; tooltips and shortcuts in workbench/window_tools.h.
    ControlRow{"cmdAssembleGo", K::Button, "Assemble and Go", 6420, 1700, 1600, 420, 0, S::Tools, {{V::Show, E::Keep}, {V::Hide, E::Keep}, {V::Hide, E::Keep}}},
    ControlRow{"lblAsmErrors", K::Label, "", 13350, 1700, 1600, 330, 0, S::Tools, {{V::Show, E::Keep}, {V::Hide, E::Keep}, {V::Hide, E::Keep}}},
    ControlRow{"cmdExportSource", K::Button, "Export Source", 6420, 1700, 1500, 420, 0, S::Tools, {{V::Hide, E::Keep}, {V::Hide, E::Keep}, {V::Show, E::Keep}}},
    ControlRow{"cmdKeys", K::Button, "?", 15050, 200, 330, 330, 0, S::Tools, {{V::Show, E::Keep}, {V::Show, E::Keep}, {V::Show, E::Keep}}},
    ControlRow{"txtHexTool", K::Box, "", 8700, 2450, 2300, 330, 0, S::Tools, {{V::Show, E::Keep}, {V::Show, E::Keep}, {V::Show, E::Keep}}},
    ControlRow{"cmdHexGoTo", K::Button, "Go to", 11100, 2450, 800, 330, 0, S::Tools, {{V::Show, E::Keep}, {V::Show, E::Keep}, {V::Show, E::Keep}}},
    ControlRow{"cmdHexFind", K::Button, "Find", 12000, 2450, 800, 330, 0, S::Tools, {{V::Show, E::Keep}, {V::Show, E::Keep}, {V::Show, E::Keep}}},
    ControlRow{"cmdHexFill", K::Button, "Fill", 12900, 2450, 800, 330, 0, S::Tools, {{V::Show, E::Keep}, {V::Show, E::Keep}, {V::Show, E::Keep}}},
    ControlRow{"cmdClearMemory", K::Button, "Clear Memory", 13800, 2450, 1500, 330, 0, S::Tools, {{V::Show, E::Keep}, {V::Show, E::Keep}, {V::Show, E::Keep}}},
    ControlRow{"cmdClearAnnotations", K::Button, "Clear Annotations", 6300, 8400, 1900, 420, 0, S::Tools, {{V::Show, E::Keep}, {V::Show, E::Keep}, {V::Show, E::Keep}}},
    ControlRow{"cmdRecent", K::Button, "Recent Files", 8300, 8400, 1600, 420, 0, S::Tools, {{V::Show, E::Keep}, {V::Show, E::Keep}, {V::Show, E::Keep}}},

};
// Taken from the table itself, so adding or removing a row resizes the three rule arrays without
// another edit. A row's position matters too: it sets the build order, and with it the tab order.
constexpr std::size_t kControlCount = std::size(kControls);

// Each panel's column of the table, as rules.
constexpr std::array<ControlRule, kControlCount> RulesOf(int panelIndex) {
    // Entry i of the result describes the same control as row i of kControls, so the rules keep
    // the table's order. With cmdSingleStep in row 0, the first rule hides that button for the
    // Assembler column, shows it for Execute and hides it again for Load/Save.
    std::array<ControlRule, kControlCount> rules{};
    for (std::size_t i = 0; i < kControlCount; ++i) {
        // The panel index is used directly as the column number, so the kPanel constants and the
        // order of the braces in each row must stay in step. Swapping two columns in the table
        // without the constants would still compile, but would give each of those panels the
        // other's controls.
        const PanelState& on = kControls[i].on[panelIndex];
        // Keep and UnlessRangeEmpty are copied as they are, not resolved here. Whoever applies the
        // rules has to know the control's present state for the first and the contents of the
        // save-range boxes for the second, as with cmdSaveBin on the Load/Save panel.
        rules[i] = ControlRule{kControls[i].name, on.visible, on.enabled};
    }
    return rules;
}
// These arrays are constexpr, so an index outside the three columns stops the build instead of
// reading past a row. They also last as long as the program, which is what lets PanelRules return
// a view of them. A new panel needs a column in every row, an array here and a case in both
// switches below.
constexpr auto kAssembler = RulesOf(kPanelAssembler);
constexpr auto kExecute = RulesOf(kPanelExecute);
constexpr auto kLoadSave = RulesOf(kPanelLoadSave);

}  // namespace

// The caption names the panel that a press leads to, not the one on show, so it has to agree with
// NextPanel: on Execute (1) the next index is 2, hence "Show Load/Save". Changing the cycle order
// means changing these texts as well.
std::string_view SwitchCaption(int panelIndex) {
    switch (panelIndex) {
    case kPanelAssembler: return "Show Execute";
    case kPanelExecute: return "Show Load/Save";
    // Load/Save lands here, and so does an index outside 0 to 2. That matches NextPanel, which
    // sends 2 and anything above it to the Assembler.
    default: return "Show Assembler";
    }
}

// The view covers the rows of all stages together, so a caller that builds in steps must filter on
// the stage field. Several rows share a position, such as cmdSingleStep, cmdLoadCPM and
// cmdSelSOurce at 6420, 200; this works because each of them shows on a different panel.
std::span<const ControlRow> PanelControls() { return kControls; }

// The list includes the controls to hide as well as those to show, so applying one panel's list
// also puts away the previous panel's controls.
std::span<const ControlRule> PanelRules(int panelIndex) {
    switch (panelIndex) {
    case kPanelAssembler: return kAssembler;
    case kPanelExecute: return kExecute;
    // An unknown index gets the Load/Save rules, the same fallback panel that SwitchCaption
    // assumes.
    default: return kLoadSave;
    }
}

}  // namespace tolvar
