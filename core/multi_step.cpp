/*
 * Runs up to limit instructions, then reads the stop flag.
 */
#include "core/multi_step.h"

#include "core/cpu.h"

namespace tolvar {

MultiStepResult RunInstructions(Machine& machine, std::uint64_t limit) {
    MultiStepResult result;
    result.Executed = Cpu(machine).Run(limit);
    // With none run, StopRequested may be left from an earlier run.
    result.Halted = result.Executed > 0 && machine.State.StopRequested;
    return result;
}

}  // namespace tolvar
