#pragma once
// Every shortcut of the window and what it does, for the keys and commands
// window (F1) and docs/window.md, apart from the shortcuts of the controls
// added in free space (workbench/window_tools.h, ControlHelps), which the
// keys window lists after these. The window registers its shortcuts where
// it builds the controls; this list is what it tells the user.

#include <span>
#include <string_view>

namespace tolvar {

struct KeyEntry {
    std::string_view keys;    // as QKeySequence reads them: "Ctrl+Shift+R", "F5"
    std::string_view action;
    std::string_view where;   // the window or control it works in
};

std::span<const KeyEntry> KeyList();

}  // namespace tolvar
