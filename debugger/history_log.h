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

    // After each instruction: where its writes end in the write log (low 32
    // bits). Begin leaves room for the whole run, so this one store and the
    // bump are all an instruction costs.
    [[gnu::always_inline]] void Step(const run::Step& step) {
        (void)step;
        *next_++ = static_cast<std::uint32_t>(writeEnd_);
    }
    // Before each data write: the address and the byte there.
    [[gnu::always_inline]] void Write(unsigned address, unsigned old) {
        writes_[writeEnd_++ & writeMask_] = address << 8 | old;
    }

    // The same for the run loop's policies (debugger/run_loops.h), which
    // keep the log's pointer and count in their own locals for the run.
    struct Cursor {
        std::uint32_t* next;
        std::uint32_t* writes;
        std::uint64_t writeMask;
        std::uint64_t writeEnd;
    };
    Cursor Open() const { return {next_, writes_, writeMask_, writeEnd_}; }
    void Close(const Cursor& c) {
        next_ = c.next;
        writeEnd_ = c.writeEnd;
    }
    [[gnu::always_inline]] static void Step(Cursor& c) { *c.next++ = static_cast<std::uint32_t>(c.writeEnd); }
    [[gnu::always_inline]] static void Write(Cursor& c, unsigned address, unsigned old) {
        c.writes[c.writeEnd++ & c.writeMask] = address << 8 | old;
    }

protected:
    std::uint32_t* next_ = nullptr;    // the next instruction's slot in the history's ring
    std::uint32_t* writes_ = nullptr;  // a ring of a power-of-two size: address << 8 | old byte
    std::uint64_t writeMask_ = 0;
    std::uint64_t writeEnd_ = 0;       // writes logged since the start
};

}  // namespace tolvar
