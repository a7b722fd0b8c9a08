#pragma once
// Runs of several instructions, shared by the window's Multi-Step and by
// `tolvar-cli run`.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/machine.h"

namespace tolvar {

struct MultiStepResult {
    std::uint64_t Executed = 0;  // instructions run
    bool Halted = false;         // the last one set StopRequested (HALT)
};

// Runs at most `limit` instructions, stopping after one that set
// StopRequested. The HALT itself counts as run.
MultiStepResult RunInstructions(Machine& machine, std::uint64_t limit);

// Reads the step-count box: surrounding spaces and tabs are ignored, then
// an optional '+' and one or more decimal digits, nothing else. Values too
// large for 64 bits saturate. Empty text, a '-' sign, letters or a fraction
// give nothing.
std::optional<std::uint64_t> ParseStepCount(std::string_view text);

// Multi-Step: StopRequested = false, then at most count - 1 instructions
// (a count of 5 runs four), stopping after a HALT. A count of 1 or less, or
// text that is not a whole number, runs nothing.
MultiStepResult RunMultiStep(Machine& machine, std::string_view countText);

}  // namespace tolvar
