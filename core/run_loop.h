#pragma once
// The executor's run loop: fetch, dispatch, count and stop, for runs of one
// instruction (Single Step) or many (Multi-Step, tolvar-cli run, the
// debugger's runs, the CP/M environment). The handlers of the instructions
// are in core/z80_instructions.inc, which this function includes as its body;
// what they touch (registers, memory, the next dispatch) are the macros of
// core/run_access.inc.
//
//   run::LoopResult r = run::Run<run::Plain>(machine, limit);
//
// A run copies PC, A, the flags (packed into one F byte), the register pairs,
// SP, IX, IY and the T-state counter into locals, so that the host keeps
// them in registers and a store to emulated memory cannot make the compiler
// reload them. R and StopRequested are not touched per instruction: R is
// rebuilt from the number of instructions run (LD A,R and LD R,A fold it in
// when they execute), and StopRequested is set once, when the run ends. The
// locals go back into the MachineState before anything can observe them:
// at the end of the run, and before a marked address's hook runs. A hook
// may also have a quick check that reads the registers from the locals
// (see Pair).
//
// The first template argument is the run's policy: a struct of constexpr
// bools that says what the run checks, and for a wide run the functions
// that build and take apart its words. Every policy is its own
// instantiation, so the plain loop pays for none of the checks. The loop
// knows marks, watched bytes and ranges only as bits and numbers; what they
// mean (breakpoints, watchpoints, conditions) is the owner's, through the
// hook (debugger/ has the debugger's policies and hook).
//
//   kMarks       stop before an instruction whose PC is marked in a
//                64 KiB byte map, unless the hook says go on
//   kWatch       note data reads and writes (not opcode or operand fetches)
//                of addresses marked in a 64 KiB map, and stop after the
//                whole instruction that made the first one
//   kStepOut     stop after a RET, RET cc, RETI or RETN that leaves SP
//                above a given value
//   kLastTStates report the T-states of the last instruction run
//   kBlockBudget end the run early, after a whole instruction, once the
//                repeating block instructions (LDIR, CPIR...; up to 65,536
//                steps each) have made more than Setup::blockBudget steps,
//                so that a run of N instructions takes a bounded time
//   kWatchBesideMarks (optional, default false) the watch map lies right
//                after the mark map (marks + 65536), so one base register
//                serves both; Setup::watch is then unused
//   kWatchReads  (optional, default true; with kWatch) test reads against
//                the watch map too; false when no watched byte is watched
//                for reads, so that reads cost nothing
//   kWide        (optional, default false; with kMarks) run in Setup::wide,
//                65,537 words that hold each memory byte with its marks
//                (the last repeats the first's marks, for a pair at FFFF):
//                the low byte is the memory byte, the high byte its watch
//                bits and kWideMarkBit. Dispatch reads the whole word, so a
//                marked PC costs nothing per instruction and a watched
//                access is tested on the same base register as memory.
//                The policy's FillWide makes the words from memory, the
//                marks and the watch map when the run starts, WideToMemory
//                copies the bytes back when it ends and before a hook runs,
//                and PairClear(words, at, bit) tells whether neither of the
//                words at `at` and at + 1 has watch bit `bit`.
//                A marked PC whose mark byte names a filter (bits 3-7, see
//                MarkFilter) is decided in the loop when the filter's value
//                lies outside its range: the run goes on at once, as when
//                the hook's GoesOn says so
//   kObserveSteps, kObserveReads, kObserveWrites (optional, default false;
//                not with kWide) tell the policy of what the run does,
//                through its static functions and Setup::observer:
//                  OnStep(observer, const Step&)   after every instruction
//                  OnRead(observer, address)       a data read
//                  OnWrite(observer, address, old) a data write, before it
//                Data accesses are those a watch map sees (not opcode or
//                operand fetches); a repeating block instruction is one
//                step that reads and writes many bytes. The profiler and
//                the history (debugger/) are such observers
//   kObserveCalls (optional, default false; a kWide run too)
//                  OnCall(observer, target, sp, t)  after a taken CALL,
//                                                   CALL cc or RST: SP
//                                                   where the return
//                                                   address now lies
//                  OnReturn(observer, sp, t)        after a taken RET,
//                                                   RET cc, RETI or RETN:
//                                                   SP after the pop
//                `t` is the T-state counter with the whole instruction
//                counted. What `observer` is: Setup::observer, or, when
//                the policy has a type Context, Features::Open(
//                Setup::observer), kept in the loop's locals so that a
//                hot observer's pointers and counters stay in host
//                registers; Features::Close(context, Setup::observer) is
//                called when the run ends
//
// The flag rules are core/alu.h's; the T-states are core/isa.h's tables.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/alu.h"
#include "core/flags.h"
#include "core/isa.h"
#include "core/machine.h"

namespace tolvar::run {

// Bits of the watch map.
inline constexpr std::uint8_t kWatchReadBit = 1;
inline constexpr std::uint8_t kWatchWriteBit = 2;
// The high byte's bit of a marked address in a kWide run.
inline constexpr std::uint8_t kWideMarkBit = 4;
// Where a wide word's memory byte and mark byte lie, as bytes.
inline constexpr std::size_t kWideLow = std::endian::native == std::endian::little ? 0 : 1;
inline constexpr std::size_t kWideHigh = 1 - kWideLow;

enum class Exit : std::uint8_t {
    Limit,   // `limit` instructions ran
    Halt,    // a HALT ran (it counts)
    Mark,    // stopped before a marked PC (not run)
    Watch,   // the last instruction touched a watched address
    Return,  // the last instruction was a return that left SP above the mark
};

// The first watched addresses an instruction wrote and read, with the
// byte there before that access.
struct WatchNote {
    bool Write = false, Read = false;
    std::uint16_t WriteAddress = 0, ReadAddress = 0;
    std::uint8_t WriteOld = 0, ReadOld = 0;
};

// The register pairs a mark hook's quick check reads from a run in
// progress: AF (F packed; bits 5 and 3 zero but in chip mode), BC... PC,
// and IR (I, R).
// None reads 0.
enum class Pair : std::uint8_t { None, AF, BC, DE, HL, IX, IY, SP, PC, IR };

// The same pairs from a machine at rest.
inline unsigned ReadPair(const MachineState& s, Pair pair) {
    switch (pair) {
        case Pair::None: break;
        case Pair::AF: return static_cast<unsigned>(s.A) << 8 | FlagByte(s);
        case Pair::BC: return static_cast<unsigned>(s.B) << 8 | s.C;
        case Pair::DE: return static_cast<unsigned>(s.D) << 8 | s.E;
        case Pair::HL: return static_cast<unsigned>(s.H) << 8 | s.L;
        case Pair::IX: return s.IX;
        case Pair::IY: return s.IY;
        case Pair::SP: return s.SP;
        case Pair::PC: return s.PC;
        case Pair::IR: return static_cast<unsigned>(s.I) << 8 | s.R;
    }
    return 0;
}

// A mark's filter, for a kWide run: the run goes on at once, with no call,
// when the value ((pair >> shift) & mask), read from the run's registers,
// lies outside [lo, lo + span] (unsigned arithmetic: a lo above 0xFFFF
// never holds). A mark byte's bits 3-7 name one of Setup::filters (0:
// none); the owner sets them only where its hook would let such a PC go
// on. None reads 0 and with mask 0 passes every value.
struct MarkFilter {
    Pair pair = Pair::None;
    std::uint8_t shift = 0;
    std::uint16_t mask = 0;
    std::uint32_t lo = 0;
    std::uint32_t span = 0xFFFFFFFF;

    // True when the value, read through `read(Pair)`, lies outside.
    template <class Read>
    [[gnu::always_inline]] bool Outside(const Read& read) const {
        const unsigned x = static_cast<unsigned>(read(pair)) >> shift & mask;
        return x - lo > span;
    }
};
inline constexpr unsigned kMarkFilters = 32;
inline constexpr unsigned kMarkFilterShift = 3;

// One instruction run, for kObserveSteps: where it started, the PC and
// registers after it (AF with F packed, as Pair::AF) and its T-states. A
// HALT is a step whose `next` is its own address.
struct Step {
    std::uint16_t pc = 0, next = 0;
    unsigned af = 0, bc = 0, de = 0, hl = 0, sp = 0;
    unsigned tstates = 0;
};

struct LoopResult {
    std::uint64_t Executed = 0;
    Exit Stop = Exit::Limit;
    std::uint64_t LastTStates = 0;  // with kLastTStates, when Executed > 0
    WatchNote Watch;                // when Stop == Exit::Watch
};

struct Setup {
    const std::uint8_t* marks = nullptr;  // kMarks: nonzero = call the hook before running there
    const std::uint8_t* watch = nullptr;  // kWatch: kWatch*Bit per address
    std::uint16_t stepOutSp = 0;          // kStepOut
    bool checkFirstMark = true;           // false: the first instruction runs even when marked
    std::uint64_t blockBudget = 0;        // kBlockBudget: block-instruction steps before the run ends
    std::uint16_t* wide = nullptr;        // kWide: 65,537 words, filled by the run
    const MarkFilter* filters = nullptr;  // kWide: kMarkFilters of them, or none
    void* observer = nullptr;             // kObserve*: passed to the policy's On* functions
};

struct Plain {
    static constexpr bool kMarks = false, kWatch = false, kStepOut = false, kLastTStates = false,
                          kBlockBudget = false;
};

// The second template argument: which instruction semantics the run
// follows. Both come from the one set of handlers, which test Chip with
// `if constexpr`, so the default instantiation has none of the chip's work.
//   Spec  the workbench's own CPU (the default)
//   Nmos  the NMOS Z80 (MachineState::Chip): signed displacements, the
//         undocumented forms, flag bits 5 and 3 with the internal address
//         register, an 8-bit R, IFF1/IFF2/IM, ports that read FF, the chip's
//         T-states
struct Spec {
    static constexpr bool Chip = false;
};
struct Nmos {
    static constexpr bool Chip = true;
};

// The hook of a marked PC: true stops the run before the instruction.
// It is called with the machine written back. A hook may also have
//
//   template <class Read, class Mem>
//   bool GoesOn(std::uint8_t mark, std::uint16_t pc, const Read& read, const Mem& mem) const;
//
// called first, with `read(Pair)` answering from the run's locals and
// `mem(address)` the memory byte at a 16-bit address: true lets the run go
// on at once (the hook must not change anything then), false goes on to
// the call above.
struct StopAtEveryMark {
    bool operator()(const Machine&) const { return true; }
};

namespace detail {
// Never set: see its use in Run.
inline volatile bool gAllocationHint = false;
template <class Hook>
concept QuickMarkCheck = requires(const Hook& hook, std::uint8_t mark, std::uint16_t pc, unsigned (*read)(Pair),
                                  unsigned (*mem)(unsigned)) {
    { hook.GoesOn(mark, pc, read, mem) } -> std::convertible_to<bool>;
};
template <class Features>
constexpr bool WatchBesideMarks() {
    if constexpr (requires { Features::kWatchBesideMarks; }) return Features::kWatchBesideMarks;
    else return false;
}
template <class Features>
constexpr bool WatchReads() {
    if constexpr (requires { Features::kWatchReads; }) return Features::kWatch && Features::kWatchReads;
    else return Features::kWatch;
}
template <class Features>
constexpr bool Wide() {
    if constexpr (requires { Features::kWide; }) return Features::kWide;
    else return false;
}
template <class Features>
constexpr bool ObserveSteps() {
    if constexpr (requires { Features::kObserveSteps; }) return Features::kObserveSteps;
    else return false;
}
template <class Features>
constexpr bool ObserveReads() {
    if constexpr (requires { Features::kObserveReads; }) return Features::kObserveReads;
    else return false;
}
template <class Features>
constexpr bool ObserveWrites() {
    if constexpr (requires { Features::kObserveWrites; }) return Features::kObserveWrites;
    else return false;
}
template <class Features>
constexpr bool ObserveCalls() {
    if constexpr (requires { Features::kObserveCalls; }) return Features::kObserveCalls;
    else return false;
}
template <class Features>
[[gnu::always_inline]] inline auto OpenObserver(void* observer) {
    if constexpr (requires { typename Features::Context; }) return Features::Open(observer);
    else return observer;
}
template <class Features, class Context>
[[gnu::always_inline]] inline void CloseObserver(Context& context, void* observer) {
    if constexpr (requires { typename Features::Context; }) Features::Close(context, observer);
}
template <class Features, class Context>
[[gnu::always_inline]] inline void ObserveRead(Context& observer, unsigned address) {
    if constexpr (ObserveReads<Features>()) Features::OnRead(observer, address);
}
// The policy's pair test of a kWide run (false elsewhere: test byte by byte).
template <class Features>
[[gnu::always_inline]] inline bool WidePairClear(const std::uint8_t* words, unsigned at, std::uint8_t bit) {
    if constexpr (Wide<Features>()) return Features::PairClear(words, at, bit);
    else return false;
}

// The dispatch of a kWide run: the handler of the low byte, or of a mark
// when the high byte has kWideMarkBit.
struct WideDispatch {
    static constexpr std::size_t kSize = std::size_t{kWideMarkBit << 1} << 8;
    const void* entries[kSize];
    WideDispatch(const void* const* plain, const void* mark) {
        for (std::size_t i = 0; i < kSize; ++i) entries[i] = (i >> 8 & kWideMarkBit) != 0 ? mark : plain[i & 0xFF];
    }
    explicit WideDispatch(const void* every) {
        for (const void*& e : entries) e = every;
    }
};
}  // namespace detail

#include "core/run_access.inc"

namespace detail {
constexpr unsigned TakenExtra(std::uint8_t op) { return isa::TakenExtra(isa::Group::Unprefixed, op); }
constexpr bool FamilyAgrees(std::uint8_t first, unsigned extra, unsigned count, unsigned stride) {
    for (unsigned k = 0; k < count; ++k)
        if (TakenExtra(static_cast<std::uint8_t>(first + k * stride)) != extra) return false;
    return true;
}
}  // namespace detail

// The dispatch takes handler addresses (&&label) and jumps through them
// (goto *), GNU extensions that GCC and Clang share; they measure faster
// than a switch, whose jump table every instruction would go back to.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
template <class Features, class Semantics = Spec, class OnMark = StopAtEveryMark>
[[gnu::hot]] LoopResult Run(Machine& machine, std::uint64_t limit, const Setup& setup = {}, OnMark&& onMark = {}) {
    constexpr bool kChip = Semantics::Chip;
    // T-states: every opcode adds its not-taken figure as it is dispatched
    // (core/isa.h); a branch that is taken adds the difference to its taken
    // figure, and a repeating block instruction the repeat figure for each
    // iteration after which it goes on. One difference serves each family,
    // so all its conditions must agree.
    constexpr unsigned kDjnzTaken = detail::TakenExtra(0x10);
    constexpr unsigned kJrTaken = detail::TakenExtra(0x20);
    constexpr unsigned kRetTaken = detail::TakenExtra(0xC0);
    constexpr unsigned kCallTaken = detail::TakenExtra(0xC4);
    static_assert(detail::FamilyAgrees(0x20, kJrTaken, 4, 8), "JR cc: one taken difference");
    static_assert(detail::FamilyAgrees(0xC0, kRetTaken, 8, 8), "RET cc: one taken difference");
    static_assert(detail::FamilyAgrees(0xC4, kCallTaken, 8, 8), "CALL cc: one taken difference");
    static_assert(detail::FamilyAgrees(0xC2, 0, 8, 8), "JP cc: the same time either way");
    constexpr unsigned kRepeatTStates = isa::Describe(isa::Group::ED, 0xB0).TStatesTaken;
    static_assert(kRepeatTStates == isa::Describe(isa::Group::ED, 0xB1).TStatesTaken &&
                  kRepeatTStates == isa::Describe(isa::Group::ED, 0xB8).TStatesTaken &&
                  kRepeatTStates == isa::Describe(isa::Group::ED, 0xB9).TStatesTaken);

    if (limit == 0) return {};
    MachineState& s = machine.State;
    std::uint8_t* const mem = machine.Mem.data();
    [[maybe_unused]] const std::uint8_t* const marks = setup.marks;
    [[maybe_unused]] const std::uint8_t* const wmap = setup.watch;
    constexpr bool kWatchBeside = detail::WatchBesideMarks<Features>();
    constexpr bool kWide = detail::Wide<Features>();
    constexpr bool kWatchReads = detail::WatchReads<Features>();
    static_assert(!kWide || Features::kMarks, "a wide run is a run with marks");
    constexpr bool kObserveSteps = detail::ObserveSteps<Features>();
    constexpr bool kObserveReads = detail::ObserveReads<Features>();
    constexpr bool kObserveWrites = detail::ObserveWrites<Features>();
    constexpr bool kObserveCalls = detail::ObserveCalls<Features>();
    static_assert(!kWide || !(kObserveSteps || kObserveReads || kObserveWrites), "an observed run is narrow");
    [[maybe_unused]] auto observer = detail::OpenObserver<Features>(setup.observer);
    [[maybe_unused]] std::uint16_t stepPc = 0;  // kObserveSteps: where the instruction started
    [[maybe_unused]] std::uint64_t stepT = 0;
    [[maybe_unused]] std::uint16_t* const wide = setup.wide;
    [[maybe_unused]] std::uint8_t* const wideBytes = reinterpret_cast<std::uint8_t*>(setup.wide);
    [[maybe_unused]] const unsigned stepOutSp = setup.stepOutSp;
    [[maybe_unused]] std::uint64_t blockBudget = setup.blockBudget;
    LoopResult result;
    WatchNote& note = result.Watch;
    [[maybe_unused]] bool steppedOut = false;

    std::uint16_t pc = s.PC;
    unsigned a = s.A, f = PackFlags(s) | (kChip ? s.F & alu::kFlagXY : 0u);
    unsigned bc = static_cast<unsigned>(s.B) << 8 | s.C;
    unsigned de = static_cast<unsigned>(s.D) << 8 | s.E;
    unsigned hl = static_cast<unsigned>(s.H) << 8 | s.L;
    unsigned sp = s.SP;
    // IX and IY, used only by DD/FD instructions, stay in the machine state
    // in the loops with marks or a watch map, which leaves the host
    // registers they would take to the maps' base and the other locals.
    constexpr bool kIndexInState = Features::kMarks || Features::kWatch;
    [[maybe_unused]] unsigned ix = s.IX, iy = s.IY;
#define TOLVAR_IX (kIndexInState ? static_cast<unsigned>(s.IX) : ix)
#define TOLVAR_IY (kIndexInState ? static_cast<unsigned>(s.IY) : iy)
    // R = (rBase + instructions run) & 7F. In chip mode every prefix adds
    // one to rBase (the chip counts opcode fetches), and bit 7 is r7's.
    unsigned rBase = kChip ? s.R & 0x7Fu : s.R;
    [[maybe_unused]] unsigned r7 = s.R & 0x80u;
    [[maybe_unused]] unsigned wz = s.WZ;  // chip mode: the internal address register
    std::uint64_t t = s.TStates;
    [[maybe_unused]] std::uint64_t tStart = t;
    std::uint64_t left = limit;
    bool halted = false;
    Exit exit = Exit::Limit;
    unsigned op = 0;
    unsigned x = 0;          // the index register of a DD/FD instruction
    bool xIsIY = false;
    unsigned xea = 0;        // (X+d) of a DD/FD CB instruction

#include "core/z80_dispatch.inc"
    static_assert(isa::kIndexTStates[0xCB] == 0, "DD CB: the op after the displacement carries the time");

    [[maybe_unused]] const void* const* wideDispatch = nullptr;
    [[maybe_unused]] const void* const* wideStop = nullptr;  // every entry wide_stop
    // A kWide run's mark filters, by the number a mark byte names: where
    // the value is read from, and the range.
    [[maybe_unused]] const void* filterRead[kMarkFilters];
    [[maybe_unused]] std::uint32_t filterLo[kMarkFilters], filterSpan[kMarkFilters];
    [[maybe_unused]] unsigned filterShift[kMarkFilters], filterMask[kMarkFilters];
    [[maybe_unused]] unsigned filter = 0, filterValue = 0;
    if constexpr (kWide) {
        static const detail::WideDispatch table(dispatch, &&wide_mark);
        static const detail::WideDispatch stopTable(&&wide_stop);
        wideDispatch = table.entries;
        wideStop = stopTable.entries;
        Features::FillWide(wide, mem, marks, !Features::kWatch ? nullptr : kWatchBeside ? marks + 0x10000 : wmap);
        // By Pair: None, AF, BC, DE, HL, IX, IY, SP, PC, IR.
        static const void* const readPair[] = {&&wide_marked, &&filter_af, &&filter_bc, &&filter_de, &&filter_hl,
                                               &&filter_ix,   &&filter_iy, &&filter_sp, &&filter_pc, &&filter_ir};
        filterRead[0] = &&wide_marked;
        for (unsigned k = 1; k < kMarkFilters; ++k) {
            const MarkFilter m = setup.filters != nullptr ? setup.filters[k] : MarkFilter{};
            filterRead[k] = readPair[static_cast<unsigned>(m.pair)];
            // A's range, the commonest, needs no shift or mask.
            if (m.pair == Pair::AF && m.shift == 8 && m.mask == 0xFF) filterRead[k] = &&filter_a;
            filterShift[k] = m.shift;
            filterMask[k] = m.mask;
            filterLo[k] = m.lo;
            filterSpan[k] = m.span;
        }
    }

    // GCC gives this function's locals host registers by its estimate of
    // how often each block runs. An edge from here into the DD/FD CB group,
    // never taken (nothing sets the flag; it is volatile only so that the
    // compiler keeps the edge), leads it to keep the instruction count and
    // the T-states in registers in the loops with marks: without it the
    // debugger's wide loop spills them, 2-3 host instructions on every
    // emulated one (docs/cpu.md).
    if (detail::gAllocationHint) {
        x = TOLVAR_IX;
        goto index_cb_group;
    }
    if (!setup.checkFirstMark) goto execute;
    goto check_mark;

    // Every handler ends with TOLVAR_NEXT, which counts the instruction and
    // dispatches the next one through the table (one indirect jump per
    // handler, so each opcode's successor is predicted on its own).
wide_mark:  // a kWide run dispatched a marked word: its filter first
    __attribute__((unused));
    if constexpr (kWide) {
        filter = marks[static_cast<std::uint16_t>(pc - 1)] >> kMarkFilterShift;
        goto *filterRead[filter];
    }
    goto wide_marked;
filter_a: __attribute__((unused)); filterValue = a; goto filter_range;
filter_af: __attribute__((unused)); filterValue = a << 8 | f; goto filter_test;
filter_bc: __attribute__((unused)); filterValue = bc; goto filter_test;
filter_de: __attribute__((unused)); filterValue = de; goto filter_test;
filter_hl: __attribute__((unused)); filterValue = hl; goto filter_test;
filter_ix: __attribute__((unused)); filterValue = TOLVAR_IX; goto filter_test;
filter_iy: __attribute__((unused)); filterValue = TOLVAR_IY; goto filter_test;
filter_sp: __attribute__((unused)); filterValue = sp; goto filter_test;
filter_pc: __attribute__((unused)); filterValue = (pc - 1u) & 0xFFFF; goto filter_test;
filter_ir: __attribute__((unused)); {
    const std::uint64_t done = limit - left;
    filterValue = static_cast<unsigned>(s.I) << 8 |
                  (done == 0 ? s.R : ((rBase + static_cast<unsigned>(done)) & 0x7F) | (kChip ? r7 : 0u));
    goto filter_test;
}
filter_test:
    __attribute__((unused));
    filterValue = filterValue >> filterShift[filter] & filterMask[filter];
filter_range:
    __attribute__((unused));
    if constexpr (kWide) {
        // Outside: the instruction runs (its handler notes tStart).
        if (filterValue - filterLo[filter] > filterSpan[filter]) goto *dispatch[op & 0xFF];
    }
wide_marked:  // the slow path of a marked word: back to its opcode
    __attribute__((unused));
    if constexpr (kWide) --pc;
check_mark:
    if constexpr (Features::kMarks) {
        if ([[maybe_unused]] const std::uint8_t mark = marks[pc]) [[unlikely]] {
            if constexpr (detail::QuickMarkCheck<OnMark>) {
                const auto read = [&](Pair pair) -> unsigned {
                    switch (pair) {
                        case Pair::None: break;
                        case Pair::AF: return a << 8 | f;
                        case Pair::BC: return bc;
                        case Pair::DE: return de;
                        case Pair::HL: return hl;
                        case Pair::IX: return TOLVAR_IX;
                        case Pair::IY: return TOLVAR_IY;
                        case Pair::SP: return sp;
                        case Pair::PC: return pc;
                        case Pair::IR: {
                            const std::uint64_t done = limit - left;
                            return static_cast<unsigned>(s.I) << 8 |
                                   (done == 0 ? s.R
                                              : ((rBase + static_cast<unsigned>(done)) & 0x7F) | (kChip ? r7 : 0u));
                        }
                    }
                    return 0;
                };
                const auto readMem = [&](unsigned address) -> unsigned { return TOLVAR_MEM(address & 0xFFFF); };
                if (onMark.GoesOn(mark, pc, read, readMem)) goto execute;
            }
            TOLVAR_WRITE_BACK();
            if constexpr (kWide) Features::WideToMemory(mem, wide);
            if (onMark(static_cast<const Machine&>(machine))) {
                exit = Exit::Mark;
                goto finished;
            }
        }
    }
execute:
    if constexpr (Features::kLastTStates) tStart = t;
    TOLVAR_STEP_START();
    op = TOLVAR_MEM(pc++);
    goto *dispatch[op];
#include "core/z80_instructions.inc"

wide_stop:  // a kWide run after an instruction that hit a watch
    __attribute__((unused));
    --pc;
    goto finished;

halt:  // HALT: no halted state; PC stays on the HALT, and the run ends.
    --pc;
    TOLVAR_STEP_END();
    --left;
    halted = true;
    exit = Exit::Halt;

finished:
    detail::CloseObserver<Features>(observer, setup.observer);
    TOLVAR_WRITE_BACK();
    if constexpr (kWide) Features::WideToMemory(mem, wide);
    result.Executed = limit - left;
    if (result.Executed != 0) s.StopRequested = halted;
    // A watch hit comes first, then a finished step out (both ended the
    // run through the count).
    if (Features::kStepOut && steppedOut) exit = Exit::Return;
    if (Features::kWatch && (note.Write || note.Read)) exit = Exit::Watch;
    result.Stop = exit;
    if constexpr (Features::kLastTStates) result.LastTStates = t - tStart;
    return result;
}
#pragma GCC diagnostic pop

#undef TOLVAR_GET_0
#undef TOLVAR_GET_1
#undef TOLVAR_GET_2
#undef TOLVAR_GET_3
#undef TOLVAR_GET_4
#undef TOLVAR_GET_5
#undef TOLVAR_GET_6
#undef TOLVAR_GET_7
#undef TOLVAR_SET_0
#undef TOLVAR_SET_1
#undef TOLVAR_SET_2
#undef TOLVAR_SET_3
#undef TOLVAR_SET_4
#undef TOLVAR_SET_5
#undef TOLVAR_SET_6
#undef TOLVAR_SET_7
#undef TOLVAR_READ
#undef TOLVAR_NARROW_READ
#undef TOLVAR_WIDE_READ
#undef TOLVAR_WATCH_STOP
#undef TOLVAR_IX
#undef TOLVAR_IY
#undef TOLVAR_WATCH_BITS
#undef TOLVAR_MEM
#undef TOLVAR_WIDE_START
#undef TOLVAR_WRITE
#undef TOLVAR_FETCH
#undef TOLVAR_INDEXED
#undef TOLVAR_OP
#undef TOLVAR_XOP
#undef TOLVAR_NEXT
#undef TOLVAR_CB_OP
#undef TOLVAR_FETCH_WORD
#undef TOLVAR_READ_WORD
#undef TOLVAR_WRITE_WORD
#undef TOLVAR_PUSH
#undef TOLVAR_PAIR_CLEAR
#undef TOLVAR_POP
#undef TOLVAR_RETURNED
#undef TOLVAR_CALL_TAKEN
#undef TOLVAR_RETURN_TAKEN
#undef TOLVAR_END_AFTER_THIS
#undef TOLVAR_BLOCK_WORK
#undef TOLVAR_WRITE_BACK
#undef TOLVAR_STEP_START
#undef TOLVAR_STEP_END

}  // namespace tolvar::run
