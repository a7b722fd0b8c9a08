#include "workbench/execution.h"

#include <fmt/format.h>

#include "core/cpu.h"
#include "core/multi_step.h"

namespace tolvar {

StepReport SingleStep(Workbench& bench) {
    ExecuteInstruction(bench.machine);
    StepReport r;
    r.executed = 1;
    r.halted = bench.machine.State.StopRequested;
    if (r.halted) r.message = "HALT";
    return r;
}

StepReport MultiStep(Workbench& bench, std::string_view countText) {
    StepReport r;
    if (!ParseStepCount(countText)) {
        bench.machine.State.StopRequested = false;
        r.message = fmt::format("Multi-Step: \"{}\" is not a whole number of steps; nothing was run", countText);
        return r;
    }
    const MultiStepResult run = RunMultiStep(bench.machine, countText);
    r.executed = run.Executed;
    r.halted = run.Halted;
    r.message = fmt::format("{} instruction{} run{}", run.Executed, run.Executed == 1 ? "" : "s",
                            run.Halted ? ", stopped at HALT" : "");
    return r;
}

}  // namespace tolvar
