/*
 * Keeps per-address counters and a shadow stack of calls in progress. Step counts one instruction
 * and, when SP moved, decodes it and passes taken calls and returns to Call and Return. Call
 * pushes a frame, Return completes the matching one and adds its time to the routine's figures and
 * to the caller's frame. The frames form a ring that starts at bottom_, so all access to them goes
 * through that offset.
 */
#include "debugger/profiler.h"

#include <algorithm>

#include "core/isa.h"

namespace tolvar {

Profiler::Profiler() : figures_(std::make_unique<std::uint64_t[]>(4 * 65536)), routines_(65536), frames_(kMaxDepth) {}

void Profiler::Reset() {
    std::fill(figures_.get(), figures_.get() + 4 * 65536, 0);
    std::fill(routines_.begin(), routines_.end(), RoutineFigures{});
    bottom_ = depth_ = 0;
    clock_ = 0;
    // No 16-bit SP equals this, so the next step is decoded even if SP has not moved.
    lastSp_ = 0x10000;
}

std::uint64_t Profiler::TotalTStates() const {
    std::uint64_t total = 0;
    for (std::size_t a = 0; a < 65536; ++a) total += figures_[kTStates + a];
    return total;
}

void Profiler::Step(const run::Step& step, std::uint64_t t) {
    ++figures_[kCounts + step.pc];
    figures_[kTStates + step.pc] += step.tstates;
    clock_ += step.tstates;
    if (t == 0) t = clock_;
    if (step.sp == lastSp_) return;
    lastSp_ = step.sp;
    if (machine_ == nullptr) return;
    const Memory& mem = machine_->Mem;
    isa::Decoded d = isa::Decode(mem, step.pc);
    // In chip mode a DD or FD before an opcode of no index form runs as a
    // prefix of that opcode (a CALL or RET among them), in one step.
    if (machine_->State.Chip && (d.Kind == isa::Group::DD || d.Kind == isa::Group::FD) &&
        d.In->Kind == isa::Effect::Skipped && d.Opcode != 0xCB && d.Opcode != 0xDD && d.Opcode != 0xFD &&
        d.Opcode != 0xED)
        d.In = &isa::Describe(isa::Group::Unprefixed, d.Opcode);
    const isa::Instruction& in = *d.In;
    // The step carries no taken flag, so a conditional instruction's T-states tell.
    const bool taken = !in.Conditional || step.tstates >= in.TStatesTaken;
    switch (in.FlowKind) {
        case isa::Flow::Call:
        case isa::Flow::Restart:
            if (taken) Call(step.next, step.sp, t);
            break;
        case isa::Flow::Return:
            // SP has already moved past the popped address, so its slot is two below; the mask
            // turns SP 0000 into FFFE.
            if (taken) Return((step.sp - 2) & 0xFFFF, t);
            break;
        default: break;
    }
}

void Profiler::Call(std::uint16_t routine, unsigned sp, std::uint64_t t) {
    // Frames whose return address lies at or below the new one were left.
    while (depth_ > 0 && Top().sp <= sp) --depth_;
    // When the ring is full, moving bottom_ on frees the oldest slot: with bottom_ 0 and depth
    // 4096, the new frame overwrites index 0.
    if (depth_ == kMaxDepth) {
        bottom_ = (bottom_ + 1) % kMaxDepth;
        --depth_;
    }
    ++depth_;
    Top() = Frame{routine, sp, t, 0};
}

void Profiler::Return(unsigned poppedFrom, std::uint64_t t) {
    while (depth_ > 0 && Top().sp < poppedFrom) --depth_;
    if (depth_ == 0 || Top().sp != poppedFrom) return;  // matches no call
    const Frame done = Top();
    --depth_;
    // Unsigned, so a clock behind the frame's start gives 0 instead of wrapping.
    const std::uint64_t inclusive = t >= done.start ? t - done.start : 0;
    RoutineFigures& r = routines_[done.routine];
    // min starts at 0, so the first call has to set it.
    if (r.calls == 0 || inclusive < r.min) r.min = inclusive;
    if (inclusive > r.max) r.max = inclusive;
    ++r.calls;
    r.inclusive += inclusive;
    // An inclusive time of 100 with 30 spent in completed inner calls adds 70.
    r.exclusive += inclusive >= done.children ? inclusive - done.children : 0;
    if (depth_ > 0) Top().children += inclusive;
}

void Profiler::Credit(std::uint16_t address, std::uint64_t tstates) {
    ++figures_[kCounts + address];
    figures_[kTStates + address] += tstates;
    clock_ += tstates;
}

// Subtracts no more than was recorded, so no counter wraps below zero; the shadow stack stays as
// it is.
void Profiler::TakeBack(std::uint16_t address, std::uint64_t tstates) {
    std::uint64_t& count = figures_[kCounts + address];
    std::uint64_t& spent = figures_[kTStates + address];
    if (count > 0) --count;
    const std::uint64_t t = tstates < spent ? tstates : spent;
    spent -= t;
    clock_ -= t < clock_ ? t : clock_;
}

void Profiler::ReturnedTo(unsigned sp, std::uint64_t t) {
    // Stored so that the next Step doesn't take this SP change for its own.
    lastSp_ = sp;
    Return((sp - 2) & 0xFFFF, t);
}

std::vector<Profiler::ActiveCall> Profiler::ActiveCalls() const {
    std::vector<ActiveCall> calls;
    calls.reserve(depth_);
    // Tests before decrementing, so an empty stack ends at once and the unsigned index never
    // wraps.
    for (std::size_t k = depth_; k-- > 0;) {
        const Frame& f = frames_[(bottom_ + k) % kMaxDepth];
        calls.push_back({f.routine, static_cast<std::uint16_t>(f.sp)});
    }
    return calls;
}

}  // namespace tolvar
