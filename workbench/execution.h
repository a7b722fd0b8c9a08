#pragma once
// Single Step and Multi-Step on the workbench's machine. The window then
// refreshes registers, hex view and pane, in that order, and copies the PC
// box into the immediate-assembly address box.

#include <string>
#include <string_view>

#include "workbench/workbench.h"

namespace tolvar {

struct StepReport {
    std::uint64_t executed = 0;
    bool halted = false;
    std::string message;  // for the status line
};

StepReport SingleStep(Workbench& bench);
StepReport MultiStep(Workbench& bench, std::string_view countText);

}  // namespace tolvar
