#pragma once
// Single Step and Multi-Step on the workbench's machine. The window then
// refreshes registers, hex view and pane, in that order, and copies the PC
// box into the immediate-assembly address box.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/multi_step.h"
#include "workbench/workbench.h"

namespace tolvar {

struct StepResult {
    bool Ok = true;            // false: the count box holds no whole number, nothing ran
    std::uint64_t Executed = 0;
    bool Halted = false;
    std::uint64_t LastTStates = 0;  // of the last instruction run (0 when none ran)
    std::string Message;       // for the status line
};

// Reads the step-count box: surrounding spaces and tabs are ignored, then
// an optional '+' and one or more decimal digits, nothing else. Values too
// large for 64 bits saturate. Empty text, a '-' sign, letters or a fraction
// give nothing.
std::optional<std::uint64_t> ParseStepCount(std::string_view text);

// Multi-Step on a machine: StopRequested = false, then at most count - 1
// instructions (a count of 5 runs four), stopping after a HALT. A count of 1
// or less, or text that is not a whole number, runs nothing.
MultiStepResult RunMultiStep(Machine& machine, std::string_view countText);

StepResult SingleStep(Workbench& bench);
StepResult MultiStep(Workbench& bench, std::string_view countText);

}  // namespace tolvar
