#pragma once
// The debugger options of `tolvar-cli run`: breakpoints (with conditions),
// a run-to address, watchpoints, step over and the instruction budget.
//
//   --break ADDR | --break 'ADDR if COND'   (repeatable)
//   --until ADDR        --watch ADDR[:LEN][:r|w|rw]   (repeatable)
//   --step-over         --max-steps N
//
// Without --steps, a run with --break, --until or --watch goes to a stop or
// the budget (default 100,000,000 instructions); --steps N still runs at
// most N instructions (N step overs with --step-over). The budget applies
// to a run given --max-steps, or without --steps.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/machine.h"
#include "workbench/debugger.h"

namespace tolvar {
class AnnotationTable;
}

namespace tolvar::cli {

// The budget ran out (no other stop): the run's exit status.
inline constexpr int kExitBudget = 3;

struct RunDebugOptions {
    std::vector<std::string> breaks, watches;
    std::string until, maxSteps;
    bool stepOver = false;
    bool stepsGiven = false;  // --steps was on the command line
};

void AddRunDebugOptions(CLI::App& cmd, RunDebugOptions& opt);

// True when any option needs the debugger's run.
bool RunDebugRequested(const RunDebugOptions& opt);

// What the run does once the options are read.
struct RunDebugPlan {
    std::optional<std::uint64_t> steps;  // nothing: to a stop or the budget
    std::uint64_t budget = kDefaultBudget;
    bool stepOver = false;
    std::optional<std::uint16_t> until;
};

// Reads the options into `dbg` and `plan`; false with a message (no
// "tolvar-cli run: " prefix) on a bad option.
bool PrepareRunDebug(const RunDebugOptions& opt, std::uint64_t steps, const AnnotationTable& symbols,
                     Debugger& dbg, RunDebugPlan& plan, std::string& error);

struct RunDebugOutcome {
    std::uint64_t steps = 0;  // instructions run
    bool halted = false;
    std::string_view stop;    // breakpoint until halt watch budget steps
    std::uint64_t tstates = 0;
    RunResult last;           // the last run's result (watch hit)
};

// Runs the plan. `trace`, when set, is called around every instruction
// (before = true, then false) and makes the run go one instruction a chunk.
RunDebugOutcome RunWithDebugger(Machine& machine, Debugger& dbg, const RunDebugPlan& plan,
                                const std::function<void(bool before)>& trace);

// The exit status of a finished run: kExitBudget when the budget ran out.
int RunDebugExit(const RunDebugOutcome& outcome);

}  // namespace tolvar::cli
