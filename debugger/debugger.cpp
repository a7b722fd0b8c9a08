#include "debugger/debugger.h"

#include <algorithm>
#include <type_traits>

#include <fmt/format.h>

#include "core/cpu.h"
#include "core/run_loop.h"
#include "debugger/call_stack.h"
#include "debugger/run_loops.h"
#include "debugger/history.h"
#include "core/flags.h"
#include "core/isa.h"

namespace tolvar {

// Calls and returns as the instruction description names them.
bool IsCallInstruction(const Memory& mem, std::uint16_t address) {
    const isa::Flow flow = isa::Decode(mem, address).In->FlowKind;
    return flow == isa::Flow::Call || flow == isa::Flow::Restart;
}

bool IsReturnInstruction(const Memory& mem, std::uint16_t address) {
    return isa::Decode(mem, address).In->FlowKind == isa::Flow::Return;
}

std::string_view StopReasonName(StopReason reason) {
    switch (reason) {
        case StopReason::Running: return "running";
        case StopReason::Breakpoint: return "breakpoint";
        case StopReason::Until: return "until";
        case StopReason::Halt: return "halt";
        case StopReason::Watch: return "watch";
        case StopReason::Budget: return "budget";
        case StopReason::Done: return "done";
        case StopReason::Stopped: return "stopped";
        case StopReason::Ended: return "warmboot";
        case StopReason::Cpm: return "cpm";
    }
    return "";
}

Debugger::Debugger() = default;

// --- Breakpoints -----------------------------------------------------------

Result Debugger::SetBreakpoint(std::uint16_t address, std::string_view condition, const AnnotationTable& symbols) {
    ValueResult<BreakCondition> parsed = BreakCondition::Parse(condition, symbols);
    if (!parsed.Ok) return {false, std::move(parsed.Error)};
    Breakpoint& bp = breakpoints_[address];
    bp.address = address;
    bp.conditionText = std::string(condition);
    bp.condition = std::move(parsed.Value);
    UpdateSlot(address);
    return {true, {}};
}

Result Debugger::AddBreakpoint(std::uint16_t address, std::string_view condition, const AnnotationTable& symbols) {
    const auto it = breakpoints_.find(address);
    if (it == breakpoints_.end()) return SetBreakpoint(address, condition, symbols);
    ValueResult<BreakCondition> parsed = BreakCondition::Parse(condition, symbols);
    if (!parsed.Ok) return {false, std::move(parsed.Error)};
    Breakpoint& bp = it->second;
    if (bp.condition.Always()) return {true, {}};
    if (parsed.Value.Always()) {
        bp.conditionText.clear();
    } else {
        // AND binds tighter than OR, so the joined text reads as the joined tests.
        bp.conditionText.append(" OR ").append(condition);
    }
    bp.condition.OrWith(parsed.Value);
    UpdateSlot(address);
    return {true, {}};
}

bool Debugger::ToggleBreakpoint(std::uint16_t address) {
    if (RemoveBreakpoint(address)) return false;
    Breakpoint& bp = breakpoints_[address];
    bp.address = address;
    RebuildSlots();
    return true;
}

bool Debugger::RemoveBreakpoint(std::uint16_t address) {
    if (breakpoints_.erase(address) == 0) return false;
    RebuildSlots();
    RefreshMark(address);
    return true;
}

void Debugger::EnableBreakpoint(std::uint16_t address, bool enabled) {
    const auto it = breakpoints_.find(address);
    if (it == breakpoints_.end()) return;
    it->second.enabled = enabled;
    RebuildSlots();
}

void Debugger::ClearBreakpoints() {
    std::map<std::uint16_t, Breakpoint> gone;
    gone.swap(breakpoints_);
    RebuildSlots();
    for (const auto& [address, bp] : gone) RefreshMark(address);
}

void Debugger::RebuildSlots() {
    slots_.clear();
    slotQuick_.clear();
    slots_.reserve(breakpoints_.size());
    slotQuick_.reserve(breakpoints_.size());
    quick_ = {};
    nextQuick_ = 1;
    for (const auto& [address, bp] : breakpoints_) {
        slotOf_[address] = static_cast<std::uint16_t>(slots_.size());
        slots_.push_back(bp.condition);
        std::uint8_t quick = 0;
        if (bp.enabled && nextQuick_ < kQuickSlots && bp.condition.HasRange()) {
            quick_[nextQuick_] = bp.condition.Range();
            quick = static_cast<std::uint8_t>(nextQuick_++);
        }
        slotQuick_.push_back(quick);
    }
    for (const auto& [address, bp] : breakpoints_) RefreshMark(address);
}

void Debugger::UpdateSlot(std::uint16_t address) {
    const Breakpoint& bp = breakpoints_.find(address)->second;
    // The map holds one breakpoint more than the slots when it was added.
    if (breakpoints_.size() > slots_.size()) {
        slotOf_[address] = static_cast<std::uint16_t>(slots_.size());
        slots_.push_back(bp.condition);
        slotQuick_.push_back(0);
    } else {
        slots_[slotOf_[address]] = bp.condition;
    }
    // A quick range given up stays unused until the next rebuild.
    std::uint8_t& quick = slotQuick_[slotOf_[address]];
    if (!bp.enabled || !bp.condition.HasRange()) {
        quick = 0;
    } else {
        if (quick == 0 && nextQuick_ < kQuickSlots) quick = static_cast<std::uint8_t>(nextQuick_++);
        if (quick != 0) quick_[quick] = bp.condition.Range();
    }
    RefreshMark(address);
}

void Debugger::RefreshMark(std::uint16_t address) {
    std::uint8_t mark = 0;
    const auto it = breakpoints_.find(address);
    if (it != breakpoints_.end() && it->second.enabled) mark |= kMarkBreakpoint;
    if (hasTarget_ && target_ == address) mark |= kMarkTarget;
    // Only a breakpoint alone may be passed in the loop by its range test.
    if (mark == kMarkBreakpoint) mark = static_cast<std::uint8_t>(mark | slotQuick_[slotOf_[address]] << kQuickShift);
    marks_[address] = mark;
}

// --- Watchpoints -----------------------------------------------------------

void Debugger::AddWatchpoint(const Watchpoint& watch) {
    watchpoints_.push_back(watch);
    MapWatchpoint(watch);
}

void Debugger::RemoveWatchpoint(std::size_t index) {
    if (index >= watchpoints_.size()) return;
    watchpoints_.erase(watchpoints_.begin() + static_cast<std::ptrdiff_t>(index));
    RebuildWatchMap();
}

void Debugger::EnableWatchpoint(std::size_t index, bool enabled) {
    if (index >= watchpoints_.size()) return;
    watchpoints_[index].enabled = enabled;
    RebuildWatchMap();
}

void Debugger::RebuildWatchMap() {
    std::uint8_t* const watchMap = WatchMap();
    std::fill(watchMap, watchMap + 65536, std::uint8_t{0});
    anyWatch_ = false;
    anyReadWatch_ = false;
    for (const Watchpoint& w : watchpoints_) MapWatchpoint(w);
}

void Debugger::MapWatchpoint(const Watchpoint& w) {
    if (!w.enabled) return;
    std::uint8_t* const watchMap = WatchMap();
    anyWatch_ = true;
    anyReadWatch_ = anyReadWatch_ || (w.access & kWatchRead) != 0;
    for (std::uint32_t k = 0; k < w.length && k < 0x10000; ++k)
        watchMap[static_cast<std::uint16_t>(w.address + k)] |= w.access;
}

// --- Runs ------------------------------------------------------------------

void Debugger::Begin(const Machine& machine, RunKind kind, std::uint16_t target) {
    DropTarget();
    const MachineState& s = machine.State;
    kind_ = kind;
    active_ = true;
    stopRequested_ = false;
    waiting_ = false;
    resumeCall_ = false;
    hasTarget_ = false;
    executed_ = 0;
    startTStates_ = s.TStates;
    lastTStates_ = 0;
    targetSp_ = s.SP;
    if (kind == RunKind::RunTo) {
        target_ = target;
        hasTarget_ = true;
    } else if (kind == RunKind::StepOver) {
        // Not a call: the step over is a single step (the target is never
        // reached with kind_ StepOver, Continue stops after one).
        // Chip mode runs a DD or FD that changes nothing with the
        // instruction after it: a CALL or RST there is stepped over too.
        std::uint16_t call = s.PC;
        if (s.Chip && (machine.Mem[call] == 0xDD || machine.Mem[call] == 0xFD) &&
            isa::Decode(machine.Mem, call, isa::kChipInstructions).In->Length == 1)
            call = static_cast<std::uint16_t>(call + 1);
        if (IsCallInstruction(machine.Mem, call)) {
            target_ = static_cast<std::uint16_t>(call + (machine.Mem[call] == 0xCD || (machine.Mem[call] & 7) == 4 ? 3 : 1));
            hasTarget_ = true;
        }
    }
    if (hasTarget_) RefreshMark(target_);
}

bool Debugger::StopsAt(const Machine& machine, StopReason& reason) {
    const std::uint16_t pc = machine.State.PC;
    const std::uint8_t mark = marks_[pc];
    if ((mark & kMarkTarget) && hasTarget_ && pc == target_) {
        if (kind_ == RunKind::RunTo) {
            reason = StopReason::Until;
            return true;
        }
        if (kind_ == RunKind::StepOver && machine.State.SP == targetSp_) {
            reason = StopReason::Done;
            return true;
        }
    }
    if (mark & kMarkBreakpoint) {
        const BreakCondition& condition = slots_[slotOf_[pc]];
        if (condition.Always() || condition.Evaluate(machine)) {
            ++breakpoints_.find(pc)->second.hits;
            reason = StopReason::Breakpoint;
            return true;
        }
    }
    return false;
}

namespace {
// A chunk ends early once its block instructions (an LDIR with BC = 0 makes
// 65,536 steps) have made this many steps per instruction of the chunk, so
// that a chunk, and with it the wait for Stop, stays a few milliseconds.
constexpr std::uint64_t kBlockStepsPerInstruction = 4;
static_assert(run::kWatchReadBit == kWatchRead && run::kWatchWriteBit == kWatchWrite);
}  // namespace

template <class Policy>
run::LoopResult Debugger::RunLoop(Machine& machine, std::uint64_t limit, const run::Setup& setup,
                                  const MarkHook& hook) {
    if (machine.State.Chip) return RunLoopIn<Policy, run::Nmos>(machine, limit, setup, hook);
    return RunLoopIn<Policy, run::Spec>(machine, limit, setup, hook);
}

template <bool kWatch, bool kStepOut, bool kObserved>
RunResult Debugger::Loop(Machine& machine, std::uint64_t chunk) {
    RunResult r;
    const std::uint64_t n = budget - executed_ < chunk ? budget - executed_ : chunk;
    // A step over of anything but a call is one instruction.
    const bool single = kind_ == RunKind::StepOver && !hasTarget_;
    run::Setup setup;
    setup.marks = marks_.data();
    setup.watch = WatchMap();
    setup.stepOutSp = targetSp_;
    // The run's first instruction always runs, even on a breakpoint.
    setup.checkFirstMark = executed_ != 0;
    // A marked PC (breakpoint or target) comes back here: a breakpoint whose
    // condition fails at once, anything else with the machine written back;
    // the run stops there only when StopsAt says so.
    const MarkHook hook{*this, r.Reason};
    const std::uint64_t count = single ? 1 : n;
    // The chunk's first instructions test the marks per instruction; past
    // wideAfter it goes on in the wide loop, where marks are in the words
    // the loop dispatches on (core/run_loop.h). A step out stays narrow.
    // An observed run stays narrow too, and so does a run that follows the
    // calls (only the narrow loops tell of them).
    std::uint64_t narrow = kStepOut || kObserved || observer_.calls != nullptr || count <= wideAfter ? count : wideAfter;
    // A recorded run goes at most to the history's next checkpoint.
    HistoryLog* const history = observer_.history;
    if constexpr (kObserved) {
        if (history != nullptr) narrow = std::min(narrow, history->Begin(machine));
    }
    setup.blockBudget = narrow * kBlockStepsPerInstruction;
    // An observed run with no watch and no step out has nothing to check
    // (see Chunk): a profiler alone or a history alone is called directly,
    // without marks.
    constexpr bool kUnchecked = kObserved && !kWatch && !kStepOut;
    setup.observer = kObserved ? static_cast<void*>(&observer_) : static_cast<void*>(observer_.calls);
    run::LoopResult ran;
    if constexpr (kUnchecked) {
        if (history == nullptr) {
            ran = RunLoop<debug_run::Profiled>(machine, narrow, setup, hook);
        } else if (observer_.profiler == nullptr) {
            ran = RunLoop<debug_run::Recorded>(machine, narrow, setup, hook);
        } else {
            ran = RunLoop<debug_run::Observed<false>>(machine, narrow, setup, hook);
        }
    } else {
        using First = std::conditional_t<kObserved, debug_run::Observed<kStepOut>, debug_run::Marked<kWatch, kStepOut>>;
        ran = RunLoop<First>(machine, narrow, setup, hook);
    }
    if constexpr (kObserved) {
        if (history != nullptr) history->End(machine);
    }
    if (ran.Executed > 0) lastTStates_ = ran.LastTStates;
    executed_ += ran.Executed;
    if constexpr (!kStepOut && !kObserved) {
        if (narrow < count && ran.Stop == run::Exit::Limit && ran.Executed == narrow) {
            if (wide_.empty()) wide_.resize(65537);
            setup.wide = wide_.data();
            setup.observer = nullptr;
            setup.filters = quick_.data();
            setup.checkFirstMark = executed_ != 0;
            setup.blockBudget = (count - narrow) * kBlockStepsPerInstruction;
            // Watches of writes alone (the usual kind) leave reads untested.
            bool reads = true;
            if constexpr (kWatch) reads = anyReadWatch_;
            if (reads)
                ran = RunLoop<debug_run::Wide<kWatch>>(machine, count - narrow, setup, hook);
            else
                ran = RunLoop<debug_run::Wide<true, false>>(machine, count - narrow, setup, hook);
            if (ran.Executed > 0) lastTStates_ = ran.LastTStates;
            executed_ += ran.Executed;
        }
    }
    switch (ran.Stop) {
        case run::Exit::Halt: r.Reason = StopReason::Halt; break;
        case run::Exit::Mark: break;  // StopsAt set the reason
        case run::Exit::Watch: {
            const run::WatchNote& w = ran.Watch;
            r.Watch.Write = w.Write;
            r.Watch.Address = w.Write ? w.WriteAddress : w.ReadAddress;
            r.Watch.OldValue = w.Write ? w.WriteOld : w.ReadOld;
            r.Watch.NewValue = machine.Mem[r.Watch.Address];
            r.Reason = StopReason::Watch;
            break;
        }
        case run::Exit::Return: r.Reason = StopReason::Done; break;
        case run::Exit::Limit:
            if (single) r.Reason = StopReason::Done;
            break;
    }
    if (r.Reason == StopReason::Running && executed_ >= budget) r.Reason = StopReason::Budget;
    return r;
}

RunResult Debugger::PlainChunk(Machine& machine, std::uint64_t chunk) {
    RunResult r;
    const std::uint64_t n = budget - executed_ < chunk ? budget - executed_ : chunk;
    // The plain loop (the one Multi-Step uses) for all but the last
    // instruction, which runs alone so that its T-states are known.
    run::Setup setup;
    setup.blockBudget = n * kBlockStepsPerInstruction;
    const MarkHook hook{*this, r.Reason};  // never called: nothing is marked
    run::LoopResult ran = RunLoop<debug_run::PlainChunk>(machine, n > 1 ? n - 1 : 0, setup, hook);
    if (ran.Stop == run::Exit::Halt) {
        lastTStates_ = isa::kUnprefixedTStates[0x76];
    } else if (n > 0 && ran.Executed == n - 1) {
        const run::LoopResult last = RunLoop<debug_run::LastOfChunk>(machine, 1, {}, hook);
        lastTStates_ = last.LastTStates;
        ran.Executed += last.Executed;
        ran.Stop = last.Stop;
    }
    executed_ += ran.Executed;
    if (ran.Stop == run::Exit::Halt) r.Reason = StopReason::Halt;
    else if (executed_ >= budget) r.Reason = StopReason::Budget;
    return r;
}

bool Debugger::NeedsChecks() const {
    if (anyWatch_ || hasTarget_ || kind_ != RunKind::Run) return true;
    for (const auto& [address, bp] : breakpoints_)
        if (bp.enabled) return true;
    return false;
}

RunResult Debugger::Continue(Machine& machine, std::uint64_t chunk) {
    RunResult r;
    if (!active_) {
        r.Reason = StopReason::Stopped;
    } else if (stopRequested_) {
        r.Reason = StopReason::Stopped;
    } else {
        // Going forward through the history, a chunk that stopped where a
        // change made between runs was recorded has it applied first.
        if (observer_.history != nullptr) static_cast<History*>(observer_.history)->ApplyPending(machine);
        if (executed_ == 0) machine.State.StopRequested = false;
        r = cpm_ ? CpmChunk(machine, chunk) : Chunk(machine, chunk);
    }
    r.Executed = executed_;
    r.TStates = machine.State.TStates - startTStates_;
    r.LastTStates = lastTStates_;
    if (r.Reason != StopReason::Running) {
        active_ = false;
        stopRequested_ = false;
        // A run waiting for console input keeps its target for Resume.
        if (!waiting_) DropTarget();
    }
    return r;
}

RunResult Debugger::Chunk(Machine& machine, std::uint64_t chunk) {
    const bool stepOut = kind_ == RunKind::StepOut;
    if (observer_.Any() && !NeedsChecks()) return Loop<false, false, true>(machine, chunk);
    if (observer_.Any()) return stepOut ? Loop<true, true, true>(machine, chunk) : Loop<true, false, true>(machine, chunk);
    if (!NeedsChecks() && observer_.calls == nullptr) return PlainChunk(machine, chunk);
    if (anyWatch_) return stepOut ? Loop<true, true>(machine, chunk) : Loop<true, false>(machine, chunk);
    return stepOut ? Loop<false, true>(machine, chunk) : Loop<false, false>(machine, chunk);
}

// --- CP/M calls in runs ----------------------------------------------------

namespace {
// A BDOS call counts as the JP at 0005 that made it (core/cpm.h); a jump
// into the BIOS as the jump.
constexpr std::uint64_t kCallTStates = 10;
}  // namespace

RunResult Debugger::CpmStopped(CpmStop stop) {
    RunResult r;
    r.Reason = stop == CpmStop::WarmBoot || stop == CpmStop::SystemReset ? StopReason::Ended : StopReason::Cpm;
    r.Cpm = stop;
    r.CpmMessage = cpm_->Message();
    waiting_ = stop == CpmStop::NeedInput;
    return r;
}

// The loops stop on the HALT at a service address like on any HALT; the
// call is served here, the HALT taken off the count, and the chunk goes on
// while it has room. A chunk that ends right after the JP at 0005 (the
// budget, a step, a breakpoint or target at FE06, the chunk's size) has the
// call served too, and then ends as it would have.
RunResult Debugger::CpmChunk(Machine& machine, std::uint64_t chunk) {
    MachineState& s = machine.State;
    const std::uint64_t chunkEnd = chunk > UINT64_MAX - executed_ ? UINT64_MAX : executed_ + chunk;
    const bool singleStep = kind_ == RunKind::StepOver && !hasTarget_;
    RunResult r;
    if (resumeCall_) {
        resumeCall_ = false;
        const CpmStop stop = cpm_->ServiceBeforeStep(machine);
        if (stop == CpmStop::NeedInput) return CpmStopped(stop);
        ++executed_;
        lastTStates_ = kCallTStates;
        if (Profiler* p = observer_.profiler) {
            p->Credit(kCpmBdosCall, kCallTStates);
            if (stop == CpmStop::None) p->ReturnedTo(s.SP, s.TStates);
        }
        if (CallStack* c = observer_.calls; c != nullptr && stop == CpmStop::None) c->Returned(s.SP);
        if (stop != CpmStop::None) return CpmStopped(stop);
        if (singleStep) r.Reason = StopReason::Done;
        else if (executed_ >= budget) r.Reason = StopReason::Budget;
        if (r.Reason != StopReason::Running || executed_ >= chunkEnd) return r;
    }
    for (;;) {
        const std::uint64_t before = executed_;
        r = Chunk(machine, chunkEnd - executed_);
        const bool halted = r.Reason == StopReason::Halt;
        if (halted ? !CpmEnvironment::IsServiceAddress(s.PC) : executed_ == before || s.PC != kCpmBdos) return r;
        if (halted) --executed_;
        lastTStates_ = kCallTStates;
        const std::uint16_t served = s.PC;
        // Going forward through the history, the call's recorded result
        // (console input included) instead of the call.
        History* const history = static_cast<History*>(observer_.history);
        const History::Replayed replayed = history != nullptr ? history->ReplayCall(machine) : History::Replayed::No;
        const bool retried = replayed == History::Replayed::Retried;
        const CpmStop stop = replayed == History::Replayed::No ? cpm_->Service(machine, halted) : CpmStop::None;
        // A BDOS call waiting for input takes its JP back too (PC is at 0005
        // again); a BIOS entry waits on its vector, which runs again.
        const bool jpBack = (stop == CpmStop::NeedInput || retried) && executed_ > 0 && s.PC == kCpmBdosCall;
        if (jpBack) --executed_;
        // The profiler sees the same: the HALT and JP taken back, the return
        // the service made.
        if (Profiler* p = observer_.profiler) {
            if (halted) p->TakeBack(served, isa::kUnprefixedTStates[0x76]);
            if (jpBack) p->TakeBack(kCpmBdosCall, kCallTStates);
            if (stop == CpmStop::None && !retried) p->ReturnedTo(s.SP, s.TStates);
        }
        if (CallStack* c = observer_.calls; c != nullptr && stop == CpmStop::None && !retried) c->Returned(s.SP);
        if (stop != CpmStop::None) return CpmStopped(stop);
        // The call is done: a run that stopped after the JP stops now.
        if (!halted && r.Reason != StopReason::Running) return r;
        r.Reason = StopReason::Running;
        if (halted && singleStep) r.Reason = StopReason::Done;
        else if (executed_ >= budget) r.Reason = StopReason::Budget;
        if (r.Reason != StopReason::Running || executed_ >= chunkEnd) return r;
    }
}

void Debugger::DropWaiting() {
    if (!waiting_) return;
    waiting_ = false;
    DropTarget();
}

void Debugger::DropTarget() {
    if (!hasTarget_) return;
    hasTarget_ = false;
    RefreshMark(target_);
}

bool Debugger::Resume(const Machine& machine) {
    // A run waits at 0005 (the BDOS call, performed first on resuming) or
    // on a BIOS vector (CONIN), which the run executes again.
    const std::uint16_t pc = machine.State.PC;
    const bool atBdos = pc == kCpmBdosCall;
    if (!waiting_ || cpm_ == nullptr || !(atBdos || pc >= kCpmBios)) {
        DropWaiting();
        return false;
    }
    waiting_ = false;
    active_ = true;
    stopRequested_ = false;
    resumeCall_ = atBdos;
    return true;
}

RunResult Debugger::RunToStop(Machine& machine) {
    RunResult r;
    do r = Continue(machine, kRunChunk);
    while (r.Reason == StopReason::Running);
    return r;
}

std::string Debugger::Describe(const RunResult& r, const Machine& machine) {
    const std::string counts = fmt::format("{} instruction{}, {} T-states", r.Executed, r.Executed == 1 ? "" : "s",
                                           r.TStates);
    const unsigned pc = machine.State.PC;
    switch (r.Reason) {
        case StopReason::Breakpoint: return fmt::format("Stopped at breakpoint {:04X} after {}", pc, counts);
        case StopReason::Until: return fmt::format("Stopped at {:04X} after {}", pc, counts);
        case StopReason::Halt: return fmt::format("Stopped at HALT after {}", counts);
        case StopReason::Watch:
            return fmt::format("Stopped by watchpoint: {:04X} {} ({:02X} -> {:02X}) after {}", r.Watch.Address,
                               r.Watch.Write ? "written" : "read", r.Watch.OldValue, r.Watch.NewValue, counts);
        case StopReason::Budget: return fmt::format("Stopped: budget spent after {}", counts);
        case StopReason::Done: return fmt::format("Step done at {:04X}: {}", pc, counts);
        case StopReason::Stopped: return fmt::format("Stopped by the user after {}", counts);
        case StopReason::Ended:
            return fmt::format("Program ended ({}) after {}",
                               r.Cpm == CpmStop::SystemReset ? "BDOS function 0" : "warm boot", counts);
        case StopReason::Cpm:
            if (r.Cpm == CpmStop::NeedInput) return std::string(CpmEnvironment::kWaitingMessage);
            return fmt::format("Stopped: {} after {}", r.CpmMessage, counts);
        case StopReason::Running: break;
    }
    return fmt::format("Running: {}", counts);
}

}  // namespace tolvar
