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
// calls completed inside it its exclusive time. In a run the loop itself
// tells of every taken call and return (Call, Return). A step given from
// outside the loop (Step) is decoded with core/isa.h's flow kinds when it
// moved SP, as a taken call or return always does; a conditional call or
// return counts as taken when its T-states are its taken figure.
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
#include <memory>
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

    // --- Called by the run loop (debugger/run_loops.h) ----------------------
    // Per address, four arrays of 65,536 counters in one block, so that
    // the loop reaches all of them from one base pointer and an address
    // scaled by 8: instruction starts, their T-states, data reads, data
    // writes.
    static constexpr std::size_t kCounts = 0, kTStates = 0x10000, kReads = 0x20000, kWrites = 0x30000;
    std::uint64_t* Figures() { return figures_.get(); }
    // A taken call into `routine` that left its return address at `sp`, and
    // a taken return that popped from `poppedFrom`, with the machine's
    // T-state counter after them.
    void Call(std::uint16_t routine, unsigned sp, std::uint64_t t);
    void Return(unsigned poppedFrom, std::uint64_t t);

    // --- Outside the loop ---------------------------------------------------
    // One instruction observed outside the loop: counted, and decoded from
    // the attached machine's memory for a call or return when SP moved
    // (`t` is the T-state counter after it; 0: the running sum of steps).
    void Step(const run::Step& step, std::uint64_t t = 0);
    // A data read and a data write outside the loop.
    void Read(unsigned address) { ++figures_[kReads + (address & 0xFFFF)]; }
    void Write(unsigned address) { ++figures_[kWrites + (address & 0xFFFF)]; }
    // One instruction at `address` that ran outside the loop (the CP/M
    // calls the debugger serves).
    void Credit(std::uint16_t address, std::uint64_t tstates);
    // An instruction at `address` the run took back (count and T-states).
    void TakeBack(std::uint16_t address, std::uint64_t tstates);
    // A return made outside the loop: SP is `sp` after it, the T-state
    // counter `t`.
    void ReturnedTo(unsigned sp, std::uint64_t t);

    // --- Figures ------------------------------------------------------------
    Spot At(std::uint16_t address) const { return {figures_[kCounts + address], figures_[kTStates + address]}; }
    std::uint64_t Reads(std::uint16_t address) const { return figures_[kReads + address]; }
    std::uint64_t Writes(std::uint16_t address) const { return figures_[kWrites + address]; }
    const RoutineFigures& Routine(std::uint16_t address) const { return routines_[address]; }
    // T-states of every instruction observed since the last Reset (the
    // sum over all addresses).
    std::uint64_t TotalTStates() const;
    // Calls in progress on the shadow stack.
    std::size_t Depth() const { return depth_; }
    // The calls in progress, the newest first: the routine and where its
    // return address lies.
    struct ActiveCall {
        std::uint16_t routine = 0;
        std::uint16_t sp = 0;
    };
    std::vector<ActiveCall> ActiveCalls() const;

private:
    struct Frame {
        std::uint16_t routine = 0;
        unsigned sp = 0;              // where the return address lies
        std::uint64_t start = 0;      // the T-state counter after the call
        std::uint64_t children = 0;   // inclusive time of the calls completed inside
    };
    Frame& Top() { return frames_[(bottom_ + depth_ - 1) % kMaxDepth]; }

    std::unique_ptr<std::uint64_t[]> figures_;
    std::vector<RoutineFigures> routines_;
    std::vector<Frame> frames_;
    std::size_t bottom_ = 0, depth_ = 0;
    std::uint64_t clock_ = 0;    // Step's T-state counter when it is given none
    unsigned lastSp_ = 0x10000;  // Step's last SP (none: the first step is decoded)
    const Machine* machine_ = nullptr;
};

}  // namespace tolvar
