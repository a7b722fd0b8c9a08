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
//
// With --cpm the debugger also serves the BDOS (Debugger::SetCpm): the run
// goes to a stop as with --break, and ends with stop=warmboot at a warm
// boot or BDOS function 0, stop=cpm (exit 4) at an unsupported call or
// when standard input ended while the program asked for more.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "common/result.h"
#include "core/machine.h"
#include "debugger/debugger.h"

namespace tolvar {
class AnnotationTable;
}

namespace tolvar::cli {

struct RunDebugOptions {
    std::vector<std::string> breaks, watches;
    std::vector<std::string> symbols;  // symbol files naming addresses for the options and the trace
    std::string until, maxSteps;
    bool stepOver = false;
    bool stepsGiven = false;  // --steps was on the command line
    bool cpm = false;         // --cpm: the program's end is a stop, as a breakpoint is
};

void AddRunDebugOptions(CLI::App& cmd, RunDebugOptions& opt);

// True when any option needs the debugger's run.
bool RunDebugRequested(const RunDebugOptions& opt);

// When the run's arguments start with "if" and a --break was given, the
// shell split an unquoted 'ADDR if COND': the message that says to quote
// it. Empty otherwise.
std::string SplitConditionProblem(const RunDebugOptions& opt, const std::vector<std::string>& args);

// What the run does once the options are read.
struct RunDebugPlan {
    std::optional<std::uint64_t> steps;  // nothing: to a stop or the budget
    std::uint64_t budget = kDefaultBudget;
    bool stepOver = false;
    std::optional<std::uint16_t> until;
};

// Reads the options into `dbg` and the plan it returns; a bad option gives
// its message (no "tolvar-cli run: " prefix).
ValueResult<RunDebugPlan> PrepareRunDebug(const RunDebugOptions& opt, std::uint64_t steps,
                                          const AnnotationTable& symbols, Debugger& dbg);

struct RunDebugResult {
    std::uint64_t Steps = 0;  // instructions run
    bool Halted = false;
    std::string_view Stop;    // breakpoint until halt watch budget steps interrupt warmboot cpm
    std::uint64_t TStates = 0;
    RunResult Last;           // the last run's result (watch hit)
};

// Runs the plan. `trace`, when set, is called around every instruction
// (before = true, then false) and makes the run go one instruction a chunk.
// `interrupted`, when set, is asked between chunks: true ends the run with
// stop "interrupt".
RunDebugResult RunWithDebugger(Machine& machine, Debugger& dbg, const RunDebugPlan& plan,
                                const std::function<void(bool before)>& trace,
                                const std::function<bool()>& interrupted = {});

// The exit status of a finished run: kExitBudget when the budget ran out,
// kExitCpmStopped for stop=cpm.
int RunDebugExit(const RunDebugResult& outcome);

}  // namespace tolvar::cli
