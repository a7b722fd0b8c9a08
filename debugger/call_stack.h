#pragma once
// The calls in progress, followed during the debugger's runs: the run loop
// tells of every taken CALL, CALL cc and RST and of every taken return
// (core/run_loop.h, kObserveCalls), so the frames need no guessing from
// the stack's contents. The debug adapter's stack trace reads them.
//
//   CallStack calls;
//   debugger.SetObserver({.calls = &calls});
//   ... runs ...
//   for (const CallStack::Frame& f : calls.Live(machine)) ...   // newest first
//
// The frames are matched by SP, with the profiler's rule
// (debugger/profiler.h): a return that pops the top frame's return-address
// slot completes that call; a return from above it, or a call that pushes
// at or above a frame's slot (the stack was reset), drops the frames the
// stack has left behind. At most kMaxDepth frames are kept; a deeper call
// drops the oldest.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/machine.h"

namespace tolvar {

class CallStack {
public:
    struct Frame {
        std::uint16_t routine = 0;  // the call's target
        std::uint16_t sp = 0;       // where its return address lies
    };
    static constexpr std::size_t kMaxDepth = 4096;

    void Call(std::uint16_t routine, unsigned sp) {
        while (!frames_.empty() && frames_.back().sp <= sp) frames_.pop_back();
        if (frames_.size() == kMaxDepth) frames_.erase(frames_.begin());
        frames_.push_back({routine, static_cast<std::uint16_t>(sp)});
    }
    // A taken return; SP is `sp` after it.
    void Returned(unsigned sp) {
        const unsigned poppedFrom = (sp - 2) & 0xFFFF;
        while (!frames_.empty() && frames_.back().sp < poppedFrom) frames_.pop_back();
        if (!frames_.empty() && frames_.back().sp == poppedFrom) frames_.pop_back();
    }
    void Clear() { frames_.clear(); }
    std::size_t Depth() const { return frames_.size(); }

    // The frames still live on the machine's stack (their slot at or above
    // SP, as after going back in history or an edit of SP), newest first.
    std::vector<Frame> Live(const Machine& machine) const {
        std::vector<Frame> live;
        for (std::size_t k = frames_.size(); k-- > 0;)
            if (frames_[k].sp >= machine.State.SP) live.push_back(frames_[k]);
        return live;
    }

private:
    std::vector<Frame> frames_;  // oldest first
};

}  // namespace tolvar
