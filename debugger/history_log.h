#pragma once
// The recording half of the history (debugger/history.h): what the
// observed run loop calls for every instruction and data write, inline and
// allocation-free. Kept apart so that the loop units (debugger/run_loops.h)
// see only this much.

#include <cstdint>

#include "core/machine.h"
#include "core/run_loop.h"

namespace tolvar {

class HistoryLog {
public:
    virtual ~HistoryLog() = default;

    // Before a recorded run: returns how many instructions it may record
    // (1 or more). After it, with the machine written back: End.
    virtual std::uint64_t Begin(const Machine& machine) = 0;
    virtual void End(const Machine& machine) = 0;

    // After each instruction.
    [[gnu::always_inline]] void Step(const run::Step& step) {
        Record& r = records_[end_++ & recordMask_];
        r.pc = step.pc;
        r.sp = static_cast<std::uint16_t>(step.sp);
        r.writeEnd = static_cast<std::uint32_t>(writeEnd_);
    }
    // Before each data write: the address and the byte there.
    [[gnu::always_inline]] void Write(unsigned address, unsigned old) {
        writes_[writeEnd_++ & writeMask_] = address << 8 | old;
    }

protected:
    struct Record {
        std::uint16_t pc = 0;
        std::uint16_t sp = 0;        // after the instruction
        std::uint32_t writeEnd = 0;  // the write log's end after it (low 32 bits)
    };
    // Rings of a power-of-two size, owned by the history.
    Record* records_ = nullptr;
    std::uint64_t recordMask_ = 0;
    std::uint32_t* writes_ = nullptr;  // address << 8 | old byte
    std::uint64_t writeMask_ = 0;
    std::uint64_t end_ = 0;       // instructions recorded since the start
    std::uint64_t writeEnd_ = 0;  // writes logged since the start
};

}  // namespace tolvar
