#pragma once
// The profiler: what a debugger run executed, read and wrote, per address,
// and the calls of every routine. Its Step, Read and Write are called from
// the observed run loop for every instruction and data access, so they are
// inline and allocate nothing; every figure lives in arrays of 65,536
// entries made when the profiler is, so a profile of any length takes the
// same memory.
//
//   Profiler profiler;
//   profiler.Attach(&machine);              // the memory calls are decoded from
//   debugger.SetObserver({.profiler = &profiler});
//   ... runs ...
//   profiler.At(0x0100).count, profiler.Routine(0x0200).calls
//
// Per address: the times an instruction started there and the T-states
// those instructions took (a repeating block instruction is one start with
// all its iterations' T-states; a HALT one start each time it runs), and
// the data reads and writes of the byte (opcode and operand fetches are not
// reads). The T-states of all addresses add up to the T-states of the runs
// observed.
//
// Routines. A taken CALL, CALL cc or RST enters the routine at its target
// and pushes a frame on a shadow call stack: the routine, the SP after the
// call (where its return address lies) and the T-state clock after the
// call. A taken RET, RET cc, RETI or RETN that pops the return address of
// the top frame (its SP before the return equals the frame's SP) completes
// that call: the routine's calls go up by one, and the T-states from its
// first instruction up to and including the return are its inclusive time
// for that call (minimum and maximum kept), less the inclusive time of the
// calls completed inside it its exclusive time. The decoding is core/isa.h's
// flow kinds, and a conditional call or return counts as taken when its
// T-states are its taken figure. Only instructions that move SP are
// decoded: a taken call or return always does.
//
// What matches no call: the frames are kept in SP order (the newest at the
// lowest address), and a frame whose return address slot the stack has
// left behind is dropped, counted in no figure of its routine:
//   - a return that pops from above the top frames (a routine that popped
//     its own return address and returned to its caller's caller, a jump
//     out of a routine) drops the frames below the slot it popped; if the
//     next frame's slot is the one popped, that call completes, else the
//     return matches no call and changes nothing else;
//   - a call that pushes at or above a frame's slot (the stack was reset,
//     as a main loop does with LD SP) drops that frame and those below it.
// A dropped call's time stays in its caller's inclusive and exclusive
// time, as any other instruction's does; the other figures never change.
// The shadow stack holds kMaxDepth frames; a deeper call drops the oldest.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/machine.h"
#include "core/run_loop.h"

namespace tolvar {

class Profiler {
public:
    // Instruction starts and their T-states at one address.
    struct Spot {
        std::uint64_t count = 0;
        std::uint64_t tstates = 0;
    };
    // The completed calls of one routine.
    struct RoutineFigures {
        std::uint64_t calls = 0;
        std::uint64_t inclusive = 0, exclusive = 0;
        std::uint64_t min = 0, max = 0;  // inclusive T-states of one call
    };
    static constexpr std::size_t kMaxDepth = 4096;

    Profiler();

    // The machine whose memory the calls and returns are decoded from (and
    // whose Chip mode says how prefixes run). Without one, only the
    // per-address figures are kept.
    void Attach(const Machine* machine) { machine_ = machine; }
    const Machine* Attached() const { return machine_; }

    // Every figure back to zero, the shadow stack emptied.
    void Reset();

    // --- Called by the run loop --------------------------------------------
    void Step(const run::Step& step) {
        Spot& spot = spots_[step.pc];
        ++spot.count;
        spot.tstates += step.tstates;
        clock_ += step.tstates;
        if (step.sp != lastSp_) [[unlikely]]
            StackMoved(step);
    }
    void Read(unsigned address) { ++reads_[address]; }
    void Write(unsigned address) { ++writes_[address]; }

    // --- Outside the loop (the CP/M calls the debugger serves) ---------------
    // One instruction at `address` that ran outside the loop.
    void Credit(std::uint16_t address, std::uint64_t tstates);
    // An instruction at `address` the run took back (count and T-states).
    void TakeBack(std::uint16_t address, std::uint64_t tstates);
    // A return made outside the loop: SP is `sp` after it.
    void ReturnedTo(unsigned sp);

    // --- Figures ------------------------------------------------------------
    const Spot& At(std::uint16_t address) const { return spots_[address]; }
    std::uint64_t Reads(std::uint16_t address) const { return reads_[address]; }
    std::uint64_t Writes(std::uint16_t address) const { return writes_[address]; }
    const RoutineFigures& Routine(std::uint16_t address) const { return routines_[address]; }
    // T-states of every instruction observed since the last Reset.
    std::uint64_t TotalTStates() const { return clock_; }
    // Calls in progress on the shadow stack.
    std::size_t Depth() const { return depth_; }

private:
    struct Frame {
        std::uint16_t routine = 0;
        unsigned sp = 0;              // where the return address lies
        std::uint64_t start = 0;      // the clock after the call
        std::uint64_t children = 0;   // inclusive time of the calls completed inside
    };
    void StackMoved(const run::Step& step);
    void Call(std::uint16_t routine, unsigned sp);
    void Return(unsigned poppedFrom);
    Frame& Top() { return frames_[(bottom_ + depth_ - 1) % kMaxDepth]; }

    std::vector<Spot> spots_;
    std::vector<std::uint64_t> reads_, writes_;
    std::vector<RoutineFigures> routines_;
    std::vector<Frame> frames_;
    std::size_t bottom_ = 0, depth_ = 0;
    std::uint64_t clock_ = 0;
    unsigned lastSp_ = 0x10000;  // no SP: the first step is decoded
    const Machine* machine_ = nullptr;
};

}  // namespace tolvar
