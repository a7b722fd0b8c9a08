/*
 * Runs the machine in chunks until a breakpoint, target, watchpoint, HALT, budget or CP/M call
 * ends the run. Begin records the kind of run and its starting point, and each Continue advances
 * it by one chunk and reports totals for the whole run. Chunk picks the executor's own loop when
 * nothing needs checking, else a Loop variant built with just the checks in force. Breakpoints and
 * the target share marks_, one byte per address with a bit for each, so that an unmarked address
 * costs a single lookup. With CP/M on, CpmChunk wraps this and serves calls between chunks, and a
 * run waiting for a key keeps its state until Resume or DropWaiting.
 */
#include "workbench/debugger.h"

#include <fmt/format.h>

#include "core/cpu.h"
#include "core/flags.h"
#include "core/isa.h"

namespace tolvar {

namespace {

// ---------------------------------------------------------------------------
// Data accesses of one instruction, decoded before it runs. Opcode and
// operand fetches are not counted. Each access is a run of addresses in the
// order the instruction touches them (step +1 or -1, wrapping).

struct Span {
    std::uint16_t start = 0;
    // Wider than an address because a block instruction with BC = 0 touches 65536 bytes, which 16
    // bits cannot hold.
    std::uint32_t count = 0;
    int step = 1;
};

struct Accesses {
    // Read and Write do not check for room: a path through Decode may add at most two spans of
    // each kind.
    Span reads[2];
    Span writes[2];
    int readCount = 0, writeCount = 0;
    void Read(unsigned start, std::uint32_t count, int step = 1) {
        reads[readCount++] = {static_cast<std::uint16_t>(start), count, step};
    }
    void Write(unsigned start, std::uint32_t count, int step = 1) {
        writes[writeCount++] = {static_cast<std::uint16_t>(start), count, step};
    }
    void ReadWrite(unsigned start, std::uint32_t count) {
        Read(start, count);
        Write(start, count);
    }
};

// The upper bits of cc pick the flag and bit 0 the wanted state: cc 2 (NC) holds when C is clear,
// cc 3 (C) when it is set.
bool ConditionHolds(const MachineState& s, unsigned cc) {
    bool flag = false;
    switch (cc >> 1) {
        case 0: flag = s.FlagZ; break;
        case 1: flag = s.FlagC; break;
        case 2: flag = s.FlagPV; break;
        default: flag = s.FlagS; break;
    }
    return (cc & 1) ? flag : !flag;
}

// CPIR / CPDR: how many bytes they compare before a match or BC runs out.
std::uint32_t CompareRepeatCount(const Machine& m, std::uint16_t hl, int step) {
    // The matching byte counts as read: with HL = 4000 and the first match at 4002, CPIR gives 3.
    // BC = 0 means 65536 bytes, as the instruction decrements before it tests.
    const MachineState& s = m.State;
    std::uint32_t bc = static_cast<std::uint32_t>(s.B) << 8 | s.C;
    if (bc == 0) bc = 0x10000;
    for (std::uint32_t n = 1; n <= bc; ++n) {
        if (m.Mem[static_cast<std::uint16_t>(hl + static_cast<int>(n - 1) * step)] == s.A) return n;
    }
    return bc;
}

// Works from the registers and memory as they stand, so it must run before the instruction does;
// afterwards HL, SP or the flags may have moved on. Prefixed opcodes are settled first and return,
// which leaves the final switch and ranges with unprefixed ones.
Accesses Decode(const Machine& m, std::uint16_t pc) {
    const Memory& mem = m.Mem;
    const MachineState& s = m.State;
    // Operand addresses wrap, so an instruction starting at FFFF takes its second byte from 0000.
    const auto at = [&](unsigned k) { return mem[static_cast<std::uint16_t>(pc + k)]; };
    const auto word = [&](unsigned k) { return static_cast<unsigned>(at(k) | at(k + 1) << 8); };
    const unsigned hl = static_cast<unsigned>(s.H) << 8 | s.L;
    const unsigned sp = s.SP;
    Accesses a;
    const std::uint8_t op = at(0);
    if (op == 0xCB) {
        const std::uint8_t cb = at(1);
        if ((cb & 7) == 6) {
            // Top bits 01 are BIT, which only reads its operand: CB 46 gives a read. Rotates, RES
            // and SET, such as CB C6, write the result back as well.
            if ((cb >> 6) == 1) a.Read(hl, 1);
            else a.ReadWrite(hl, 1);
        }
        return a;
    }
    if (op == 0xDD || op == 0xFD) {
        const unsigned index = op == 0xDD ? s.IX : s.IY;
        const std::uint8_t x = at(1);
        // The displacement is signed, so FE reaches two bytes below the index register, and the
        // sum wraps to 16 bits. It is computed for every indexed opcode but means something only
        // in the cases that use ea.
        const unsigned ea = static_cast<std::uint16_t>(index + static_cast<std::int8_t>(at(2)));
        switch (x) {
            case 0x22: a.Write(word(2), 2); return a;
            case 0x2A: a.Read(word(2), 2); return a;
            case 0x34: case 0x35: a.ReadWrite(ea, 1); return a;
            case 0x36: a.Write(ea, 1); return a;
            case 0xE1: a.Read(sp, 2); return a;
            case 0xE3: a.ReadWrite(sp, 2); return a;
            // A push stores the high byte first, at SP - 1, then the low byte below it: with SP =
            // 8000 the span is 7FFF, 7FFE. Keeping that order lets FirstWatched report the byte
            // touched first.
            case 0xE5: a.Write(sp - 1, 2, -1); return a;
            case 0xCB: {
                // In DD CB and FD CB forms the displacement comes before the last opcode byte, so
                // the operation is the fourth byte.
                const std::uint8_t cb = at(3);
                if ((cb & 7) == 6) {
                    if ((cb >> 6) == 1) a.Read(ea, 1);
                    else a.ReadWrite(ea, 1);
                }
                return a;
            }
            default: break;
        }
        if (x >= 0x70 && x <= 0x77 && x != 0x76) a.Write(ea, 1);
        else if (x >= 0x40 && x <= 0xBF && (x & 7) == 6 && x != 0x76) a.Read(ea, 1);
        return a;
    }
    if (op == 0xED) {
        const std::uint8_t x = at(1);
        const std::uint32_t bc = (static_cast<std::uint32_t>(s.B) << 8 | s.C) == 0
                                     ? 0x10000
                                     : (static_cast<std::uint32_t>(s.B) << 8 | s.C);
        const unsigned de = static_cast<unsigned>(s.D) << 8 | s.E;
        switch (x) {
            case 0x43: case 0x53: case 0x73: a.Write(word(2), 2); break;
            case 0x4B: case 0x5B: case 0x7B: a.Read(word(2), 2); break;
            case 0x45: case 0x4D: a.Read(sp, 2); break;
            case 0x67: case 0x6F: a.ReadWrite(hl, 1); break;
            case 0xA0: a.Read(hl, 1); a.Write(de, 1); break;
            case 0xA8: a.Read(hl, 1); a.Write(de, 1); break;
            // The whole repeat counts as one instruction's access, so a watched byte anywhere in
            // the block is found before the copy starts.
            case 0xB0: a.Read(hl, bc); a.Write(de, bc); break;
            case 0xB8: a.Read(hl, bc, -1); a.Write(de, bc, -1); break;
            case 0xA1: case 0xA9: a.Read(hl, 1); break;
            case 0xB1: a.Read(hl, CompareRepeatCount(m, static_cast<std::uint16_t>(hl), 1)); break;
            case 0xB9: a.Read(hl, CompareRepeatCount(m, static_cast<std::uint16_t>(hl), -1), -1); break;
            default: break;
        }
        return a;
    }
    switch (op) {
        case 0x02: a.Write(static_cast<unsigned>(s.B) << 8 | s.C, 1); return a;
        case 0x12: a.Write(static_cast<unsigned>(s.D) << 8 | s.E, 1); return a;
        case 0x0A: a.Read(static_cast<unsigned>(s.B) << 8 | s.C, 1); return a;
        case 0x1A: a.Read(static_cast<unsigned>(s.D) << 8 | s.E, 1); return a;
        case 0x22: a.Write(word(1), 2); return a;
        case 0x2A: a.Read(word(1), 2); return a;
        case 0x32: a.Write(word(1), 1); return a;
        case 0x3A: a.Read(word(1), 1); return a;
        case 0x34: case 0x35: a.ReadWrite(hl, 1); return a;
        case 0x36: a.Write(hl, 1); return a;
        // HALT lies inside the 70-77 range below and would be taken for a store to (HL) without
        // this early return.
        case 0x76: return a;
        case 0xC9: a.Read(sp, 2); return a;
        case 0xCD: a.Write(sp - 1, 2, -1); return a;
        case 0xE3: a.ReadWrite(sp, 2); return a;
        default: break;
    }
    if (op >= 0x70 && op <= 0x77) a.Write(hl, 1);
    else if (op >= 0x40 && op <= 0xBF && (op & 7) == 6) a.Read(hl, 1);
    else if (op >= 0xC0) {
        // Conditional returns and calls touch the stack only when taken, hence the flag test. PUSH
        // and POP have bit 3 clear; the opcodes with it set in those columns use no data or were
        // handled above.
        const unsigned z = op & 7, cc = (op >> 3) & 7;
        if (z == 0 && ConditionHolds(s, cc)) a.Read(sp, 2);                     // RET cc
        else if (z == 1 && !(op & 0x08)) a.Read(sp, 2);                         // POP
        else if (z == 4 && ConditionHolds(s, cc)) a.Write(sp - 1, 2, -1);       // CALL cc
        else if (z == 5 && !(op & 0x08)) a.Write(sp - 1, 2, -1);                // PUSH
        else if (z == 7) a.Write(sp - 1, 2, -1);                                // RST
    }
    return a;
}

// Unprefixed opcodes that never read or write data memory: most of them,
// so the watch check skips decoding for them.
constexpr std::array<bool, 256> MakeNoDataAccess() {
    // Has to agree with Decode: an opcode wrongly marked as having no access would never trigger a
    // watchpoint. Doubt goes the other way, so prefixes and conditional calls and returns count as
    // possible accesses, and Decode settles them from the flags and later bytes.
    std::array<bool, 256> none{};
    for (unsigned op = 0; op < 256; ++op) {
        const unsigned z = op & 7;
        bool access = op == 0x02 || op == 0x12 || op == 0x0A || op == 0x1A || op == 0x22 || op == 0x2A ||
                      op == 0x32 || op == 0x3A || op == 0x34 || op == 0x35 || op == 0x36 || op == 0xE3 ||
                      op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD;
        if (op >= 0x40 && op <= 0xBF && op != 0x76 && (z == 6 || (op >= 0x70 && op <= 0x77))) access = true;
        if (op >= 0xC0 && (z == 0 || z == 4 || z == 7 || ((z == 1 || z == 5) && !(op & 0x08)) || op == 0xC9 ||
                           op == 0xCD))
            access = true;
        none[op] = !access;
    }
    return none;
}
constexpr std::array<bool, 256> kNoDataAccess = MakeNoDataAccess();

// The first address of `spans` whose watch bits include `bit`.
bool FirstWatched(const std::array<std::uint8_t, 65536>& map, const Span* spans, int n, std::uint8_t bit,
                  std::uint16_t& address) {
    // Follows the order of access, not of address: for LDDR with two watched bytes in the block,
    // the higher one is normally met first. The 16-bit address wraps with the step.
    for (int i = 0; i < n; ++i) {
        std::uint16_t a = spans[i].start;
        for (std::uint32_t k = 0; k < spans[i].count; ++k) {
            if (map[a] & bit) {
                address = a;
                return true;
            }
            a = static_cast<std::uint16_t>(a + spans[i].step);
        }
    }
    return false;
}

}  // namespace

// Calls and returns as the instruction description names them.
bool IsCallInstruction(const Memory& mem, std::uint16_t address) {
    const isa::Flow flow = isa::Describe(isa::Group::Unprefixed, mem[address]).FlowKind;
    return flow == isa::Flow::Call || flow == isa::Flow::Restart;
}

bool IsReturnInstruction(const Memory& mem, std::uint16_t address) {
    // Goes by the opcode alone, whether or not a condition holds. Loop finds out whether the
    // return was taken by comparing SP afterwards.
    const std::uint8_t op = mem[address];
    const isa::Instruction& in =
        op == 0xED ? isa::Describe(isa::Group::ED, mem[static_cast<std::uint16_t>(address + 1)])
                   : isa::Describe(isa::Group::Unprefixed, op);
    return in.FlowKind == isa::Flow::Return;
}

std::string_view StopReasonName(StopReason reason) {
    switch (reason) {
        case StopReason::Running: return "running";
        case StopReason::Breakpoint: return "breakpoint";
        case StopReason::Until: return "until";
        case StopReason::Halt: return "halt";
        case StopReason::Watch: return "watch";
        case StopReason::Budget: return "budget";
        case StopReason::Done: return "done";
        case StopReason::Stopped: return "stopped";
        case StopReason::Ended: return "warmboot";
        case StopReason::Cpm: return "cpm";
    }
    return "";
}

Debugger::Debugger() = default;

// --- Breakpoints -----------------------------------------------------------

bool Debugger::SetBreakpoint(std::uint16_t address, std::string_view condition, const AnnotationTable& symbols,
                             std::string& error) {
    // The condition is parsed before anything is stored, so a bad one leaves an existing
    // breakpoint as it was.
    std::optional<BreakCondition> parsed = BreakCondition::Parse(condition, symbols, error);
    if (!parsed) return false;
    // Finds the existing entry or makes a new one. An existing one gets the new condition but
    // keeps its hit count and its enabled state, which is why the mark is set only when enabled.
    Breakpoint& bp = breakpoints_[address];
    bp.address = address;
    bp.conditionText = std::string(condition);
    bp.condition = std::move(*parsed);
    if (bp.enabled) marks_[address] |= kMarkBreakpoint;
    return true;
}

bool Debugger::ToggleBreakpoint(std::uint16_t address) {
    // A disabled breakpoint counts as present, so toggling removes it and does not switch it on.
    if (RemoveBreakpoint(address)) return false;
    Breakpoint& bp = breakpoints_[address];
    bp.address = address;
    marks_[address] |= kMarkBreakpoint;
    return true;
}

bool Debugger::RemoveBreakpoint(std::uint16_t address) {
    if (breakpoints_.erase(address) == 0) return false;
    // Clears just this bit, since a run's target may be marked at the same address.
    marks_[address] &= static_cast<std::uint8_t>(~kMarkBreakpoint);
    return true;
}

void Debugger::EnableBreakpoint(std::uint16_t address, bool enabled) {
    const auto it = breakpoints_.find(address);
    if (it == breakpoints_.end()) return;
    it->second.enabled = enabled;
    if (enabled) marks_[address] |= kMarkBreakpoint;
    else marks_[address] &= static_cast<std::uint8_t>(~kMarkBreakpoint);
}

void Debugger::ClearBreakpoints() {
    // The map supplies the addresses to unmark, so the marks must go before the map is emptied.
    for (const auto& [address, bp] : breakpoints_) marks_[address] &= static_cast<std::uint8_t>(~kMarkBreakpoint);
    breakpoints_.clear();
}

// --- Watchpoints -----------------------------------------------------------

void Debugger::AddWatchpoint(const Watchpoint& watch) {
    watchpoints_.push_back(watch);
    RebuildWatchMap();
}

void Debugger::RemoveWatchpoint(std::size_t index) {
    if (index >= watchpoints_.size()) return;
    watchpoints_.erase(watchpoints_.begin() + static_cast<std::ptrdiff_t>(index));
    RebuildWatchMap();
}

void Debugger::EnableWatchpoint(std::size_t index, bool enabled) {
    if (index >= watchpoints_.size()) return;
    watchpoints_[index].enabled = enabled;
    RebuildWatchMap();
}

// Rebuilds from nothing on each change because watchpoints may overlap: clearing one's bytes on
// removal would also blind another that covers them.
void Debugger::RebuildWatchMap() {
    watchMap_.fill(0);
    anyWatch_ = false;
    for (const Watchpoint& w : watchpoints_) {
        if (!w.enabled) continue;
        anyWatch_ = true;
        // A range may wrap: length 2 at FFFF covers FFFF and 0000. The cap stops after one full
        // turn of memory, and OR merges the access bits of overlapping ranges.
        for (std::uint32_t k = 0; k < w.length && k < 0x10000; ++k)
            watchMap_[static_cast<std::uint16_t>(w.address + k)] |= w.access;
    }
}

// Must be called before the instruction runs, both for Decode and to catch the old value; Loop
// fills in newValue afterwards. Writes are looked at first, so INC (HL) on a byte watched for both
// is reported as written.
bool Debugger::CheckWatch(const Machine& machine, WatchHit& hit) const {
    if (kNoDataAccess[machine.Mem[machine.State.PC]]) return false;
    const Accesses a = Decode(machine, machine.State.PC);
    std::uint16_t address = 0;
    if (FirstWatched(watchMap_, a.writes, a.writeCount, kWatchWrite, address)) {
        hit = {address, machine.Mem[address], 0, true};
        return true;
    }
    if (FirstWatched(watchMap_, a.reads, a.readCount, kWatchRead, address)) {
        hit = {address, machine.Mem[address], 0, false};
        return true;
    }
    return false;
}

// --- Runs ------------------------------------------------------------------

void Debugger::Begin(const Machine& machine, RunKind kind, std::uint16_t target) {
    // Uses the previous run's target_, so it has to come before the new one is set; otherwise an
    // abandoned run would leave its mark behind.
    if (hasTarget_) marks_[target_] &= static_cast<std::uint8_t>(~kMarkTarget);
    const MachineState& s = machine.State;
    kind_ = kind;
    active_ = true;
    stopRequested_ = false;
    waiting_ = false;
    resumeCall_ = false;
    hasTarget_ = false;
    executed_ = 0;
    startTStates_ = s.TStates;
    lastTStates_ = 0;
    // The stack level at the start identifies the frame: StopsAt wants SP back at this value for a
    // step over, and Loop wants it above this value for a step out.
    targetSp_ = s.SP;
    if (kind == RunKind::RunTo) {
        target_ = target;
        hasTarget_ = true;
    } else if (kind == RunKind::StepOver) {
        // Not a call: the step over is a single step (the target is never
        // reached with kind_ StepOver, Continue stops after one).
        if (IsCallInstruction(machine.Mem, s.PC)) {
            // The target is the instruction after the call. CALL and CALL cc take 3 bytes, so from
            // 0100 the target is 0103; RST takes 1, giving 0101.
            target_ = static_cast<std::uint16_t>(s.PC + (machine.Mem[s.PC] == 0xCD || (machine.Mem[s.PC] & 7) == 4 ? 3 : 1));
            hasTarget_ = true;
        }
    }
    if (hasTarget_) marks_[target_] |= kMarkTarget;
}

bool Debugger::StopsAt(const Machine& machine, StopReason& reason) {
    const std::uint16_t pc = machine.State.PC;
    const std::uint8_t mark = marks_[pc];
    if ((mark & kMarkTarget) && hasTarget_ && pc == target_) {
        if (kind_ == RunKind::RunTo) {
            reason = StopReason::Until;
            return true;
        }
        // In a recursive routine the return address can be reached in a deeper frame, where SP is
        // lower. The run then goes on, though a breakpoint at that address is still considered.
        if (kind_ == RunKind::StepOver && machine.State.SP == targetSp_) {
            reason = StopReason::Done;
            return true;
        }
    }
    if (mark & kMarkBreakpoint) {
        // Relies on a breakpoint mark always having an entry in the map; the methods that change
        // either keep them in step. A hit is counted only when the condition holds.
        Breakpoint& bp = breakpoints_.find(pc)->second;
        if (bp.condition.Evaluate(machine)) {
            ++bp.hits;
            reason = StopReason::Breakpoint;
            return true;
        }
    }
    return false;
}

template <bool kWatch, bool kStepOut>
RunResult Debugger::Loop(Machine& machine, std::uint64_t chunk) {
    MachineState& s = machine.State;
    Cpu cpu(machine);
    RunResult r;
    std::uint64_t executed = executed_;
    // The smaller of the budget's end and the chunk's, found without adding first, so a huge chunk
    // cannot overflow. With a budget of 1000, 900 executed and a chunk of 500, the loop ends at
    // 1000. It needs executed_ not to exceed budget.
    const std::uint64_t end = budget - executed < chunk ? budget : executed + chunk;
    const std::uint8_t* marks = marks_.data();
    std::uint64_t before = s.TStates;
    // A step over of anything but a call is one instruction.
    const bool single = kind_ == RunKind::StepOver && !hasTarget_;
    while (executed < end) {
        // The run's first instruction is exempt, so that a run started on a breakpoint can leave
        // it. Later on, the check comes before execution: the instruction at the breakpoint has
        // not run when the loop stops.
        if (marks[s.PC] && executed != 0 && StopsAt(machine, r.reason)) break;
        bool isReturn = false;
        if constexpr (kStepOut) isReturn = IsReturnInstruction(machine.Mem, s.PC);
        WatchHit hit;
        bool watched = false;
        if constexpr (kWatch) watched = CheckWatch(machine, hit);
        before = s.TStates;
        cpu.ExecuteInstruction();
        ++executed;
        if (s.StopRequested) {
            r.reason = StopReason::Halt;
            break;
        }
        if constexpr (kWatch) {
            if (watched) {
                // The stop depends on the address touched, not on a change, so storing the same
                // value also stops, with old and new equal.
                hit.newValue = machine.Mem[hit.address];
                r.watch = hit;
                r.reason = StopReason::Watch;
                break;
            }
        }
        if constexpr (kStepOut) {
            // With SP = 7FFE at the start, the routine's own return leaves 8000, a difference of
            // 2, and stops. A return from a nested call, or one not taken, gives 0 or less. The
            // signed 16-bit difference also holds across a wrap from FFFE to 0000.
            if (isReturn && static_cast<std::int16_t>(static_cast<std::uint16_t>(s.SP - targetSp_)) > 0) {
                r.reason = StopReason::Done;
                break;
            }
        }
        if (single) {
            r.reason = StopReason::Done;
            break;
        }
    }
    if (r.reason == StopReason::Running && executed >= budget) r.reason = StopReason::Budget;
    // If the chunk stopped before executing anything, the figure from the previous chunk stands.
    if (executed != executed_) lastTStates_ = s.TStates - before;
    executed_ = executed;
    return r;
}

RunResult Debugger::PlainChunk(Machine& machine, std::uint64_t chunk) {
    MachineState& s = machine.State;
    RunResult r;
    const std::uint64_t n = budget - executed_ < chunk ? budget - executed_ : chunk;
    Cpu cpu(machine);
    // The executor's own loop for all but the last instruction, which is
    // timed alone for the "last instruction" figure.
    std::uint64_t ran = n > 1 ? cpu.Run(n - 1) : 0;
    // A chunk of 1000 goes as Run(999) and one timed instruction. If Run ended early on a HALT,
    // StopRequested is set and nothing more may execute.
    if (n > 0 && !s.StopRequested) {
        const std::uint64_t before = s.TStates;
        cpu.ExecuteInstruction();
        ++ran;
        lastTStates_ = s.TStates - before;
    } else if (ran > 0) {
        lastTStates_ = 4;  // the HALT that ended Run
    }
    executed_ += ran;
    if (s.StopRequested && ran > 0) r.reason = StopReason::Halt;
    else if (executed_ >= budget) r.reason = StopReason::Budget;
    return r;
}

bool Debugger::NeedsChecks() const {
    // Asked again for each chunk, so a breakpoint or watchpoint added between chunks takes effect
    // in the next. Disabled breakpoints do not slow a run down.
    if (anyWatch_ || hasTarget_ || kind_ != RunKind::Run) return true;
    for (const auto& [address, bp] : breakpoints_)
        if (bp.enabled) return true;
    return false;
}

RunResult Debugger::Continue(Machine& machine, std::uint64_t chunk) {
    RunResult r;
    if (!active_) {
        r.reason = StopReason::Stopped;
    } else if (stopRequested_) {
        // A stop request is seen only here, between chunks, so the chunk size decides how soon the
        // run reacts.
        r.reason = StopReason::Stopped;
    } else {
        // Cleared only at the start of the run; a flag left by an earlier HALT would otherwise end
        // it at once.
        if (executed_ == 0) machine.State.StopRequested = false;
        r = cpm_ ? CpmChunk(machine, chunk) : Chunk(machine, chunk);
    }
    r.executed = executed_;
    r.tstates = machine.State.TStates - startTStates_;
    r.lastTStates = lastTStates_;
    if (r.reason != StopReason::Running) {
        active_ = false;
        stopRequested_ = false;
        // A run waiting for console input keeps its target for Resume.
        if (!waiting_) {
            if (hasTarget_) marks_[target_] &= static_cast<std::uint8_t>(~kMarkTarget);
            hasTarget_ = false;
        }
    }
    return r;
}

RunResult Debugger::Chunk(Machine& machine, std::uint64_t chunk) {
    const bool stepOut = kind_ == RunKind::StepOut;
    if (!NeedsChecks()) return PlainChunk(machine, chunk);
    if (anyWatch_) return stepOut ? Loop<true, true>(machine, chunk) : Loop<true, false>(machine, chunk);
    return stepOut ? Loop<false, true>(machine, chunk) : Loop<false, false>(machine, chunk);
}

// --- CP/M calls in runs ----------------------------------------------------

namespace {
// A BDOS call counts as the JP at 0005 that made it (core/cpm.h); a jump
// into the BIOS as the jump.
constexpr std::uint64_t kCallTStates = 10;
}  // namespace

RunResult Debugger::CpmStopped(CpmStop stop) {
    RunResult r;
    r.reason = stop == CpmStop::WarmBoot || stop == CpmStop::SystemReset ? StopReason::Ended : StopReason::Cpm;
    r.cpm = stop;
    r.cpmMessage = cpm_->Message();
    // Continue reads this flag right after: a run waiting for input becomes inactive but keeps its
    // target mark, while other stops give it up.
    waiting_ = stop == CpmStop::NeedInput;
    return r;
}

// The loops stop on the HALT at a service address like on any HALT; the
// call is served here, the HALT taken off the count, and the chunk goes on
// while it has room. A chunk that ends right after the JP at 0005 (the
// budget, a step, a breakpoint or target at FE06, the chunk's size) has the
// call served too, and then ends as it would have.
RunResult Debugger::CpmChunk(Machine& machine, std::uint64_t chunk) {
    MachineState& s = machine.State;
    // Saturates at the largest count, as a very large chunk would otherwise wrap to an end already
    // passed.
    const std::uint64_t chunkEnd = chunk > UINT64_MAX - executed_ ? UINT64_MAX : executed_ + chunk;
    const bool singleStep = kind_ == RunKind::StepOver && !hasTarget_;
    RunResult r;
    // Set by Resume: the call that waited is served before any further instruction. Its JP was
    // taken off the count when the wait began, so it is counted once the call gets past the wait.
    if (resumeCall_) {
        resumeCall_ = false;
        const CpmStop stop = cpm_->ServiceBeforeStep(machine);
        if (stop == CpmStop::NeedInput) return CpmStopped(stop);
        ++executed_;
        lastTStates_ = kCallTStates;
        if (stop != CpmStop::None) return CpmStopped(stop);
        if (singleStep) r.reason = StopReason::Done;
        else if (executed_ >= budget) r.reason = StopReason::Budget;
        if (r.reason != StopReason::Running || executed_ >= chunkEnd) return r;
    }
    for (;;) {
        const std::uint64_t before = executed_;
        r = Chunk(machine, chunkEnd - executed_);
        const bool halted = r.reason == StopReason::Halt;
        // Returns when there is no call to serve: a HALT outside the service addresses, or a chunk
        // that executed nothing or did not end at the BDOS entry.
        if (halted ? !CpmEnvironment::IsServiceAddress(s.PC) : executed_ == before || s.PC != kCpmBdos) return r;
        if (halted) --executed_;
        lastTStates_ = kCallTStates;
        const CpmStop stop = cpm_->Service(machine, halted);
        // If JP and HALT brought the count to 7, the HALT's removal leaves 6 and this leaves 5;
        // the resumed call makes it 6 again. The test keeps the unsigned count from wrapping below
        // zero.
        if (stop == CpmStop::NeedInput && executed_ > 0) --executed_;  // the JP is taken back too
        if (stop != CpmStop::None) return CpmStopped(stop);
        // The call is done: a run that stopped after the JP stops now.
        if (!halted && r.reason != StopReason::Running) return r;
        // The HALT was only the means of reaching the service, so its reason is dropped before the
        // step, budget and chunk limits are applied again.
        r.reason = StopReason::Running;
        if (halted && singleStep) r.reason = StopReason::Done;
        else if (executed_ >= budget) r.reason = StopReason::Budget;
        if (r.reason != StopReason::Running || executed_ >= chunkEnd) return r;
    }
}

void Debugger::DropWaiting() {
    if (!waiting_) return;
    waiting_ = false;
    if (hasTarget_) marks_[target_] &= static_cast<std::uint8_t>(~kMarkTarget);
    hasTarget_ = false;
}

bool Debugger::Resume(const Machine& machine) {
    // The wait can be taken up only while PC is still at the call. If PC has been moved, the run
    // is given up along with its target.
    if (!waiting_ || cpm_ == nullptr || machine.State.PC != kCpmBdosCall) {
        DropWaiting();
        return false;
    }
    // Begin is not called, so the count, starting T-states and target carry on. Were waiting_ left
    // set, Continue would keep the target mark after the next ordinary stop.
    waiting_ = false;
    active_ = true;
    stopRequested_ = false;
    resumeCall_ = true;
    return true;
}

RunResult Debugger::RunToStop(Machine& machine) {
    RunResult r;
    // Ends even if no run was begun, because Continue then answers Stopped.
    do r = Continue(machine, kRunChunk);
    while (r.reason == StopReason::Running);
    return r;
}

std::string Debugger::Describe(const RunResult& r, const Machine& machine) {
    const std::string counts = fmt::format("{} instruction{}, {} T-states", r.executed, r.executed == 1 ? "" : "s",
                                           r.tstates);
    // The address is read from the machine now, so the text is right only if PC has not moved
    // since the run stopped.
    const unsigned pc = machine.State.PC;
    switch (r.reason) {
        case StopReason::Breakpoint: return fmt::format("Stopped at breakpoint {:04X} after {}", pc, counts);
        case StopReason::Until: return fmt::format("Stopped at {:04X} after {}", pc, counts);
        case StopReason::Halt: return fmt::format("Stopped at HALT after {}", counts);
        case StopReason::Watch:
            return fmt::format("Stopped by watchpoint: {:04X} {} ({:02X} -> {:02X}) after {}", r.watch.address,
                               r.watch.write ? "written" : "read", r.watch.oldValue, r.watch.newValue, counts);
        case StopReason::Budget: return fmt::format("Stopped: budget spent after {}", counts);
        case StopReason::Done: return fmt::format("Step done at {:04X}: {}", pc, counts);
        case StopReason::Stopped: return fmt::format("Stopped by the user after {}", counts);
        case StopReason::Ended:
            return fmt::format("Program ended ({}) after {}",
                               r.cpm == CpmStop::SystemReset ? "BDOS function 0" : "warm boot", counts);
        case StopReason::Cpm:
            if (r.cpm == CpmStop::NeedInput) return std::string(CpmEnvironment::kWaitingMessage);
            return fmt::format("Stopped: {} after {}", r.cpmMessage, counts);
        case StopReason::Running: break;
    }
    return fmt::format("Running: {}", counts);
}

}  // namespace tolvar
