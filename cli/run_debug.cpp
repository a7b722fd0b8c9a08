/*
 * Turns the debugging options of a command line into a run of the machine with stops.
 * PrepareRunDebug comes first: it puts breakpoints and watchpoints into the Debugger, and the step
 * count, budget and --until target into a plan. RunWithDebugger then needs that same Debugger, and
 * starts each run with Begin before RunOne carries it on in chunks. The name of the stop it
 * reports is what RunDebugExit turns into an exit code.
 */
#include "cli/run_debug.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "cli/cpm_run.h"
#include "common/message_quote.h"
#include "common/number_grammar.h"
#include "core/multi_step.h"
#include "disasm/annotation.h"

namespace tolvar::cli {

// Addresses and the budget are kept as text: an address may be a symbol, which can be looked up
// only once the --symbols files are loaded, so PrepareRunDebug reads them later.
void AddRunDebugOptions(CLI::App& cmd, RunDebugOptions& opt) {
    cmd.add_option("--break", opt.breaks, "Stop before ADDR (hex or symbol), optionally 'ADDR if COND'; repeatable")
        ->option_text("ADDR");
    cmd.add_option("--until", opt.until, "Stop when PC reaches ADDR")->option_text("ADDR");
    cmd.add_option("--watch", opt.watches, "Stop after a write (or read) of ADDR[:LEN][:r|w|rw]; repeatable")
        ->option_text("SPEC");
    cmd.add_flag("--step-over", opt.stepOver, "Each step runs a CALL or RST through to its return");
    cmd.add_option("--max-steps", opt.maxSteps, "Instruction budget (default 100000000); exit 3 when spent")
        ->option_text("N");
    cmd.add_option("--symbols", opt.symbols,
                   "Symbol file (NAME EQU value lines, or a listing's Symbol Table) naming addresses (repeatable)")
        ->option_text("FILE");
}

// --symbols does not count, as it only names addresses and stops nothing.
bool RunDebugRequested(const RunDebugOptions& opt) {
    return !opt.breaks.empty() || !opt.watches.empty() || !opt.until.empty() || opt.stepOver || !opt.maxSteps.empty();
}

// An error returns at once and does not take back the breakpoints and watchpoints already added to
// `dbg`.
ValueResult<RunDebugPlan> PrepareRunDebug(const RunDebugOptions& opt, std::uint64_t steps,
                                          const AnnotationTable& symbols, Debugger& dbg) {
    const bool toStop = !opt.breaks.empty() || !opt.watches.empty() || !opt.until.empty() || opt.cpm;
    RunDebugPlan plan;
    plan.stepOver = opt.stepOver;
    // A default step count must not cut short a run that has something else to stop it, so it
    // applies only when there is none. A count the user gave always holds.
    plan.steps = (opt.stepsGiven || !toStop) ? std::optional<std::uint64_t>(steps) : std::nullopt;
    plan.budget = kDefaultBudget;
    if (!opt.maxSteps.empty()) {
        const std::optional<std::uint64_t> n = ParseCountText(opt.maxSteps);
        if (!n) return {.Error = fmt::format("--max-steps \"{}\" is not a whole number of instructions", QuoteForMessage(opt.maxSteps))};
        plan.budget = *n;
    } else if (plan.steps && !plan.stepOver) {
        // Otherwise the default budget would end a larger --steps early. A step over keeps the
        // budget, since one step may run any number of instructions inside a call.
        plan.budget = std::numeric_limits<std::uint64_t>::max();  // --steps alone keeps its meaning
    }
    for (const std::string& spec : opt.breaks) {
        std::string_view text = spec, condition;
        bool conditional = false;
        // "ADDR if COND": the first " if " (any case) splits them; an "if"
        // that ends the text has an empty condition.
        for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
            // In "0100 if COND" the match is at i = 4, which leaves "0100" as the address and
            // takes the condition from index 8. The blank or end required after "if" keeps a
            // longer word that starts with those letters from matching.
            if ((text[i] == ' ' || text[i] == '\t') && (text[i + 1] == 'i' || text[i + 1] == 'I') &&
                (text[i + 2] == 'f' || text[i + 2] == 'F') &&
                (i + 3 == text.size() || text[i + 3] == ' ' || text[i + 3] == '\t')) {
                // Taken before `text` is cut, which would lose it. For "0100 if" i + 4 is 8 but
                // the size is 7, and substr throws on a start past the end, hence the min.
                condition = text.substr(std::min(i + 4, text.size()));
                text = text.substr(0, i);
                conditional = true;
                break;
            }
        }
        const ValueResult<std::uint16_t> at = ParseAddressOrSymbol(text, symbols);
        if (!at.Ok) return {.Error = fmt::format("--break \"{}\": {}", QuoteForMessage(spec), at.Error)};
        // "0100" and "0100 if" both leave the condition empty; only `conditional` tells them
        // apart.
        if (conditional && condition.find_first_not_of(" \t") == std::string_view::npos)
            return {.Error = fmt::format("--break \"{}\": the condition after \"if\" is empty; leave out \"if\" for a "
                                         "breakpoint that always stops",
                                         QuoteForMessage(spec))};
        const Result set = dbg.AddBreakpoint(at.Value, condition, symbols);
        if (!set.Ok) return {.Error = fmt::format("--break \"{}\": {}", QuoteForMessage(spec), set.Error)};
    }
    for (const std::string& spec : opt.watches) {
        const ValueResult<Watchpoint> w = ParseWatchSpec(spec, symbols);
        if (!w.Ok) return {.Error = "--watch: " + w.Error};
        dbg.AddWatchpoint(w.Value);
    }
    if (!opt.until.empty()) {
        const ValueResult<std::uint16_t> until = ParseAddressOrSymbol(opt.until, symbols);
        if (!until.Ok) return {.Error = fmt::format("--until \"{}\": {}", QuoteForMessage(opt.until), until.Error)};
        plan.until = until.Value;
    }
    return {.Ok = true, .Value = plan};
}

// An unquoted --break 0100 if COND arrives as the breakpoint "0100" and the arguments "if" and
// "COND". They are joined again to show the quoted form, with the last --break given. An empty
// result means that nothing looks split.
std::string SplitConditionProblem(const RunDebugOptions& opt, const std::vector<std::string>& args) {
    if (opt.breaks.empty() || args.empty() || (args[0] != "if" && args[0] != "IF" && args[0] != "If" && args[0] != "iF"))
        return {};
    std::string words;
    for (const std::string& a : args) words.append(words.empty() ? "" : " ").append(a);
    return fmt::format("\"{}\" after --break {} looks like its condition, split up by the shell: quote the whole "
                       "breakpoint, as in --break '{} {}'",
                       QuoteForMessage(words), QuoteForMessage(opt.breaks.back()), QuoteForMessage(opt.breaks.back()),
                       QuoteForMessage(words));
}

namespace {

// Instructions between two looks at Ctrl+C.
constexpr std::uint64_t kInterruptChunk = 65536;

// Runs to a stop; a run that Ctrl+C ended comes back still Running.
RunResult RunOne(Machine& machine, Debugger& dbg, const std::function<void(bool)>& trace,
                 const std::function<bool()>& interrupted) {
    // `interrupted` may be an empty function, and calling one would throw.
    const auto stopAsked = [&] { return interrupted && interrupted(); };
    RunResult r;
    if (!trace) {
        // Running means that the chunk is used up but the run is not over. Ctrl+C is looked at
        // only after a chunk, so at least one is run.
        do r = dbg.Continue(machine, kInterruptChunk);
        while (r.Reason == StopReason::Running && !stopAsked());
        return r;
    }
    std::uint64_t ran = 0;
    do {
        // Called before it is known whether the instruction will run, so the last call with true
        // may have no call with false after it.
        trace(true);
        r = dbg.Continue(machine, 1);
        // A breakpoint or target stops before its instruction: nothing ran.
        if (r.Executed != ran) trace(false);
        // Executed is taken as the total since Begin, not the count of one Continue, so a change
        // from the last value shows that the instruction ran.
        ran = r.Executed;
    } while (r.Reason == StopReason::Running && !stopAsked());
    return r;
}

}  // namespace

RunDebugResult RunWithDebugger(Machine& machine, Debugger& dbg, const RunDebugPlan& plan,
                                const std::function<void(bool before)>& trace,
                                const std::function<bool()>& interrupted) {
    RunDebugResult out;
    const std::uint64_t startTStates = machine.State.TStates;
    StopReason reason = StopReason::Budget;
    if (plan.stepOver) {
        const std::uint64_t count = plan.steps.value_or(1);
        std::uint64_t done = 0;
        reason = StopReason::Done;
        for (; done < count; ++done) {
            // Tested after the count, so a budget used up exactly by the last step still ends as
            // "steps".
            if (out.Steps >= plan.budget) {
                reason = StopReason::Budget;
                break;
            }
            // Each step gets what the earlier ones left: with a budget of 1000 and 300 spent, the
            // next may run 700.
            dbg.budget = plan.budget - out.Steps;
            dbg.Begin(machine, RunKind::StepOver);
            out.Last = RunOne(machine, dbg, trace, interrupted);
            out.Steps += out.Last.Executed;
            if (out.Last.Reason != StopReason::Done) {
                reason = out.Last.Reason;
                break;
            }
        }
    } else {
        const std::uint64_t limit = plan.steps && *plan.steps < plan.budget ? *plan.steps : plan.budget;
        dbg.budget = limit;
        // The kind follows from whether a target was given, not from its value, as 0000 is an
        // address one can run to.
        dbg.Begin(machine, plan.until ? RunKind::RunTo : RunKind::Run, plan.until.value_or(0));
        out.Last = RunOne(machine, dbg, trace, interrupted);
        out.Steps = out.Last.Executed;
        reason = out.Last.Reason;
        // The debugger knows a single limit and reports Budget for either. With 500 steps and a
        // budget of 1000 the limit is 500 and the stop becomes Done; with the two swapped it stays
        // Budget. When they are equal, the steps win.
        if (reason == StopReason::Budget && plan.steps && *plan.steps <= plan.budget) reason = StopReason::Done;
    }
    out.Halted = reason == StopReason::Halt;
    // RunOne returns Running only when the interrupt was asked for, so the reason needs no flag of
    // its own.
    out.Stop = reason == StopReason::Done      ? std::string_view("steps")
               : reason == StopReason::Running ? std::string_view("interrupt")  // Ctrl+C
                                               : StopReasonName(reason);
    out.TStates = machine.State.TStates - startTStates;
    return out;
}

// Compares the names set by RunWithDebugger, so a renamed stop must be changed here too. Every
// other stop, an interrupt included, exits with kExitOk.
int RunDebugExit(const RunDebugResult& outcome) {
    if (outcome.Stop == "budget") return kExitBudget;
    return outcome.Stop == "cpm" ? kExitCpmStopped : kExitOk;
}

}  // namespace tolvar::cli
