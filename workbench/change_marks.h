#pragma once
// What the last step or run changed: the registers and memory bytes that
// the register panel, the Debug window's boxes and the hex view draw in the
// highlight colour.
//
// Begin takes a snapshot of the registers and of all 64 KiB of memory
// before a step or run; End compares once, after it. A run's inner loop
// never sees any of this: a Multi-Step of 9998 instructions costs one copy
// and one comparison, like a Single Step.
//
// A mark shows a value that the last step or run changed and that still
// holds what it left there: typing over a marked byte or into the PC box
// takes that one mark away and leaves the others. While a step or run is
// under way (between Begin and End) nothing is marked, so the panel's
// redraws between a run's chunks show no stale marks.

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/machine.h"
#include "core/registers.h"

namespace tolvar {

// A register or flag that can carry a mark (the first
// kSingleRegisterCount of core/registers.h; its getter gives the value
// compared: F composed from the six flags, as the panel shows it).
using RegisterField = Register;

// A run of characters in the hex view's text to draw in the highlight
// colour: line 1-16, column, length.
struct HexSpan {
    int line = 0;
    int column = 0;
    int length = 0;
    friend bool operator==(const HexSpan&, const HexSpan&) = default;
};

class ChangeMarks {
public:
    // Before a step, run or register edit: snapshot of registers and memory.
    // A Begin while one is under way keeps the first snapshot (a console
    // key that finishes a CP/M call and resumes the run it belongs to).
    void Begin(const Machine& machine);
    // After it: what differs from the snapshot becomes the marks. Does
    // nothing unless Begin came first.
    void End(const Machine& machine);
    // Drops a Begin without an End (a console key that ran nothing): the
    // marks of the step before stay.
    void Cancel() { pending_ = false; }
    // No marks (a load or an assembly replaced what the step left).
    void Clear();

    bool Pending() const { return pending_; }
    // Registers and flags as they were before the last step or run.
    const MachineState& Before() const { return before_; }

    bool RegisterMarked(const MachineState& now, RegisterField field) const;
    bool ByteMarked(const Memory& now, std::uint16_t address) const;
    // Bytes the last step or run changed, whether they still hold it or not.
    std::size_t ChangedByteCount() const { return changedCount_; }

    // The hex view's spans for the marked bytes among the 256 shown from
    // `start`: their digits, and their characters in the right-hand column.
    // Neighbours in one half of a row share a span (with the spaces between
    // their digits). `out` is cleared first.
    void HexSpans(const Memory& now, std::uint16_t start, std::vector<HexSpan>& out) const;

private:
    bool pending_ = false;
    bool any_ = false;  // End has run since the last Clear
    MachineState snapshotState_{};  // registers at Begin
    MachineState before_{};         // and at the Begin of the last End
    MachineState after_{};
    std::unique_ptr<Memory> snapshot_;  // memory at Begin
    std::unique_ptr<Memory> afterMemory_;  // memory at End
    std::bitset<65536> changed_;
    std::size_t changedCount_ = 0;
};

}  // namespace tolvar
