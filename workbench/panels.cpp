#include "workbench/panels.h"

#include <array>

namespace tolvar {

namespace {

using V = Visibility;
using E = Enabling;

constexpr std::array kAssembler{
    ControlRule{"cmdSingleStep", V::Hide, E::Keep},    ControlRule{"cmdMultiStep", V::Hide, E::Keep},
    ControlRule{"txtNumSteps", V::Hide, E::Keep},      ControlRule{"lblImmedAsm", V::Hide, E::Disable},
    ControlRule{"txtAsmImmed", V::Hide, E::Keep},      ControlRule{"txtInlineAsmAddr", V::Hide, E::Disable},
    ControlRule{"cmdLoadCPM", V::Hide, E::Disable},    ControlRule{"cmdLoadBin", V::Hide, E::Disable},
    ControlRule{"cmdLoadHEX", V::Hide, E::Disable},    ControlRule{"cmdSaveCPM", V::Hide, E::Disable},
    ControlRule{"cmdSaveBin", V::Hide, E::Disable},    ControlRule{"cmdSaveHex", V::Hide, E::Disable},
    ControlRule{"cmdSaveSource", V::Hide, E::Disable}, ControlRule{"lblStartAddr", V::Hide, E::Keep},
    ControlRule{"lblEndAddr", V::Hide, E::Keep},       ControlRule{"txtSaveStart", V::Hide, E::Keep},
    ControlRule{"txtSaveEnd", V::Hide, E::Keep},       ControlRule{"cmdSelSOurce", V::Show, E::Keep},
    ControlRule{"cmdAssembleFile", V::Show, E::Keep},  ControlRule{"lblAsmSource", V::Show, E::Enable},
    ControlRule{"lblListFile", V::Show, E::Enable},    ControlRule{"lblObjFile", V::Show, E::Enable},
    ControlRule{"txtAsmSource", V::Show, E::Keep},     ControlRule{"txtAsmList", V::Show, E::Keep},
    ControlRule{"txtAsmObj", V::Show, E::Keep},        ControlRule{"chkShowAssembly", V::Show, E::Keep},
    ControlRule{"lblAsmStatus", V::Show, E::Keep},     ControlRule{"FrmSaveAs", V::Show, E::Keep},
};

constexpr std::array kExecute{
    ControlRule{"cmdSingleStep", V::Show, E::Keep},    ControlRule{"cmdMultiStep", V::Show, E::Keep},
    ControlRule{"txtNumSteps", V::Show, E::Keep},      ControlRule{"lblImmedAsm", V::Show, E::Enable},
    ControlRule{"txtAsmImmed", V::Show, E::Keep},      ControlRule{"txtInlineAsmAddr", V::Show, E::Enable},
    ControlRule{"cmdLoadCPM", V::Hide, E::Disable},    ControlRule{"cmdLoadBin", V::Hide, E::Disable},
    ControlRule{"cmdLoadHEX", V::Hide, E::Disable},    ControlRule{"cmdSaveCPM", V::Hide, E::Keep},
    ControlRule{"cmdSaveBin", V::Hide, E::Keep},       ControlRule{"cmdSaveHex", V::Hide, E::Keep},
    ControlRule{"cmdSaveSource", V::Hide, E::Keep},    ControlRule{"lblStartAddr", V::Hide, E::Keep},
    ControlRule{"lblEndAddr", V::Hide, E::Keep},       ControlRule{"txtSaveStart", V::Hide, E::Keep},
    ControlRule{"txtSaveEnd", V::Hide, E::Keep},       ControlRule{"cmdSelSOurce", V::Hide, E::Keep},
    ControlRule{"cmdAssembleFile", V::Hide, E::Keep},  ControlRule{"lblAsmSource", V::Hide, E::Disable},
    ControlRule{"lblListFile", V::Hide, E::Disable},   ControlRule{"lblObjFile", V::Hide, E::Disable},
    ControlRule{"txtAsmSource", V::Hide, E::Keep},     ControlRule{"txtAsmList", V::Hide, E::Keep},
    ControlRule{"txtAsmObj", V::Hide, E::Keep},        ControlRule{"chkShowAssembly", V::Hide, E::Keep},
    ControlRule{"lblAsmStatus", V::Hide, E::Keep},     ControlRule{"FrmSaveAs", V::Hide, E::Keep},
};

constexpr std::array kLoadSave{
    ControlRule{"cmdSingleStep", V::Hide, E::Keep},         ControlRule{"cmdMultiStep", V::Hide, E::Keep},
    ControlRule{"txtNumSteps", V::Hide, E::Keep},           ControlRule{"lblImmedAsm", V::Hide, E::Disable},
    ControlRule{"txtAsmImmed", V::Hide, E::Keep},           ControlRule{"txtInlineAsmAddr", V::Hide, E::Disable},
    ControlRule{"cmdLoadCPM", V::Show, E::Enable},          ControlRule{"cmdLoadBin", V::Show, E::Enable},
    ControlRule{"cmdLoadHEX", V::Show, E::Enable},          ControlRule{"cmdSaveCPM", V::Show, E::UnlessRangeEmpty},
    ControlRule{"cmdSaveBin", V::Show, E::UnlessRangeEmpty}, ControlRule{"cmdSaveHex", V::Show, E::UnlessRangeEmpty},
    ControlRule{"cmdSaveSource", V::Show, E::Keep},         ControlRule{"lblStartAddr", V::Show, E::Keep},
    ControlRule{"lblEndAddr", V::Show, E::Keep},            ControlRule{"txtSaveStart", V::Show, E::Keep},
    ControlRule{"txtSaveEnd", V::Show, E::Keep},            ControlRule{"cmdSelSOurce", V::Hide, E::Keep},
    ControlRule{"cmdAssembleFile", V::Hide, E::Keep},       ControlRule{"lblAsmSource", V::Hide, E::Disable},
    ControlRule{"lblListFile", V::Hide, E::Disable},        ControlRule{"lblObjFile", V::Hide, E::Disable},
    ControlRule{"txtAsmSource", V::Hide, E::Keep},          ControlRule{"txtAsmList", V::Hide, E::Keep},
    ControlRule{"txtAsmObj", V::Hide, E::Keep},             ControlRule{"chkShowAssembly", V::Keep, E::Keep},
    ControlRule{"lblAsmStatus", V::Hide, E::Keep},          ControlRule{"FrmSaveAs", V::Hide, E::Keep},
};

}  // namespace

std::string_view SwitchCaption(int panelIndex) {
    switch (panelIndex) {
    case kPanelAssembler: return "Show Execute";
    case kPanelExecute: return "Show Load/Save";
    default: return "Show Assembler";
    }
}

std::span<const ControlRule> PanelRules(int panelIndex) {
    switch (panelIndex) {
    case kPanelAssembler: return kAssembler;
    case kPanelExecute: return kExecute;
    default: return kLoadSave;
    }
}

}  // namespace tolvar
