#pragma once
// Runs of several instructions, shared by the window's Multi-Step and by
// `tolvar-cli run`. Reading the step-count box is the workbench's
// (workbench/execution.h).

#include <cstdint>

#include "core/machine.h"

namespace tolvar {

struct MultiStepResult {
    std::uint64_t Executed = 0;  // instructions run
    bool Halted = false;         // the last one set StopRequested (HALT)
};

// Runs at most `limit` instructions, stopping after one that set
// StopRequested. The HALT itself counts as run.
MultiStepResult RunInstructions(Machine& machine, std::uint64_t limit);

}  // namespace tolvar
