#include "workbench/execution.h"

#include <fmt/format.h>

#include "common/message_quote.h"
#include "common/number_grammar.h"
#include "core/cpu.h"
#include "core/isa.h"
#include "core/multi_step.h"

namespace tolvar {

std::optional<std::uint64_t> ParseStepCount(std::string_view text) {
    return ParseCountText(text, CountOverflow::Saturate);
}

MultiStepResult RunMultiStep(Machine& machine, std::string_view countText) {
    machine.State.StopRequested = false;
    const std::optional<std::uint64_t> count = ParseStepCount(countText);
    if (!count || *count <= 1) return {};
    return RunInstructions(machine, *count - 1);
}

namespace {

// With profiling on, steps run as a debugger run that only HALT and its
// budget stop, so that the profiler (and the history, when that is on too)
// sees them as it sees the Debug window's runs. Back in history, the
// history's own run goes forward through it instead.
bool StepsProfiled(const Workbench& bench) {
    return bench.ProfileOn() && !(bench.HistoryOn() && bench.history.Back() > 0);
}

MultiStepResult ProfiledRun(Workbench& bench, std::uint64_t limit) {
    Debugger& stepper = *bench.profileStepper;
    stepper.SetObserver(bench.debugger.Observer());
    stepper.budget = limit;
    stepper.Begin(bench.machine, RunKind::Run);
    const RunResult r = stepper.RunToStop(bench.machine);
    return {r.Executed, r.Reason == StopReason::Halt};
}

}  // namespace

StepResult SingleStep(Workbench& bench) {
    // With history on the step is recorded (or, back in history, goes
    // forward through it); the machine ends the same either way.
    if (StepsProfiled(bench)) ProfiledRun(bench, 1);
    else if (bench.HistoryOn()) bench.history.Run(bench.machine, 1);
    else ExecuteInstruction(bench.machine);
    StepResult r;
    r.Executed = 1;
    r.Halted = bench.machine.State.StopRequested;
    if (r.Halted) r.Message = "HALT";
    return r;
}

StepResult MultiStep(Workbench& bench, std::string_view countText) {
    StepResult r;
    if (!ParseStepCount(countText)) {
        bench.machine.State.StopRequested = false;
        r.Ok = false;
        r.Message = fmt::format("Multi-Step: \"{}\" is not a whole number of steps; nothing was run",
                                QuoteForMessage(countText));
        return r;
    }
    // RunMultiStep's rule, with the last instruction's T-states kept for
    // the Debug window's "Last:" counter: all but the last in the run loop,
    // the last alone.
    MachineState& s = bench.machine.State;
    s.StopRequested = false;
    const std::uint64_t count = *ParseStepCount(countText);
    const std::uint64_t total = count > 1 ? count - 1 : 0;
    const bool profiled = StepsProfiled(bench);
    const bool history = bench.HistoryOn();
    MultiStepResult run;
    if (total > 1)
        run = profiled  ? ProfiledRun(bench, total - 1)
              : history ? bench.history.Run(bench.machine, total - 1)
                        : RunInstructions(bench.machine, total - 1);
    if (run.Halted) {
        r.LastTStates = isa::kUnprefixedTStates[0x76];
    } else if (total > 0) {
        const std::uint64_t before = s.TStates;
        if (profiled) ProfiledRun(bench, 1);
        else if (history) bench.history.Run(bench.machine, 1);
        else ExecuteInstruction(bench.machine);
        r.LastTStates = s.TStates - before;
        ++run.Executed;
    }
    run.Halted = run.Executed > 0 && s.StopRequested;
    r.Executed = run.Executed;
    r.Halted = run.Halted;
    r.Message = fmt::format("{} instruction{} run{}", run.Executed, run.Executed == 1 ? "" : "s",
                            run.Halted ? ", stopped at HALT" : "");
    return r;
}

}  // namespace tolvar
