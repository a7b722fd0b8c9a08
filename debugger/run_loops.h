#pragma once
// The run loops of the debugger's runs: its policies for core/run_loop.h
// and the hook of a marked PC. Each policy's loop is compiled in a
// translation unit of its own (debugger/CMakeLists.txt makes one per entry
// of its list from run_loop_unit.cpp.in), so that no unit holds more than
// one copy of the loop; debugger.cpp only calls them.

#include <cstdint>

#include "core/run_loop.h"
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
template <bool kWatchOn, bool kMarksOn, bool kStepOutOn, bool kWideOn = false, bool kReadsOn = true>
struct Policy {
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

// A run with a profiler or history (Setup::observer is the debugger's
// RunObserver): marks and the watch map tested per instruction, and every
// instruction, data read and data write told to the observers.
template <bool kStepOut>
struct Observed : Policy<true, true, kStepOut> {
    static constexpr bool kObserveSteps = true, kObserveReads = true, kObserveWrites = true;
    static void OnStep(void* observer, const run::Step& step) {
        const RunObserver& o = *static_cast<const RunObserver*>(observer);
        if (o.profiler != nullptr) o.profiler->Step(step);
        if (o.history != nullptr) o.history->Step(step);
    }
    static void OnRead(void* observer, unsigned address) {
        const RunObserver& o = *static_cast<const RunObserver*>(observer);
        if (o.profiler != nullptr) o.profiler->Read(address);
    }
    static void OnWrite(void* observer, unsigned address, unsigned old) {
        const RunObserver& o = *static_cast<const RunObserver*>(observer);
        if (o.profiler != nullptr) o.profiler->Write(address);
        if (o.history != nullptr) o.history->Write(address, old);
    }
};

// A run with a profiler alone and nothing else to check (no breakpoint,
// watchpoint or target): no marks or watch map, and the profiler
// (Setup::observer) called directly.
struct Profiled : Policy<false, false, false> {
    static constexpr bool kObserveSteps = true, kObserveReads = true, kObserveWrites = true;
    [[gnu::always_inline]] static void OnStep(void* observer, const run::Step& step) {
        static_cast<Profiler*>(observer)->Step(step);
    }
    [[gnu::always_inline]] static void OnRead(void* observer, unsigned address) {
        static_cast<Profiler*>(observer)->Read(address);
    }
    [[gnu::always_inline]] static void OnWrite(void* observer, unsigned address, unsigned) {
        static_cast<Profiler*>(observer)->Write(address);
    }
};

}  // namespace debug_run
}  // namespace tolvar
