#include "debugger/profiler.h"

#include "core/isa.h"

namespace tolvar {

Profiler::Profiler()
    : spots_(65536), reads_(65536), writes_(65536), routines_(65536), frames_(kMaxDepth) {}

void Profiler::Reset() {
    std::fill(spots_.begin(), spots_.end(), Spot{});
    std::fill(reads_.begin(), reads_.end(), 0);
    std::fill(writes_.begin(), writes_.end(), 0);
    std::fill(routines_.begin(), routines_.end(), RoutineFigures{});
    bottom_ = depth_ = 0;
    clock_ = 0;
    lastSp_ = 0x10000;
}

void Profiler::StackMoved(const run::Step& step) {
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
    const bool taken = !in.Conditional || step.tstates >= in.TStatesTaken;
    switch (in.FlowKind) {
        case isa::Flow::Call:
        case isa::Flow::Restart:
            if (taken) Call(step.next, step.sp);
            break;
        case isa::Flow::Return:
            if (taken) Return((step.sp - 2) & 0xFFFF);
            break;
        default: break;
    }
}

void Profiler::Call(std::uint16_t routine, unsigned sp) {
    // Frames whose return address lies at or below the new one were left.
    while (depth_ > 0 && Top().sp <= sp) --depth_;
    if (depth_ == kMaxDepth) {
        bottom_ = (bottom_ + 1) % kMaxDepth;
        --depth_;
    }
    ++depth_;
    Top() = Frame{routine, sp, clock_, 0};
}

void Profiler::Return(unsigned poppedFrom) {
    while (depth_ > 0 && Top().sp < poppedFrom) --depth_;
    if (depth_ == 0 || Top().sp != poppedFrom) return;  // matches no call
    const Frame done = Top();
    --depth_;
    const std::uint64_t inclusive = clock_ - done.start;
    RoutineFigures& r = routines_[done.routine];
    if (r.calls == 0 || inclusive < r.min) r.min = inclusive;
    if (inclusive > r.max) r.max = inclusive;
    ++r.calls;
    r.inclusive += inclusive;
    r.exclusive += inclusive - done.children;
    if (depth_ > 0) Top().children += inclusive;
}

void Profiler::Credit(std::uint16_t address, std::uint64_t tstates) {
    ++spots_[address].count;
    spots_[address].tstates += tstates;
    clock_ += tstates;
}

void Profiler::TakeBack(std::uint16_t address, std::uint64_t tstates) {
    Spot& spot = spots_[address];
    if (spot.count > 0) --spot.count;
    const std::uint64_t t = tstates < spot.tstates ? tstates : spot.tstates;
    spot.tstates -= t;
    clock_ -= t < clock_ ? t : clock_;
}

void Profiler::ReturnedTo(unsigned sp) {
    lastSp_ = sp;
    Return((sp - 2) & 0xFFFF);
}

}  // namespace tolvar
