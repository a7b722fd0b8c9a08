#pragma once
// The run loops of the debugger's runs: its policies for core/run_loop.h
// and the hook of a marked PC. Each policy's loop is compiled in a
// translation unit of its own (debugger/CMakeLists.txt makes one per entry
// of its list from run_loop_unit.cpp.in), so that no unit holds more than
// one copy of the loop; debugger.cpp only calls them.

#include <cstdint>

#include "core/run_loop.h"
#include "debugger/call_stack.h"
#include "debugger/debugger.h"
#include "debugger/history_log.h"
#include "debugger/profiler.h"
#include "debugger/run_observer.h"
#include "debugger/wide_map.h"

namespace tolvar {

struct Debugger::MarkHook {
    Debugger& debugger;
    StopReason& reason;

    bool operator()(const Machine& machine) const { return debugger.StopsAt(machine, reason); }

    // Only a breakpoint alone (no run target there) with a condition can
    // be passed here; its condition reads the loop's registers.
    template <class Read, class Mem>
    [[gnu::always_inline]] bool GoesOn(std::uint8_t mark, std::uint16_t pc, const Read& read, const Mem& mem) const {
        if ((mark & kMarkKinds) != kMarkBreakpoint) return false;
        // The always-true condition holds too: that breakpoint stops.
        return !debugger.slots_[debugger.slotOf_[pc]].EvaluateWith(read, mem);
    }
};

namespace debug_run {

// What a debugger run checks, as the run loop's policy. The watch map lies
// after the marks (Debugger::marks_); a wide run keeps memory, marks and
// watch bits in the words of debugger/wide_map.h.
// A narrow run with marks tells its taken calls and returns to the call
// stack in Setup::observer, when there is one (Debugger::Loop keeps a run
// narrow while a call stack is set, so the wide loops and the plain chunk
// stay as they are).
struct FollowCalls {
    static constexpr bool kObserveCalls = true;
    static void OnCall(void* calls, unsigned target, unsigned sp, std::uint64_t) {
        if (calls != nullptr) static_cast<CallStack*>(calls)->Call(static_cast<std::uint16_t>(target), sp);
    }
    static void OnReturn(void* calls, unsigned sp, std::uint64_t) {
        if (calls != nullptr) static_cast<CallStack*>(calls)->Returned(sp);
    }
};
template <bool kFollow>
struct FollowCallsIf {};
template <>
struct FollowCallsIf<true> : FollowCalls {};
template <bool kWatchOn, bool kMarksOn, bool kStepOutOn, bool kWideOn = false, bool kReadsOn = true>
struct Policy : FollowCallsIf<kMarksOn && !kWideOn> {
    static constexpr bool kMarks = kMarksOn, kWatch = kWatchOn, kStepOut = kStepOutOn, kLastTStates = true,
                          kBlockBudget = true, kWatchBesideMarks = true, kWide = kWideOn, kWatchReads = kReadsOn;
    static void FillWide(std::uint16_t* words, const std::uint8_t* mem, const std::uint8_t* marks,
                         const std::uint8_t* watch) {
        wide::FillWide(words, mem, marks, watch);
    }
    static void WideToMemory(std::uint8_t* mem, const std::uint16_t* words) { wide::WideToMemory(mem, words); }
    [[gnu::always_inline]] static bool PairClear(const std::uint8_t* words, unsigned at, std::uint8_t bit) {
        return wide::PairClear(words, at, bit);
    }
};

// The first instructions of a chunk: marks tested per instruction.
template <bool kWatch, bool kStepOut>
using Marked = Policy<kWatch, true, kStepOut>;
// The rest of a long chunk; a watch of writes alone leaves reads untested.
template <bool kWatch, bool kReads = true>
using Wide = Policy<kWatch, true, false, true, kReads>;
// A run with nothing to check: the plain loop with the block budget only,
struct PlainChunk : run::Plain {
    static constexpr bool kBlockBudget = true;
};
// and its last instruction alone, so that its T-states are known.
using LastOfChunk = Policy<false, false, false>;

// A profiled instruction: its start and T-states.
[[gnu::always_inline]] inline void Count(std::uint64_t* figures, const run::Step& step) {
    ++figures[Profiler::kCounts + step.pc];
    figures[Profiler::kTStates + step.pc] += step.tstates;
}

// A run with a profiler or history (Setup::observer is the debugger's
// RunObserver): marks and the watch map tested per instruction, and every
// instruction, data read and data write, call and return told to the
// observers there are.
template <bool kStepOut>
struct Observed : Policy<true, true, kStepOut> {
    static constexpr bool kObserveSteps = true, kObserveReads = true, kObserveWrites = true,
                          kObserveCalls = true;
    struct Context {
        std::uint64_t* figures;
        Profiler* profiler;
        HistoryLog* history;
        HistoryLog::Cursor log;
        CallStack* calls;
    };
    static Context Open(void* observer) {
        const RunObserver& o = *static_cast<const RunObserver*>(observer);
        Context c{nullptr, o.profiler, o.history, {}, o.calls};
        if (o.profiler != nullptr) c.figures = o.profiler->Figures();
        if (o.history != nullptr) c.log = o.history->Open();
        return c;
    }
    static void Close(Context& c, void*) {
        if (c.history != nullptr) c.history->Close(c.log);
    }
    [[gnu::always_inline]] static void OnStep(Context& c, const run::Step& step) {
        if (c.figures != nullptr) Count(c.figures, step);
        if (c.history != nullptr) HistoryLog::Step(c.log);
    }
    [[gnu::always_inline]] static void OnRead(Context& c, unsigned address) {
        if (c.figures != nullptr) ++c.figures[Profiler::kReads + address];
    }
    [[gnu::always_inline]] static void OnWrite(Context& c, unsigned address, unsigned old) {
        if (c.figures != nullptr) ++c.figures[Profiler::kWrites + address];
        if (c.history != nullptr) HistoryLog::Write(c.log, address, old);
    }
    static void OnCall(Context& c, unsigned target, unsigned sp, std::uint64_t t) {
        if (c.profiler != nullptr) c.profiler->Call(static_cast<std::uint16_t>(target), sp, t);
        FollowCalls::OnCall(c.calls, target, sp, t);
    }
    static void OnReturn(Context& c, unsigned sp, std::uint64_t t) {
        if (c.profiler != nullptr) c.profiler->Return((sp - 2) & 0xFFFF, t);
        FollowCalls::OnReturn(c.calls, sp, t);
    }
};
// A run with a profiler alone and nothing else to check (no breakpoint,
// watchpoint or target): no marks or watch map, and the profiler
// (Setup::observer) called directly.
struct Profiled : Policy<false, false, false> {
    static constexpr bool kObserveSteps = true, kObserveReads = true, kObserveWrites = true,
                          kObserveCalls = true;
    struct Context {
        std::uint64_t* figures;
        Profiler* profiler;
        CallStack* calls;
    };
    static Context Open(void* observer) {
        const RunObserver& o = *static_cast<const RunObserver*>(observer);
        return {o.profiler->Figures(), o.profiler, o.calls};
    }
    static void Close(Context&, void*) {}
    [[gnu::always_inline]] static void OnStep(Context& c, const run::Step& step) { Count(c.figures, step); }
    [[gnu::always_inline]] static void OnRead(Context& c, unsigned address) { ++c.figures[Profiler::kReads + address]; }
    [[gnu::always_inline]] static void OnWrite(Context& c, unsigned address, unsigned) {
        ++c.figures[Profiler::kWrites + address];
    }
    static void OnCall(Context& c, unsigned target, unsigned sp, std::uint64_t t) {
        c.profiler->Call(static_cast<std::uint16_t>(target), sp, t);
        FollowCalls::OnCall(c.calls, target, sp, t);
    }
    static void OnReturn(Context& c, unsigned sp, std::uint64_t t) {
        c.profiler->Return((sp - 2) & 0xFFFF, t);
        FollowCalls::OnReturn(c.calls, sp, t);
    }
};
// A run with the history alone and nothing else to check: no marks or
// watch map, the history's log (Setup::observer) kept in the loop's locals.
struct Recorded : Policy<false, false, false> {
    static constexpr bool kObserveSteps = true, kObserveWrites = true;
    struct Context {
        HistoryLog::Cursor log;
        HistoryLog* history;
        CallStack* calls;
    };
    static Context Open(void* observer) {
        const RunObserver& o = *static_cast<const RunObserver*>(observer);
        return {o.history->Open(), o.history, o.calls};
    }
    static void Close(Context& c, void*) { c.history->Close(c.log); }
    [[gnu::always_inline]] static void OnStep(Context& c, const run::Step&) { HistoryLog::Step(c.log); }
    [[gnu::always_inline]] static void OnWrite(Context& c, unsigned address, unsigned old) {
        HistoryLog::Write(c.log, address, old);
    }
    static void OnCall(Context& c, unsigned target, unsigned sp, std::uint64_t t) {
        FollowCalls::OnCall(c.calls, target, sp, t);
    }
    static void OnReturn(Context& c, unsigned sp, std::uint64_t t) { FollowCalls::OnReturn(c.calls, sp, t); }
};
}  // namespace debug_run
}  // namespace tolvar
