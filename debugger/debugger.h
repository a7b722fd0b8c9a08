#pragma once
// The debugger's run logic, without a window: breakpoints (an O(1) bitmap
// with optional conditions), watchpoints, and runs that stop on them, on a
// HALT, on a target (run to an address, step over, step out) or when their
// instruction budget is spent.
//
// A run advances only when its owner calls Continue, one chunk of
// instructions at a time, so a window can handle its events (Stop) between
// chunks; tolvar-cli calls Continue until the run stops.
//
//   Debugger& dbg = bench.debugger;
//   Result set = dbg.SetBreakpoint(0x0123, "A = 0 AND NZ", bench.annotations);
//   dbg.Begin(machine, RunKind::Run);
//   RunResult r;
//   do r = dbg.Continue(machine, kRunChunk); while (r.Reason == StopReason::Running);
//
// Breakpoints are checked before the instruction at PC executes, except for
// the run's first instruction, which always runs. Watchpoints are checked by
// the executor's run loop on every data read and write (opcode and operand
// fetches are not reads), only in runs while a watchpoint is enabled; the
// run stops after the whole instruction that touched the first watched byte
// (an LDIR names the first watched address it wrote). Runs without
// breakpoints, targets or watchpoints use the loop with no checks at all.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "core/cpm.h"
#include "core/run_loop.h"
#include "core/machine.h"
#include "debugger/run_observer.h"

namespace tolvar {

class AnnotationTable;

// ---------------------------------------------------------------------------
// Conditions
//
//   condition  := group { OR group }
//   group      := test { AND test }
//   test       := FLAG | operand OP value
//   FLAG       := NZ | Z | NC | C | PO | PE | P | M
//   operand    := REG | "(" value ")"          (a memory byte)
//   REG        := A B C D E H L I R F | AF BC DE HL IX IY SP PC
//   OP         := = | <> | < | <= | > | >=
//   value      := number | symbol | "(" value ")"
//
// AND binds tighter than OR. Numbers are hex, as addresses are written
// (10, 0FFH, FFh, $FF, 0x1F), decimal after "#" (#10), or &H1F, &O17; a
// register name as a value is an error (HL = DE is not HL = 00DEH). Any
// other word is a symbol from the annotation table, matched without regard
// to case (a name at two addresses is an error), or a generated name (L
// and four hex digits). Keywords, registers and flags ignore case too.

// A quick test that decides most visits of a breakpoint whose condition
// fails: when the condition is one group of ANDed tests and one of them
// compares a register, a pair or a flag with a constant, the condition can
// only hold while that operand, ((pair >> shift) & mask), lies in a range
// (run::MarkFilter). Anything else gets the filter that passes every value.
using QuickRange = run::MarkFilter;

class BreakCondition {
public:
    // Empty text gives the always-true condition. On error the result's
    // Error names the column (1-based).
    static ValueResult<BreakCondition> Parse(std::string_view text, const AnnotationTable& symbols);

    bool Evaluate(const Machine& machine) const;
    bool Always() const { return tests_.empty(); }
    // This condition OR `other`: holds when either holds (always, when
    // either always holds).
    void OrWith(const BreakCondition& other);

    // The same test on registers read through `read(run::Pair)` (a pair's
    // 16-bit value) and memory at `mem`: the debugger's run loop answers
    // from its own locals, so that a condition that fails costs no
    // write-back of the machine.
    template <class Read, class Mem>
    [[gnu::always_inline]] inline bool EvaluateWith(const Read& read, const Mem& mem) const;

    // The range its value must lie in for the condition to hold (see
    // QuickRange): the first test of every evaluation, and the filter the
    // wide run loop tests before it calls the hook.
    const QuickRange& Range() const { return filter_; }
    bool HasRange() const { return filter_.pair != run::Pair::None; }

private:
    // The compiled form the evaluation runs. Each operand is read the same
    // way: ((pair >> shift) & mask) | value, then, for a memory operand, the
    // byte at that address. A register is its pair's high or low byte or
    // the whole pair, a flag the flag's bit of F, a constant a value with
    // no pair. Each comparison is a mask over the three outcomes below,
    // equal and above, so that no test goes through the register names or
    // the operator at run time.
    struct Value {
        run::Pair pair = run::Pair::None;
        std::uint8_t shift = 0;    // 8: the pair's high byte
        bool memory = false;       // the byte at the address read
        std::uint16_t mask = 0;    // the pair's bits kept
        std::uint16_t value = 0;   // a constant or a fixed address
    };
    struct Step {
        Value lhs, rhs;
        std::uint8_t outcomes = 0;  // bit 0 below, bit 1 equal, bit 2 above: the test holds
        bool endsGroup = false;     // holding, it makes the condition hold
        std::uint32_t onFail = 0;   // failing, the step to go on with: the next group's first, or the end
    };
    template <class Read, class Mem>
    [[gnu::always_inline]] static unsigned Fetch(const Read& read, const Mem& mem, const Value& value) {
        unsigned x = value.value;
        if (value.pair != run::Pair::None) x |= static_cast<unsigned>(read(value.pair)) >> value.shift & value.mask;
        if (value.memory) x = mem(x & 0xFFFF);
        return x;
    }
    void Compile();

    enum class OperandKind : std::uint8_t { Register, MemoryByte, Constant, MemoryAtRegister };
    struct Operand {
        OperandKind kind = OperandKind::Constant;
        std::uint8_t reg = 0;
        std::uint16_t value = 0;
    };
    struct Test {
        bool startsGroup = false;  // first test after an OR (or the first of all)
        bool isFlag = false;
        std::uint8_t flag = 0;  // condition code 0-7 (NZ Z NC C PO PE P M)
        std::uint8_t op = 0;    // 0 = 1 <> 2 < 3 <= 4 > 5 >=
        Operand lhs, rhs;
    };
    friend class ConditionParser;

    std::vector<Test> tests_;
    std::vector<Step> steps_;
    QuickRange filter_;
};

// Groups of ANDed tests joined by OR: the first group whose tests all hold
// makes the condition hold; a group is left at its first test that fails.
template <class Read, class Mem>
inline bool BreakCondition::EvaluateWith(const Read& read, const Mem& mem) const {
    if (filter_.Outside(read)) return false;
    const Step* const steps = steps_.data();
    const Step* const end = steps + steps_.size();
    if (steps == end) return true;
    const Step* step = steps;
    do {
        const unsigned a = Fetch(read, mem, step->lhs), b = Fetch(read, mem, step->rhs);
        const unsigned outcome = static_cast<unsigned>(a >= b) + static_cast<unsigned>(a > b);
        if ((step->outcomes >> outcome & 1u) != 0) {
            if (step->endsGroup) return true;
            ++step;
        } else {
            step = steps + step->onFail;
        }
    } while (step < end);
    return false;
}

// A symbol's address by the condition rules (case-insensitive, unique),
// else the address of a name the disassembler generates (L0102).
ValueResult<std::uint16_t> FindSymbol(const AnnotationTable& symbols, std::string_view name);

// An address as the debugger's address boxes and options read it: one to
// four hex digits (optionally 0x1234, $1234 or 1234H), else a symbol or a
// generated name (FindSymbol).
ValueResult<std::uint16_t> ParseAddressOrSymbol(std::string_view text, const AnnotationTable& symbols);

// ---------------------------------------------------------------------------
// Breakpoints and watchpoints

struct Breakpoint {
    std::uint16_t address = 0;
    bool enabled = true;
    std::uint64_t hits = 0;   // times a run stopped here
    std::string conditionText;  // as typed; empty: always stops
    BreakCondition condition;
};

enum WatchAccess : std::uint8_t { kWatchRead = 1, kWatchWrite = 2, kWatchReadWrite = 3 };

struct Watchpoint {
    std::uint16_t address = 0;
    std::uint32_t length = 1;  // 1-65536 bytes, wrapping past FFFF
    std::uint8_t access = kWatchWrite;
    bool enabled = true;
};

// Reads "ADDR[:LEN][:r|w|rw]": the address as ParseAddressOrSymbol reads
// it, the length (1-65536, starting with a digit) as condition numbers read
// it (decimal, or 10H); default one byte, written.
ValueResult<Watchpoint> ParseWatchSpec(std::string_view text, const AnnotationTable& symbols);

// ---------------------------------------------------------------------------
// Runs

enum class RunKind : std::uint8_t {
    Run,        // to a breakpoint, HALT, watchpoint or the budget
    RunTo,      // the same, or until PC reaches the target address
    StepOver,   // CALL, CALL cc, RST: until PC is back after it with SP as before
    StepOut,    // until a RET, RETI or RETN leaves SP above its starting value
};

enum class StopReason : std::uint8_t {
    Running,     // the chunk ended; call Continue again
    Breakpoint,  // PC is at an enabled breakpoint whose condition held (not executed)
    Until,       // PC reached the run-to address (not executed)
    Halt,        // a HALT ran
    Watch,       // the last instruction read or wrote a watched byte
    Budget,      // the instruction budget is spent
    Done,        // the step over or step out finished
    Stopped,     // RequestStop
    Ended,       // the CP/M program ended: warm boot or BDOS function 0
    Cpm,         // a CP/M call that cannot be served: unsupported, or no console input yet
};

// "breakpoint", "until", "halt", "watch", "budget", "done", "stopped",
// "warmboot", "cpm".
std::string_view StopReasonName(StopReason reason);

struct WatchHit {
    std::uint16_t Address = 0;
    std::uint8_t OldValue = 0, NewValue = 0;
    bool Write = true;
};

struct RunResult {
    StopReason Reason = StopReason::Running;
    std::uint64_t Executed = 0;  // instructions of the whole run so far
    std::uint64_t TStates = 0;   // T-states of the whole run so far
    std::uint64_t LastTStates = 0;  // of the last instruction executed
    WatchHit Watch;               // when Reason == Watch
    CpmStop Cpm = CpmStop::None;  // when Reason is Ended or Cpm
    std::string CpmMessage;       // when Reason == Cpm: what the environment said
};

inline constexpr std::uint64_t kDefaultBudget = 100'000'000;
// Instructions per Continue call of the window: a few milliseconds.
inline constexpr std::uint64_t kRunChunk = 1u << 20;
// A chunk goes on in the run loop's wide form once it has run this many
// instructions: filling the words and copying memory back cost about as
// much as the mark tests of this many instructions, so short runs (a step
// over a short routine) never pay for it.
inline constexpr std::uint64_t kWideAfter = 8192;

class Debugger {
public:
    Debugger();

    // --- Breakpoints (kept by address; loads and assemblies leave them) ----
    // Adds, or replaces the condition of, the breakpoint at `address`.
    // A condition that does not parse changes nothing.
    Result SetBreakpoint(std::uint16_t address, std::string_view condition, const AnnotationTable& symbols);
    // What tolvar-cli's --break and the Debug window's Set do: adds the
    // breakpoint, or, when `address` has one, keeps both conditions, so that
    // either stops the run ("A = 1" and "B = 2" give "A = 1 OR B = 2"; an
    // unconditional one stays unconditional). Each stop counts once in
    // `hits`. A condition that does not parse changes nothing.
    Result AddBreakpoint(std::uint16_t address, std::string_view condition, const AnnotationTable& symbols);
    // Removes the breakpoint at `address` if there is one, else adds one.
    // True when there is one afterwards.
    bool ToggleBreakpoint(std::uint16_t address);
    bool RemoveBreakpoint(std::uint16_t address);
    void EnableBreakpoint(std::uint16_t address, bool enabled);
    bool HasBreakpoint(std::uint16_t address) const { return breakpoints_.count(address) != 0; }
    const std::map<std::uint16_t, Breakpoint>& Breakpoints() const { return breakpoints_; }
    // Counts a hit on the breakpoint at `address` met outside a run (a
    // reverse run, debugger/history.h), as a run counts one where it stops.
    void CountHit(std::uint16_t address) {
        if (const auto it = breakpoints_.find(address); it != breakpoints_.end()) ++it->second.hits;
    }
    void ClearBreakpoints();

    // --- Watchpoints -------------------------------------------------------
    void AddWatchpoint(const Watchpoint& watch);
    void RemoveWatchpoint(std::size_t index);
    void EnableWatchpoint(std::size_t index, bool enabled);
    const std::vector<Watchpoint>& Watchpoints() const { return watchpoints_; }

    // --- Runs --------------------------------------------------------------
    std::uint64_t budget = kDefaultBudget;  // instructions per run
    // Instructions each chunk of a run makes in the run loop that tests
    // marks per instruction before it goes on in the wide loop, which
    // fills its 65,537 words up front (see docs/cpu.md). Tests set 0
    // to run everything in the wide loop.
    std::uint64_t wideAfter = kWideAfter;

    // Starts a run from the machine's current state. StopRequested is
    // cleared, as Multi-Step does. `target` is RunTo's address.
    void Begin(const Machine& machine, RunKind kind, std::uint16_t target = 0);
    // Runs at most `chunk` more instructions of the run begun last.
    RunResult Continue(Machine& machine, std::uint64_t chunk);
    // Runs to a stop (tolvar-cli, tests).
    RunResult RunToStop(Machine& machine);
    // Makes the next Continue return Stopped at once. Callable from an
    // event handler between chunks.
    void RequestStop() { stopRequested_ = true; }
    bool Active() const { return active_; }
    // The profiler and history that watch the runs from now on (none by
    // default); they must outlive the runs they watch.
    void SetObserver(const RunObserver& observer) { observer_ = observer; }
    const RunObserver& Observer() const { return observer_; }

    // --- CP/M --------------------------------------------------------------
    // With an environment set (core/cpm.h), runs serve its calls: a run that
    // reaches the BDOS at FE06 or a BIOS vector has the call finished and
    // goes on, the whole BDOS call counting as the JP at 0005 (one
    // instruction, R + 1, 10 T-states). Around it breakpoints and targets
    // work as usual: a breakpoint at 0005 stops before the call, a step
    // over of CALL 5 runs the whole call, and a run never stops with PC at
    // FE06 (a run that stops right after the JP has the call served first).
    // The BDOS's own writes to memory (function 10's line buffer) are not
    // watched. A warm boot or function 0 ends the run with Ended, an
    // unsupported call or missing console input with Cpm. Null: none.
    void SetCpm(CpmEnvironment* environment) { cpm_ = environment; }
    CpmEnvironment* Cpm() const { return cpm_; }
    // A run that stopped for want of console input (PC back at 0005) keeps
    // its target, count and budget. Once input is queued, Resume makes it
    // active again and the next Continue performs the waiting call before
    // anything else (so a breakpoint at 0005 does not stop it a second
    // time). False, with the waiting run dropped, when no run waits or PC
    // has left 0005 since.
    bool Resume(const Machine& machine);
    bool WaitingForInput() const { return waiting_; }
    // Forgets a run waiting for input (another run or step took over).
    void DropWaiting();

    // The status line's text for a finished run.
    static std::string Describe(const RunResult& result, const Machine& machine);

private:
    // A mark byte: these bits, and in bits 3-7 the number of the quick
    // range (quick_, from 1; the run loop's mark filter) of a breakpoint
    // with no run target at its address.
    static constexpr std::uint8_t kMarkBreakpoint = 1;
    static constexpr std::uint8_t kMarkTarget = 2;
    static constexpr std::uint8_t kMarkKinds = kMarkBreakpoint | kMarkTarget;
    static constexpr unsigned kQuickShift = run::kMarkFilterShift;
    static constexpr unsigned kQuickSlots = run::kMarkFilters;

    template <bool kWatch, bool kStepOut, bool kObserved = false>
    RunResult Loop(Machine& machine, std::uint64_t chunk);
    // A run with nothing to check: the executor's loop, no per-instruction test.
    RunResult PlainChunk(Machine& machine, std::uint64_t chunk);
    bool NeedsChecks() const;
    // One chunk by the fastest loop that checks what the run needs.
    RunResult Chunk(Machine& machine, std::uint64_t chunk);
    // The same with the CP/M environment serving the calls the run reaches.
    RunResult CpmChunk(Machine& machine, std::uint64_t chunk);
    RunResult CpmStopped(CpmStop stop);
    // The slow path of a marked PC: true when the run stops before it.
    bool StopsAt(const Machine& machine, StopReason& reason);
    // The run loop's hook: StopsAt, and before it a quick check that lets a
    // breakpoint whose condition fails go on with nothing written back.
    struct MarkHook;
    // The run loop under one of the policies of debugger/run_loops.h, with
    // this debugger's hook; each is compiled on its own (see there).
    // RunLoop picks the machine's instruction semantics for the whole call;
    // RunLoopIn is one policy's loop in one semantics.
    template <class Policy>
    static run::LoopResult RunLoop(Machine& machine, std::uint64_t limit, const run::Setup& setup,
                                   const MarkHook& hook);
    template <class Policy, class Semantics>
    static run::LoopResult RunLoopIn(Machine& machine, std::uint64_t limit, const run::Setup& setup,
                                     const MarkHook& hook);
    void RebuildWatchMap();
    // Adds one enabled watchpoint's bytes to the watch map.
    void MapWatchpoint(const Watchpoint& watch);
    // Refills slots_, slotOf_ and the quick ranges from breakpoints_ after
    // any change to it, and their addresses' marks.
    void RebuildSlots();
    // The same for one breakpoint just added or given a new condition,
    // leaving the others' slots as they are (many breakpoints set one by
    // one cost linear time).
    void UpdateSlot(std::uint16_t address);
    // An address's mark byte from the breakpoints and the run target.
    void RefreshMark(std::uint16_t address);
    // The run target's mark goes (hasTarget_ false after).
    void DropTarget();

    std::map<std::uint16_t, Breakpoint> breakpoints_;
    std::vector<Watchpoint> watchpoints_;
    // kMark* per address, then (at 65536 + address) its WatchAccess bits:
    // the run loop reaches both from one base register.
    std::array<std::uint8_t, 2 * 65536> marks_{};
    std::uint8_t* WatchMap() { return marks_.data() + 65536; }
    // A marked PC's condition in O(1): slotOf_[address] indexes slots_,
    // which holds a copy of each breakpoint's condition (the map is only
    // searched when a run stops, to count the hit).
    std::vector<std::uint16_t> slotOf_ = std::vector<std::uint16_t>(65536);
    std::vector<BreakCondition> slots_;
    std::vector<std::uint8_t> slotQuick_;  // per slot: its quick range's number, or 0
    std::array<QuickRange, kQuickSlots> quick_{};
    unsigned nextQuick_ = 1;  // the first quick range not yet handed out
    bool anyWatch_ = false;
    bool anyReadWatch_ = false;  // an enabled watchpoint watches reads
    RunObserver observer_;
    // The memory and marks a long run works in (see Loop), made at the
    // first such run.
    std::vector<std::uint16_t> wide_;

    // The run in progress.
    RunKind kind_ = RunKind::Run;
    bool active_ = false;
    bool stopRequested_ = false;
    std::uint16_t target_ = 0;     // RunTo / StepOver address, marked kMarkTarget
    bool hasTarget_ = false;
    std::uint16_t targetSp_ = 0;   // StepOver: SP before the call; StepOut: SP at the start
    std::uint64_t executed_ = 0;
    std::uint64_t startTStates_ = 0;
    std::uint64_t lastTStates_ = 0;

    CpmEnvironment* cpm_ = nullptr;
    bool waiting_ = false;      // the run stopped waiting for console input
    bool resumeCall_ = false;   // Resume: the next Continue performs the call at 0005 first
};

// CALL nn, CALL cc,nn and RST p: the instructions step over runs through
// (their flow kind in core/isa.h).
bool IsCallInstruction(const Memory& mem, std::uint16_t address);
// RET, RET cc, RETI, RETN.
bool IsReturnInstruction(const Memory& mem, std::uint16_t address);

}  // namespace tolvar
