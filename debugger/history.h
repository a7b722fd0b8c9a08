#pragma once
// The history: what the recorded runs and steps did, kept so that it can be
// undone exactly. Tolvar's machine is flat, deterministic and has no
// devices, so the state at any recorded point can be rebuilt from a full
// register checkpoint and the memory bytes written since, re-executing the
// instructions in between:
//
//   - every instruction leaves where its writes end in the write log (4
//     bytes); its PC and SP, which Reverse Run and Step Back Over need, come
//     from re-executing its interval;
//   - every data write leaves the address and the byte before it (4 bytes);
//     a repeating block instruction leaves many;
//   - a checkpoint (the whole MachineState) starts every interval of at most
//     Interval() instructions; recording goes in runs of at most that many;
//   - a change made outside a recorded run (a register or memory edit, a
//     load, a CP/M call served between runs, console input included) is a
//     checkpoint of its own with the bytes it changed, old and new, so that
//     going forward applies it again instead of asking for it again.
//
// Going to a point undoes the writes back to the checkpoint at or before it
// and re-executes forward from there, so every state visited, going back
// or forward, is the state the recorded run had. The records and the write
// log are rings: the oldest interval goes when a new run needs the room.
//
//   History h;                  // 1,000,000 instructions by default
//   dbg.SetObserver({.history = &h});   // debugger runs are recorded
//   h.RunRecorded(machine, 10);         // steps recorded
//   h.StepBack(machine);                // one instruction back
//
// Step and Write (debugger/history_log.h) are called from the run loop for
// every instruction and data write, so they are inline and allocate nothing.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/cpm.h"
#include "core/machine.h"
#include "core/multi_step.h"
#include "core/run_loop.h"
#include "debugger/history_log.h"

namespace tolvar {

class Debugger;

class History final : public HistoryLog {
public:
    static constexpr std::uint64_t kDefaultLength = 1'000'000;

    explicit History(std::uint64_t length = kDefaultLength);

    // The instructions the ring keeps at least; setting it forgets the
    // history. The rings are allocated by the first recorded run.
    void SetLength(std::uint64_t length);
    std::uint64_t Length() const { return length_; }
    // Instructions between checkpoints (at most).
    std::uint64_t Interval() const { return interval_; }
    // Bytes held by the rings and checkpoints.
    std::uint64_t Bytes() const;

    // --- Recording ---------------------------------------------------------
    // Before a recorded run: takes in any change made to the machine since
    // the history last left it (back in history, the history after this
    // point goes first), takes a checkpoint when one is due, and makes
    // room. Returns how many instructions the run may record (1 or more).
    // Back in history with nothing changed, the run goes forward through
    // it instead: it re-executes the recorded instructions (writing the
    // same records again) up to the next checkpoint or the newest state.
    std::uint64_t Begin(const Machine& machine) override;
    // After it, with the machine written back.
    void End(const Machine& machine) override;
    // A run going forward through the history that stopped where the
    // history holds a change made between runs (an edit, a load, a CP/M
    // call served) has it applied here, as going forward does; the
    // debugger calls this before each chunk. Nothing when none waits.
    void ApplyPending(Machine& machine);
    // For a run loop stopped at a CP/M call (core/cpm.h) while going
    // forward through the history: when the history holds what the call
    // did, applies it, so that the call is not made again. Served: its
    // result (the console input it read included), and the run goes on
    // as after the call. Retried: it waited for input there and was made
    // again later: the machine is back at 0005 (or the CONIN vector), the
    // JP taken back as after a wait, and the run goes on to the retry. No:
    // the history holds none, or the call stopped the program there, or
    // its wait is the newest state: the caller makes the call (the same
    // outcome keeps the history).
    enum class Replayed : std::uint8_t { No, Served, Retried };
    Replayed ReplayCall(Machine& machine);
    // Runs at most `limit` instructions recorded, stopping after a HALT,
    // as RunInstructions does (Single Step and Multi-Step with history on).
    MultiStepResult RunRecorded(Machine& machine, std::uint64_t limit);
    // The same, going forward through the history first when the machine
    // is back in it (re-executed, with the recorded console input), then
    // recording: Single Step and Multi-Step with history on.
    MultiStepResult Run(Machine& machine, std::uint64_t limit);
    // CpmEnvironment::Run recorded: the same instructions, counts and stops,
    // every instruction recorded (a BDOS call as the JP and the HALT that
    // lead to it, its effect as a change after them, as in the debugger's
    // runs), going forward through the history first when the machine is
    // back in it, with the calls' recorded results. Single Step and
    // Multi-Step with the CP/M environment and history on.
    CpmRunResult RunCpm(Machine& machine, CpmEnvironment& environment, std::uint64_t limit);

    // Forgets everything (the next run starts a new history).
    void Clear();
    // Takes in a change made by the user now: back in history, the history
    // after this point is discarded. Cheap when nothing changed.
    void Sync(const Machine& machine);

    // --- Where the machine is ----------------------------------------------
    // Instructions recorded and kept.
    std::uint64_t Size() const { return end_ - first_; }
    // How many instructions the machine is behind the newest recorded state.
    std::uint64_t Back() const { return end_ - cur_; }
    // How many instructions it can still go back.
    std::uint64_t Behind() const { return cur_ - first_; }

    // --- Moving ------------------------------------------------------------
    // Up to `n` instructions back; how many it went.
    std::uint64_t StepBack(Machine& machine, std::uint64_t n = 1);
    // Back over the last instruction; when it was a return, back to the
    // call (or whatever left SP as high as it is now) that led there.
    std::uint64_t StepBackOver(Machine& machine);
    // Up to `n` instructions forward again, re-executed; how many it went.
    std::uint64_t Forward(Machine& machine, std::uint64_t n = 1);
    // Back to the newest recorded state.
    std::uint64_t ToPresent(Machine& machine) { return Forward(machine, Back()); }

    enum class Stop : std::uint8_t { Breakpoint, Watch, Start };
    struct ReverseResult {
        Stop Reason = Stop::Start;
        std::uint64_t Steps = 0;     // instructions gone back
        std::uint16_t Address = 0;   // Watch: the byte touched
        bool Write = false;          // Watch: written (else read)
    };
    // Backwards until an instruction at an enabled breakpoint whose
    // condition holds there, an instruction that wrote or read a byte an
    // enabled watchpoint watches that way (stopping before it), or the
    // start of the history.
    //
    // Hits count going backwards as they do going forward: every
    // instruction at such a breakpoint that the reverse run comes back to
    // counts one hit on it (Debugger::CountHit), as a forward run counts
    // one where it stops. `goOn`, when given, is asked at each such
    // breakpoint with the machine there (after the hit is counted): true
    // passes it by, as a forward run whose hit condition (DAP's
    // hitCondition) does not hold yet goes on.
    ReverseResult ReverseRun(Machine& machine, Debugger& debugger,
                             const std::function<bool(const Machine&)>& goOn = nullptr);
    // Back to just before the last instruction that wrote `address`; false
    // (nothing moves) when none in the history did.
    bool WhoWrote(Machine& machine, std::uint16_t address);

    // --- The run loop's policy's calls (history.cpp's own loop) -----------
    void LoopStep(const run::Step& step);
    void LoopRead(unsigned address);
    void LoopWrite(unsigned address, unsigned old);

private:
    struct Checkpoint {
        std::uint64_t index = 0;       // the instruction it is the state before
        std::uint64_t writeStart = 0;  // the write log's end at that point
        MachineState state;
        // A change made outside a run: address << 16 | old << 8 | new.
        std::vector<std::uint32_t> edit;
        bool isEdit = false;
    };
    enum class Mode : std::uint8_t { Replay, Record, Scan };

    void Allocate();
    std::uint64_t WriteStart(std::uint64_t index) const;
    std::uint32_t WriteEndAt(std::uint64_t index) const { return records_[index & recordMask_]; }
    // Re-executes the interval [checkpoint ci, segEnd) from its checkpoint,
    // telling `each(index, step)` of every instruction, then goes back to
    // the checkpoint (cur_ is its index after).
    void ScanInterval(Machine& machine, std::size_t ci, std::uint64_t segEnd,
                      std::function<void(std::uint64_t, const run::Step&)> each);
    // The last checkpoint at or before `index`.
    std::size_t CheckpointAt(std::uint64_t index) const;
    // The machine to the state before instruction `index` (first_..end_).
    void GoTo(Machine& machine, std::uint64_t index);
    // Re-executes `n` instructions from an exact state, crossing no checkpoint.
    void Replay(Machine& machine, std::uint64_t n);
    // Run's going forward through the history; `calls`: stops where a CP/M
    // call's change is recorded, leaving it pending (RunCpm serves it).
    // True when it stopped there (a HALT, or that call); `result` counts
    // what it re-executed.
    bool RunForward(Machine& machine, std::uint64_t limit, bool calls, MultiStepResult& result);
    // The checkpoint at `index` when it holds a change made between runs.
    const Checkpoint* EditAt(std::uint64_t index) const;
    // True when the machine differs from where the history left it by
    // exactly the change recorded at cur_ (back in history): going forward
    // made the same change again.
    bool IsRecordedChange(const Machine& machine) const;
    // Undoes the writes of instructions [from, to) and the edits in (from, to].
    void UndoBetween(Machine& machine, std::uint64_t from, std::uint64_t to);
    // The history after cur_ goes.
    void Truncate();
    // Drops the oldest intervals until a run of interval_ fits.
    void MakeRoom();
    bool Changed(const Machine& machine) const;
    void Leave(const Machine& machine);

    std::uint64_t length_ = kDefaultLength;
    std::uint64_t interval_ = 65536;
    // Per instruction, the write log's end after it (HistoryLog::next_ runs
    // through it), and the write log (HistoryLog::writes_).
    std::unique_ptr<std::uint32_t[]> records_, writeRing_;
    std::uint64_t recordSize_ = 0, recordMask_ = 0, writeSize_ = 0;
    std::uint64_t end_ = 0;  // instructions recorded since the start
    std::deque<Checkpoint> checkpoints_;  // by index; the first is at first_

    std::uint64_t first_ = 0, cur_ = 0;  // instruction indices (end_ is the newest)
    std::uint64_t beginEnd_ = 0;                    // end_ when the run began
    std::uint64_t beginWrites_ = 0;
    // Begin went forward through the history: the run re-records from
    // cur_, and End puts the write log's end (logEnd_) back.
    bool replaying_ = false;
    std::uint64_t logEnd_ = 0;
    // A run going forward stopped at the change recorded at cur_ before
    // applying it (ApplyPending, ReplayCall).
    bool pending_ = false;

    // The machine as the history last left it: anything else is a change.
    Machine shadow_;
    bool started_ = false;

    Mode mode_ = Mode::Replay;
    // Scan: the watch bits of this reverse run, and what the current
    // instruction touched.
    const std::uint8_t* scanWatch_ = nullptr;
    bool scanHit_ = false;
    bool scanWrite_ = false;
    std::uint16_t scanAddress_ = 0;
    std::uint64_t scanIndex_ = 0;
    enum class HitKind : std::uint8_t { Break, Read, Write };
    // Scan: called for every instruction re-executed (index, step).
    std::function<void(std::uint64_t, const run::Step&)> scanEach_;
    struct Hit {
        std::uint64_t index;
        std::uint16_t address;
        HitKind kind;
    };
    std::vector<Hit> scanHits_;
};

}  // namespace tolvar
