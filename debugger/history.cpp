#include "debugger/history.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "debugger/debugger.h"

namespace tolvar {

namespace {

// BIOS CONIN, the vector that waits for a key.
constexpr std::uint16_t kCpmConinVector = kCpmBios + 3 * 3;

// The history's own loop: Single Step and Multi-Step recorded, and the
// re-execution of recorded instructions (going to a point, and a reverse
// run scanning an interval for watched bytes). One policy, told every
// step, read and write; the history's mode says what it does with them.
struct HistoryLoop : run::Plain {
    static constexpr bool kObserveSteps = true, kObserveReads = true, kObserveWrites = true;
    static void OnStep(void* observer, const run::Step& step) { static_cast<History*>(observer)->LoopStep(step); }
    static void OnRead(void* observer, unsigned address) { static_cast<History*>(observer)->LoopRead(address); }
    static void OnWrite(void* observer, unsigned address, unsigned old) {
        static_cast<History*>(observer)->LoopWrite(address, old);
    }
};

run::LoopResult RunLoop(Machine& machine, std::uint64_t limit, History* history) {
    run::Setup setup;
    setup.observer = history;
    if (machine.State.Chip) return run::Run<HistoryLoop, run::Nmos>(machine, limit, setup);
    return run::Run<HistoryLoop>(machine, limit, setup);
}

// The registers, flags and counters, field by field (StopRequested is the
// runs' own business and not a change).
bool SameState(const MachineState& a, const MachineState& b) {
    return a.A == b.A && a.F == b.F && a.B == b.B && a.C == b.C && a.D == b.D && a.E == b.E && a.H == b.H &&
           a.L == b.L && a.A_ == b.A_ && a.F_ == b.F_ && a.B_ == b.B_ && a.C_ == b.C_ && a.D_ == b.D_ &&
           a.E_ == b.E_ && a.H_ == b.H_ && a.L_ == b.L_ && a.I == b.I && a.R == b.R && a.IX == b.IX &&
           a.IY == b.IY && a.SP == b.SP && a.PC == b.PC && a.FlagS == b.FlagS && a.FlagZ == b.FlagZ &&
           a.FlagH == b.FlagH && a.FlagPV == b.FlagPV && a.FlagN == b.FlagN && a.FlagC == b.FlagC &&
           a.Chip == b.Chip && a.IFF1 == b.IFF1 && a.IFF2 == b.IFF2 && a.IM == b.IM && a.WZ == b.WZ &&
           a.TStates == b.TStates;
}

// Data writes per instruction the write log is sized for.
constexpr std::uint64_t kWritesPerInstruction = 4;

}  // namespace

History::History(std::uint64_t length) { SetLength(length); }

void History::SetLength(std::uint64_t length) {
    length_ = std::max<std::uint64_t>(length, 1);
    interval_ = std::clamp<std::uint64_t>(std::bit_ceil(length_) / 8, 64, 131072);
    records_.reset();
    writeRing_.reset();
    next_ = nullptr;
    writes_ = nullptr;
    Clear();
}

void History::Allocate() {
    // A run of interval_ must fit beside the length kept and the oldest
    // interval, which goes whole.
    // Left uninitialised: only what a run has written is ever read.
    recordSize_ = std::bit_ceil(length_ + 2 * interval_);
    records_ = std::make_unique_for_overwrite<std::uint32_t[]>(recordSize_);
    recordMask_ = recordSize_ - 1;
    writeSize_ = std::bit_ceil(kWritesPerInstruction * length_);
    writeRing_ = std::make_unique_for_overwrite<std::uint32_t[]>(writeSize_);
    writes_ = writeRing_.get();
    writeMask_ = writeSize_ - 1;
}

std::uint64_t History::Bytes() const {
    std::uint64_t n = (recordSize_ + writeSize_) * sizeof(std::uint32_t) + sizeof(shadow_);
    for (const Checkpoint& c : checkpoints_) n += sizeof(Checkpoint) + c.edit.size() * sizeof(std::uint32_t);
    return n;
}

void History::Clear() {
    checkpoints_.clear();
    first_ = end_ = cur_ = 0;
    writeEnd_ = 0;
    started_ = false;
    replaying_ = false;
    pending_ = false;
}

std::uint64_t History::WriteStart(std::uint64_t index) const {
    if (index == first_) return checkpoints_.front().writeStart;
    const std::uint32_t low = WriteEndAt(index - 1);
    return writeEnd_ - static_cast<std::uint32_t>(static_cast<std::uint32_t>(writeEnd_) - low);
}

std::size_t History::CheckpointAt(std::uint64_t index) const {
    const auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), index,
                                     [](std::uint64_t i, const Checkpoint& c) { return i < c.index; });
    return static_cast<std::size_t>(it - checkpoints_.begin()) - 1;
}

bool History::Changed(const Machine& machine) const {
    return !SameState(machine.State, shadow_.State) ||
           std::memcmp(machine.Mem.data(), shadow_.Mem.data(), machine.Mem.size()) != 0;
}

void History::Leave(const Machine& machine) { shadow_ = machine; }

const History::Checkpoint* History::EditAt(std::uint64_t index) const {
    if (checkpoints_.empty() || index < first_ || index > end_) return nullptr;
    const Checkpoint& c = checkpoints_[CheckpointAt(index)];
    return c.index == index && c.isEdit ? &c : nullptr;
}

bool History::IsRecordedChange(const Machine& machine) const {
    const Checkpoint* c = cur_ < end_ ? EditAt(cur_) : nullptr;
    if (c == nullptr || !SameState(machine.State, c->state)) return false;
    // Every byte of the change holds its new value, and no other byte moved
    // (a change's bytes all differ, old from new).
    for (std::uint32_t e : c->edit)
        if (machine.Mem[e >> 16] != static_cast<std::uint8_t>(e) ||
            shadow_.Mem[e >> 16] != static_cast<std::uint8_t>(e >> 8))
            return false;
    std::size_t moved = 0;
    for (std::size_t a = 0; a < machine.Mem.size(); ++a) moved += machine.Mem[a] != shadow_.Mem[a];
    return moved == c->edit.size();
}

void History::Sync(const Machine& machine) {
    if (!started_ || !Changed(machine)) return;
    pending_ = false;
    if (cur_ != end_) {
        // Going forward made the change recorded here again (a CP/M call
        // served with the same outcome): the history holds.
        if (IsRecordedChange(machine)) {
            Leave(machine);
            return;
        }
        Truncate();
    }
    Checkpoint* last = checkpoints_.empty() ? nullptr : &checkpoints_.back();
    if (last != nullptr && last->index == end_ && end_ == first_) {
        // Nothing recorded yet: the change only moves the start.
        last->state = machine.State;
        Leave(machine);
        return;
    }
    // The bytes it changed, old and new; a change right after another
    // joins it.
    std::vector<std::uint32_t> edit;
    const bool join = last != nullptr && last->index == end_ && last->isEdit;
    if (join) {
        std::vector<std::int16_t> old(65536, -1);
        for (std::uint32_t e : last->edit) old[e >> 16] = static_cast<std::int16_t>(e >> 8 & 0xFF);
        for (unsigned a = 0; a < 65536; ++a)
            if (old[a] < 0 && shadow_.Mem[a] != machine.Mem[a]) old[a] = shadow_.Mem[a];
        for (unsigned a = 0; a < 65536; ++a)
            if (old[a] >= 0 && old[a] != machine.Mem[a])
                edit.push_back(a << 16 | static_cast<unsigned>(old[a]) << 8 | machine.Mem[a]);
    } else {
        for (unsigned a = 0; a < 65536; ++a)
            if (shadow_.Mem[a] != machine.Mem[a])
                edit.push_back(a << 16 | static_cast<unsigned>(shadow_.Mem[a]) << 8 | machine.Mem[a]);
    }
    if (last != nullptr && last->index == end_) {
        last->state = machine.State;
        last->edit = std::move(edit);
        last->isEdit = true;
    } else {
        Checkpoint c;
        c.index = end_;
        c.writeStart = writeEnd_;
        c.state = machine.State;
        c.edit = std::move(edit);
        c.isEdit = true;
        checkpoints_.push_back(std::move(c));
    }
    Leave(machine);
}

void History::Truncate() {
    const std::uint64_t writes = WriteStart(cur_);
    while (!checkpoints_.empty() && checkpoints_.back().index > cur_) checkpoints_.pop_back();
    end_ = cur_;
    writeEnd_ = writes;
}

void History::MakeRoom() {
    while (checkpoints_.size() > 1 && end_ + interval_ - first_ > recordSize_) {
        checkpoints_.pop_front();
        first_ = checkpoints_.front().index;
        if (cur_ < first_) cur_ = first_;
    }
}

std::uint64_t History::Begin(const Machine& machine) {
    if (!started_) {
        if (!records_) Allocate();
        started_ = true;
        Checkpoint c;
        c.index = end_;
        c.writeStart = writeEnd_;
        c.state = machine.State;
        checkpoints_.push_back(std::move(c));
        first_ = cur_ = end_;
        Leave(machine);
    } else {
        Sync(machine);
        if (pending_) {
            // The run goes on without the change recorded here (nobody
            // applied it): the history goes on from the machine as it is.
            pending_ = false;
            Truncate();
            if (checkpoints_.size() > 1 && checkpoints_.back().index == cur_ && checkpoints_.back().isEdit)
                checkpoints_.pop_back();
        } else if (cur_ != end_) {
            // Forward through the history: the run re-executes the recorded
            // instructions and writes the same records again, up to the next
            // checkpoint (where a change made between runs may come back).
            replaying_ = true;
            logEnd_ = writeEnd_;
            writeEnd_ = WriteStart(cur_);
            beginEnd_ = cur_;
            next_ = records_.get() + (cur_ & recordMask_);
            const std::size_t next = CheckpointAt(cur_) + 1;
            const std::uint64_t stop = next < checkpoints_.size() ? checkpoints_[next].index : end_;
            return std::min(stop - cur_, recordSize_ - (cur_ & recordMask_));
        }
    }
    if (end_ - checkpoints_.back().index >= interval_) {
        Checkpoint c;
        c.index = end_;
        c.writeStart = writeEnd_;
        c.state = machine.State;
        checkpoints_.push_back(std::move(c));
    }
    MakeRoom();
    beginWrites_ = writeEnd_;
    beginEnd_ = end_;
    next_ = records_.get() + (end_ & recordMask_);
    // The run stops at the next checkpoint and at the ring's end, so that
    // its records lie one after another.
    return std::min(interval_ - (end_ - checkpoints_.back().index), recordSize_ - (end_ & recordMask_));
}

void History::End(const Machine& machine) {
    if (replaying_) {
        replaying_ = false;
        const std::uint64_t ran = static_cast<std::uint64_t>(next_ - (records_.get() + (beginEnd_ & recordMask_)));
        cur_ += ran;
        writeEnd_ = logEnd_;
        // Stopped where a change made between runs comes back: the next
        // chunk (ApplyPending) or the CP/M call (ReplayCall) applies it.
        pending_ = ran > 0 && EditAt(cur_) != nullptr;
        Leave(machine);
        return;
    }
    end_ += static_cast<std::uint64_t>(next_ - (records_.get() + (beginEnd_ & recordMask_)));
    const std::uint64_t capacity = writeSize_;
    if (writeEnd_ - beginWrites_ > capacity) {
        // This run alone wrote more than the log holds: the history starts
        // again here.
        Clear();
        Begin(machine);
        return;
    }
    // The oldest intervals whose writes the log no longer holds go.
    while (checkpoints_.size() > 1 && writeEnd_ - checkpoints_.front().writeStart > capacity) {
        checkpoints_.pop_front();
        first_ = checkpoints_.front().index;
    }
    if (writeEnd_ - checkpoints_.front().writeStart > capacity) {
        Clear();
        Begin(machine);
        return;
    }
    cur_ = end_;
    Leave(machine);
}

MultiStepResult History::RunRecorded(Machine& machine, std::uint64_t limit) {
    ApplyPending(machine);
    MultiStepResult result;
    while (result.Executed < limit) {
        const std::uint64_t room = Begin(machine);
        const std::uint64_t n = std::min(room, limit - result.Executed);
        mode_ = Mode::Record;
        const run::LoopResult ran = RunLoop(machine, n, this);
        mode_ = Mode::Replay;
        End(machine);
        result.Executed += ran.Executed;
        if (ran.Stop == run::Exit::Halt || ran.Executed < n) break;
    }
    result.Halted = result.Executed > 0 && machine.State.StopRequested;
    return result;
}

bool History::RunForward(Machine& machine, std::uint64_t limit, bool calls, MultiStepResult& result) {
    ApplyPending(machine);
    Sync(machine);
    while (started_ && result.Executed < limit && cur_ < end_) {
        // Up to the next checkpoint, where a change made between runs comes back.
        const std::size_t next = CheckpointAt(cur_) + 1;
        const std::uint64_t stop = next < checkpoints_.size() ? checkpoints_[next].index : end_;
        const run::LoopResult ran = RunLoop(machine, std::min(limit - result.Executed, stop - cur_), this);
        cur_ += ran.Executed;
        result.Executed += ran.Executed;
        bool edited = false;
        if (const Checkpoint* c = ran.Executed > 0 ? EditAt(cur_) : nullptr) {
            if (calls && CpmEnvironment::IsServiceAddress(machine.State.PC)) {
                // A CP/M call's result: the caller serves the call (ReplayCall).
                pending_ = true;
                Leave(machine);
                result.Halted = machine.State.StopRequested;
                return true;
            }
            for (std::uint32_t e : c->edit) machine.Mem[e >> 16] = static_cast<std::uint8_t>(e);
            machine.State = c->state;
            edited = true;
        }
        if (ran.Stop == run::Exit::Halt && !edited) {
            Leave(machine);
            result.Halted = true;
            return true;
        }
    }
    if (started_) Leave(machine);
    return false;
}

MultiStepResult History::Run(Machine& machine, std::uint64_t limit) {
    MultiStepResult result;
    if (RunForward(machine, limit, false, result)) return result;
    const MultiStepResult rest = RunRecorded(machine, limit - result.Executed);
    result.Executed += rest.Executed;
    result.Halted = result.Executed > 0 && machine.State.StopRequested;
    return result;
}

// CpmEnvironment::Run's loop, with the history's runs and recorded calls.
CpmRunResult History::RunCpm(Machine& machine, CpmEnvironment& environment, std::uint64_t limit) {
    MachineState& s = machine.State;
    CpmRunResult r;
    for (;;) {
        MultiStepResult ran;
        if (!RunForward(machine, limit - r.Executed, true, ran)) {
            const MultiStepResult rest = RunRecorded(machine, limit - r.Executed - ran.Executed);
            ran.Executed += rest.Executed;
        }
        r.Executed += ran.Executed;
        const bool halted = ran.Executed > 0 && s.StopRequested;
        // A call is served when its HALT stopped the run, or when the count
        // ran out right after the JP at 0005.
        if (ran.Executed == 0 || !CpmEnvironment::IsServiceAddress(s.PC) || (!halted && s.PC != kCpmBdos)) {
            r.Halted = halted;
            return r;
        }
        if (halted) --r.Executed;
        const Replayed replayed = ReplayCall(machine);
        const CpmStop stop = replayed == Replayed::No ? environment.Service(machine, halted) : CpmStop::None;
        if ((stop == CpmStop::NeedInput || replayed == Replayed::Retried) && r.Executed > 0 &&
            s.PC == kCpmBdosCall)
            --r.Executed;
        if (stop != CpmStop::None) {
            r.Stop = stop;
            r.Message = environment.Message();
            return r;
        }
        if (r.Executed >= limit) return r;
    }
}

void History::ApplyPending(Machine& machine) {
    // A change made by the user meanwhile is Sync's (it goes first).
    if (!pending_ || Changed(machine)) return;
    pending_ = false;
    const Checkpoint* c = EditAt(cur_);
    if (c == nullptr) return;
    for (std::uint32_t e : c->edit) machine.Mem[e >> 16] = static_cast<std::uint8_t>(e);
    machine.State = c->state;
    Leave(machine);
}

History::Replayed History::ReplayCall(Machine& machine) {
    if (!started_ || (!pending_ && cur_ >= end_) || Changed(machine)) return Replayed::No;
    // The call's result is recorded here, or one instruction on, after the
    // HALT at the service address that a run of another length stopped on.
    const std::uint16_t pc = machine.State.PC;
    std::uint64_t at = cur_;
    if (!pending_) {
        if (machine.Mem[pc] != 0x76 || WriteStart(cur_ + 1) != WriteStart(cur_)) return Replayed::No;
        at = cur_ + 1;
    }
    const Checkpoint* c = EditAt(at);
    pending_ = false;
    if (c == nullptr) return Replayed::No;
    const std::uint16_t after = c->state.PC;
    Replayed replayed = Replayed::Served;
    if ((pc == kCpmBdos && after == kCpmBdosCall) || (pc == kCpmConinVector && after == pc)) {
        // A wait: replayed when the history goes on after it.
        if (at == end_) return Replayed::No;
        replayed = Replayed::Retried;
    } else if (after == pc) {
        // The program stopped there: the call says so again.
        return Replayed::No;
    }
    cur_ = at;
    for (std::uint32_t e : c->edit) machine.Mem[e >> 16] = static_cast<std::uint8_t>(e);
    machine.State = c->state;
    Leave(machine);
    return replayed;
}

// --- The loop's calls ------------------------------------------------------

void History::LoopStep(const run::Step& step) {
    if (mode_ == Mode::Record) {
        Step(step);
    } else if (mode_ == Mode::Scan) {
        if (scanHit_) scanHits_.push_back({scanIndex_, scanAddress_, scanWrite_ ? HitKind::Write : HitKind::Read});
        scanHit_ = false;
        if (scanEach_) scanEach_(scanIndex_, step);
        ++scanIndex_;
    }
}

void History::LoopRead(unsigned address) {
    if (mode_ == Mode::Scan && scanWatch_ != nullptr && !scanHit_ && (scanWatch_[address] & run::kWatchReadBit) != 0) {
        scanHit_ = true;
        scanWrite_ = false;
        scanAddress_ = static_cast<std::uint16_t>(address);
    }
}

void History::LoopWrite(unsigned address, unsigned old) {
    if (mode_ == Mode::Record) {
        Write(address, old);
    } else if (mode_ == Mode::Scan && scanWatch_ != nullptr && !scanHit_ &&
               (scanWatch_[address] & run::kWatchWriteBit) != 0) {
        scanHit_ = true;
        scanWrite_ = true;
        scanAddress_ = static_cast<std::uint16_t>(address);
    }
}

// --- Moving ----------------------------------------------------------------

void History::Replay(Machine& machine, std::uint64_t n) {
    while (n > 0) {
        const run::LoopResult ran = RunLoop(machine, n, this);
        if (ran.Executed == 0) break;
        n -= ran.Executed;
    }
}

void History::UndoBetween(Machine& machine, std::uint64_t from, std::uint64_t to) {
    auto undo = [&](std::uint64_t start, std::uint64_t stop) {
        for (std::uint64_t i = stop; i-- > start;) {
            const std::uint32_t e = writes_[i & writeMask_];
            machine.Mem[e >> 8 & 0xFFFF] = static_cast<std::uint8_t>(e);
        }
    };
    std::uint64_t w = WriteStart(to);
    for (std::size_t k = CheckpointAt(to) + 1; k-- > 0;) {
        const Checkpoint& c = checkpoints_[k];
        if (c.index <= from) break;
        undo(c.writeStart, w);
        w = c.writeStart;
        for (std::size_t j = c.edit.size(); j-- > 0;)
            machine.Mem[c.edit[j] >> 16] = static_cast<std::uint8_t>(c.edit[j] >> 8);
    }
    undo(WriteStart(from), w);
}

void History::GoTo(Machine& machine, std::uint64_t target) {
    if (target < cur_) {
        const Checkpoint& c = checkpoints_[CheckpointAt(target)];
        UndoBetween(machine, c.index, cur_);
        machine.State = c.state;
        Replay(machine, target - c.index);
    } else if (target > cur_) {
        std::uint64_t at = cur_;
        for (std::size_t k = CheckpointAt(cur_) + 1; k < checkpoints_.size() && checkpoints_[k].index <= target; ++k) {
            const Checkpoint& c = checkpoints_[k];
            Replay(machine, c.index - at);
            at = c.index;
            if (c.isEdit) {
                for (std::uint32_t e : c.edit) machine.Mem[e >> 16] = static_cast<std::uint8_t>(e);
                machine.State = c.state;
            }
        }
        Replay(machine, target - at);
    }
    cur_ = target;
    Leave(machine);
}

void History::ScanInterval(Machine& machine, std::size_t ci, std::uint64_t segEnd,
                           std::function<void(std::uint64_t, const run::Step&)> each) {
    const std::uint64_t lo = checkpoints_[ci].index;
    GoTo(machine, lo);
    scanEach_ = std::move(each);
    scanHits_.clear();
    scanHit_ = false;
    scanIndex_ = lo;
    mode_ = Mode::Scan;
    Replay(machine, segEnd - lo);
    mode_ = Mode::Replay;
    scanEach_ = nullptr;
    UndoBetween(machine, lo, segEnd);
    machine.State = checkpoints_[ci].state;
}

std::uint64_t History::StepBack(Machine& machine, std::uint64_t n) {
    ApplyPending(machine);
    Sync(machine);
    if (!started_) return 0;
    const std::uint64_t k = std::min(n, cur_ - first_);
    GoTo(machine, cur_ - k);
    return k;
}

std::uint64_t History::Forward(Machine& machine, std::uint64_t n) {
    ApplyPending(machine);
    Sync(machine);
    if (!started_) return 0;
    const std::uint64_t k = std::min(n, end_ - cur_);
    GoTo(machine, cur_ + k);
    return k;
}

std::uint64_t History::StepBackOver(Machine& machine) {
    ApplyPending(machine);
    Sync(machine);
    if (!started_ || cur_ == first_) return 0;
    const std::uint64_t start = cur_;
    const unsigned sp = machine.State.SP;
    const std::uint64_t last = cur_ - 1;
    GoTo(machine, last);
    // A return taken: back to the last instruction before which SP was as
    // high as after the return (the call), interval by interval.
    if (IsReturnInstruction(machine.Mem, machine.State.PC) && machine.State.SP < sp) {
        std::vector<std::uint16_t> before;  // SP before each instruction of the interval
        for (std::uint64_t segEnd = last; segEnd > first_;) {
            const std::size_t ci = CheckpointAt(segEnd - 1);
            const std::uint64_t lo = checkpoints_[ci].index;
            before.assign(1, checkpoints_[ci].state.SP);
            ScanInterval(machine, ci, segEnd,
                         [&](std::uint64_t, const run::Step& step) { before.push_back(static_cast<std::uint16_t>(step.sp)); });
            for (std::uint64_t j = segEnd; j-- > lo;) {
                if (before[j - lo] >= sp) {
                    GoTo(machine, j);
                    return start - cur_;
                }
            }
            segEnd = lo;
        }
        GoTo(machine, last);
    }
    return start - cur_;
}

bool History::WhoWrote(Machine& machine, std::uint16_t address) {
    ApplyPending(machine);
    Sync(machine);
    if (!started_) return false;
    const std::uint64_t low = WriteStart(first_);
    for (std::uint64_t w = WriteStart(cur_); w-- > low;) {
        if ((writes_[w & writeMask_] >> 8) != address) continue;
        // The instruction whose writes hold w: the last i with WriteStart(i) <= w.
        std::uint64_t lo = first_, hi = cur_ - 1;
        while (lo < hi) {
            const std::uint64_t mid = lo + (hi - lo + 1) / 2;
            if (WriteStart(mid) <= w) lo = mid;
            else hi = mid - 1;
        }
        GoTo(machine, lo);
        return true;
    }
    return false;
}

History::ReverseResult History::ReverseRun(Machine& machine, Debugger& debugger,
                                           const std::function<bool(const Machine&)>& goOn) {
    ApplyPending(machine);
    Sync(machine);
    ReverseResult result;
    if (!started_) return result;
    const std::uint64_t start = cur_;
    // 1: a breakpoint that always stops, 2: one with a condition.
    std::vector<std::uint8_t> breaks(65536, 0);
    for (const auto& [address, bp] : debugger.Breakpoints())
        if (bp.enabled) breaks[address] = bp.condition.Always() ? 1 : 2;
    std::vector<std::uint8_t> watch(65536, 0);
    bool anyWatch = false;
    for (const Watchpoint& w : debugger.Watchpoints()) {
        if (!w.enabled) continue;
        anyWatch = true;
        std::uint8_t bits = 0;
        if ((w.access & kWatchRead) != 0) bits |= run::kWatchReadBit;
        if ((w.access & kWatchWrite) != 0) bits |= run::kWatchWriteBit;
        for (std::uint32_t k = 0; k < w.length; ++k) watch[(w.address + k) & 0xFFFF] |= bits;
    }
    std::uint64_t segEnd = cur_;
    std::vector<Hit> hits;
    while (segEnd > first_) {
        // Re-execute the interval, noting the instructions at breakpoints
        // and those that touched a watched byte, then go back to its start.
        const std::size_t ci = CheckpointAt(segEnd - 1);
        const std::uint64_t lo = checkpoints_[ci].index;
        hits.clear();
        scanWatch_ = anyWatch ? watch.data() : nullptr;
        ScanInterval(machine, ci, segEnd, [&](std::uint64_t index, const run::Step& step) {
            if (breaks[step.pc] != 0) hits.push_back({index, step.pc, HitKind::Break});
        });
        scanWatch_ = nullptr;
        hits.insert(hits.end(), scanHits_.begin(), scanHits_.end());
        // The latest first; at one instruction a breakpoint (before it) first.
        std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
            return a.index != b.index ? a.index > b.index : a.kind == HitKind::Break && b.kind != HitKind::Break;
        });
        for (const Hit& h : hits) {
            GoTo(machine, h.index);
            if (h.kind == HitKind::Break) {
                if (breaks[h.address] == 2 && !debugger.Breakpoints().at(h.address).condition.Evaluate(machine))
                    continue;
                debugger.CountHit(h.address);
                if (goOn && goOn(machine)) continue;
                result.Reason = Stop::Breakpoint;
            } else {
                result.Reason = Stop::Watch;
                result.Address = h.address;
                result.Write = h.kind == HitKind::Write;
            }
            result.Steps = start - cur_;
            return result;
        }
        segEnd = lo;
    }
    GoTo(machine, first_);
    result.Reason = Stop::Start;
    result.Steps = start - cur_;
    return result;
}

}  // namespace tolvar
