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
//                A marked PC whose mark byte names a quick range (bits
//                3-7, see QuickRange) is decided in the loop when the
//                range's operand lies outside it: the run goes on at once,
//                as when the hook's GoesOn says so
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
// progress: AF (F packed, bits 5 and 3 zero), BC... PC, and IR (I, R).
// None reads 0.
enum class Pair : std::uint8_t { None, AF, BC, DE, HL, IX, IY, SP, PC, IR };

// The same pairs from a machine at rest.
inline unsigned ReadPair(const MachineState& s, Pair pair) {
    switch (pair) {
        case Pair::None: break;
        case Pair::AF: return static_cast<unsigned>(s.A) << 8 | PackFlags(s);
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

// A breakpoint's condition that can only hold while one register, pair
// or set of flag bits lies in [lo, lo + span] (unsigned arithmetic: a lo
// above 0xFFFF never holds). Setup::quick holds kQuickSlots of them; a
// mark byte's bits 3-7 pick one (0: none). The caller sets those bits
// only where the hook would let every PC outside the range go on.
enum class QuickOperand : std::uint8_t { None, A, F, B, C, D, E, H, L, AF, BC, DE, HL, IX, IY, SP };
struct QuickRange {
    QuickOperand operand = QuickOperand::None;
    std::uint8_t mask = 0xFF;  // F: the flag bits compared
    std::uint32_t lo = 0;
    std::uint32_t span = 0xFFFFFFFF;
};
inline constexpr unsigned kQuickSlots = 32;
inline constexpr unsigned kQuickShift = 3;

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
    const QuickRange* quick = nullptr;    // kWide: kQuickSlots ranges, or none
};

struct Plain {
    static constexpr bool kMarks = false, kWatch = false, kStepOut = false, kLastTStates = false,
                          kBlockBudget = false;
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
template <class Features, class OnMark = StopAtEveryMark>
[[gnu::hot]] LoopResult Run(Machine& machine, std::uint64_t limit, const Setup& setup = {}, OnMark&& onMark = {}) {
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
    [[maybe_unused]] std::uint16_t* const wide = setup.wide;
    [[maybe_unused]] std::uint8_t* const wideBytes = reinterpret_cast<std::uint8_t*>(setup.wide);
    [[maybe_unused]] const unsigned stepOutSp = setup.stepOutSp;
    [[maybe_unused]] std::uint64_t blockBudget = setup.blockBudget;
    LoopResult result;
    WatchNote& note = result.Watch;
    [[maybe_unused]] bool steppedOut = false;

    std::uint16_t pc = s.PC;
    unsigned a = s.A, f = PackFlags(s);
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
    unsigned rBase = s.R;  // R = (rBase + instructions run) & 7F
    std::uint64_t t = s.TStates;
    [[maybe_unused]] std::uint64_t tStart = t;
    std::uint64_t left = limit;
    bool halted = false;
    Exit exit = Exit::Limit;
    unsigned op = 0;
    unsigned x = 0;          // the index register of a DD/FD instruction
    bool xIsIY = false;
    unsigned xea = 0;        // (X+d) of a DD/FD CB instruction

    // The handler of every unprefixed opcode.
    static const void* const dispatch[256] = {
        &&op_0x00, &&op_0x01, &&op_0x02, &&op_0x03, &&op_0x04, &&op_0x05, &&op_0x06, &&op_0x07,
        &&op_0x08, &&op_0x09, &&op_0x0A, &&op_0x0B, &&op_0x0C, &&op_0x0D, &&op_0x0E, &&op_0x0F,
        &&op_0x10, &&op_0x11, &&op_0x12, &&op_0x13, &&op_0x14, &&op_0x15, &&op_0x16, &&op_0x17,
        &&op_0x18, &&op_0x19, &&op_0x1A, &&op_0x1B, &&op_0x1C, &&op_0x1D, &&op_0x1E, &&op_0x1F,
        &&op_0x20, &&op_0x21, &&op_0x22, &&op_0x23, &&op_0x24, &&op_0x25, &&op_0x26, &&op_0x27,
        &&op_0x28, &&op_0x29, &&op_0x2A, &&op_0x2B, &&op_0x2C, &&op_0x2D, &&op_0x2E, &&op_0x2F,
        &&op_0x30, &&op_0x31, &&op_0x32, &&op_0x33, &&op_0x34, &&op_0x35, &&op_0x36, &&op_0x37,
        &&op_0x38, &&op_0x39, &&op_0x3A, &&op_0x3B, &&op_0x3C, &&op_0x3D, &&op_0x3E, &&op_0x3F,
        &&op_0x40, &&op_0x41, &&op_0x42, &&op_0x43, &&op_0x44, &&op_0x45, &&op_0x46, &&op_0x47,
        &&op_0x48, &&op_0x49, &&op_0x4A, &&op_0x4B, &&op_0x4C, &&op_0x4D, &&op_0x4E, &&op_0x4F,
        &&op_0x50, &&op_0x51, &&op_0x52, &&op_0x53, &&op_0x54, &&op_0x55, &&op_0x56, &&op_0x57,
        &&op_0x58, &&op_0x59, &&op_0x5A, &&op_0x5B, &&op_0x5C, &&op_0x5D, &&op_0x5E, &&op_0x5F,
        &&op_0x60, &&op_0x61, &&op_0x62, &&op_0x63, &&op_0x64, &&op_0x65, &&op_0x66, &&op_0x67,
        &&op_0x68, &&op_0x69, &&op_0x6A, &&op_0x6B, &&op_0x6C, &&op_0x6D, &&op_0x6E, &&op_0x6F,
        &&op_0x70, &&op_0x71, &&op_0x72, &&op_0x73, &&op_0x74, &&op_0x75, &&op_0x76, &&op_0x77,
        &&op_0x78, &&op_0x79, &&op_0x7A, &&op_0x7B, &&op_0x7C, &&op_0x7D, &&op_0x7E, &&op_0x7F,
        &&op_0x80, &&op_0x81, &&op_0x82, &&op_0x83, &&op_0x84, &&op_0x85, &&op_0x86, &&op_0x87,
        &&op_0x88, &&op_0x89, &&op_0x8A, &&op_0x8B, &&op_0x8C, &&op_0x8D, &&op_0x8E, &&op_0x8F,
        &&op_0x90, &&op_0x91, &&op_0x92, &&op_0x93, &&op_0x94, &&op_0x95, &&op_0x96, &&op_0x97,
        &&op_0x98, &&op_0x99, &&op_0x9A, &&op_0x9B, &&op_0x9C, &&op_0x9D, &&op_0x9E, &&op_0x9F,
        &&op_0xA0, &&op_0xA1, &&op_0xA2, &&op_0xA3, &&op_0xA4, &&op_0xA5, &&op_0xA6, &&op_0xA7,
        &&op_0xA8, &&op_0xA9, &&op_0xAA, &&op_0xAB, &&op_0xAC, &&op_0xAD, &&op_0xAE, &&op_0xAF,
        &&op_0xB0, &&op_0xB1, &&op_0xB2, &&op_0xB3, &&op_0xB4, &&op_0xB5, &&op_0xB6, &&op_0xB7,
        &&op_0xB8, &&op_0xB9, &&op_0xBA, &&op_0xBB, &&op_0xBC, &&op_0xBD, &&op_0xBE, &&op_0xBF,
        &&op_0xC0, &&op_0xC1, &&op_0xC2, &&op_0xC3, &&op_0xC4, &&op_0xC5, &&op_0xC6, &&op_0xC7,
        &&op_0xC8, &&op_0xC9, &&op_0xCA, &&op_0xCB, &&op_0xCC, &&op_0xCD, &&op_0xCE, &&op_0xCF,
        &&op_0xD0, &&op_0xD1, &&op_0xD2, &&op_0xD3, &&op_0xD4, &&op_0xD5, &&op_0xD6, &&op_0xD7,
        &&op_0xD8, &&op_0xD9, &&op_0xDA, &&op_0xDB, &&op_0xDC, &&op_0xDD, &&op_0xDE, &&op_0xDF,
        &&op_0xE0, &&op_0xE1, &&op_0xE2, &&op_0xE3, &&op_0xE4, &&op_0xE5, &&op_0xE6, &&op_0xE7,
        &&op_0xE8, &&op_0xE9, &&op_0xEA, &&op_0xEB, &&op_0xEC, &&op_0xED, &&op_0xEE, &&op_0xEF,
        &&op_0xF0, &&op_0xF1, &&op_0xF2, &&op_0xF3, &&op_0xF4, &&op_0xF5, &&op_0xF6, &&op_0xF7,
        &&op_0xF8, &&op_0xF9, &&op_0xFA, &&op_0xFB, &&op_0xFC, &&op_0xFD, &&op_0xFE, &&op_0xFF};

    // The handler of every opcode after DD or FD; x_none for the bytes with
    // no index form.
    static const void* const indexDispatch[256] = {
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none,
        &&x_none, &&x_0x09, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none,
        &&x_none, &&x_0x19, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none,
        &&x_none, &&x_0x21, &&x_0x22, &&x_0x23, &&x_none, &&x_none, &&x_none, &&x_none,
        &&x_none, &&x_0x29, &&x_0x2A, &&x_0x2B, &&x_none, &&x_none, &&x_none, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_0x34, &&x_0x35, &&x_0x36, &&x_none,
        &&x_none, &&x_0x39, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_0x46, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_0x4E, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_0x56, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_0x5E, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_0x66, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_0x6E, &&x_none,
        &&x_0x70, &&x_0x71, &&x_0x72, &&x_0x73, &&x_0x74, &&x_0x75, &&x_none, &&x_0x77,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_0x7E, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_0x86, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_0x8E, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_0x96, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_0x9E, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_0xA6, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_0xAE, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_0xB6, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_0xBE, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_0xCB, &&x_none, &&x_none, &&x_none, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none,
        &&x_none, &&x_0xE1, &&x_none, &&x_0xE3, &&x_none, &&x_0xE5, &&x_none, &&x_none,
        &&x_none, &&x_0xE9, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none,
        &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none,
        &&x_none, &&x_0xF9, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none, &&x_none};
    static_assert(isa::kIndexTStates[0xCB] == 0, "DD CB: the op after the displacement carries the time");

    [[maybe_unused]] const void* const* wideDispatch = nullptr;
    [[maybe_unused]] const void* const* wideStop = nullptr;  // every entry wide_stop
    // A kWide run's quick ranges, by the slot a mark byte names: the test
    // of its operand, and the range.
    [[maybe_unused]] const void* quickTest[kQuickSlots];
    [[maybe_unused]] std::uint32_t quickLo[kQuickSlots], quickSpan[kQuickSlots];
    [[maybe_unused]] unsigned quickMask[kQuickSlots];
    [[maybe_unused]] unsigned quickMark = 0, quickValue = 0;
    if constexpr (kWide) {
        static const detail::WideDispatch table(dispatch, &&wide_mark);
        static const detail::WideDispatch stopTable(&&wide_stop);
        wideDispatch = table.entries;
        wideStop = stopTable.entries;
        Features::FillWide(wide, mem, marks, !Features::kWatch ? nullptr : kWatchBeside ? marks + 0x10000 : wmap);
        static const void* const operandTest[] = {&&wide_marked, &&quick_a, &&quick_f, &&quick_b, &&quick_c,
                                                  &&quick_d, &&quick_e, &&quick_h, &&quick_l, &&quick_af,
                                                  &&quick_bc, &&quick_de, &&quick_hl, &&quick_ix, &&quick_iy,
                                                  &&quick_sp};
        quickTest[0] = &&wide_marked;
        for (unsigned k = 1; k < kQuickSlots; ++k) {
            const QuickRange q = setup.quick != nullptr ? setup.quick[k] : QuickRange{};
            quickTest[k] = operandTest[static_cast<unsigned>(q.operand)];
            quickLo[k] = q.lo;
            quickSpan[k] = q.span;
            quickMask[k] = q.mask;
        }
    }

    if (!setup.checkFirstMark) goto execute;
    goto check_mark;

    // Every handler ends with TOLVAR_NEXT, which counts the instruction and
    // dispatches the next one through the table (one indirect jump per
    // handler, so each opcode's successor is predicted on its own).
wide_mark:  // a kWide run dispatched a marked word
    __attribute__((unused));
    if constexpr (kWide) {
        quickMark = marks[static_cast<std::uint16_t>(pc - 1)] >> kQuickShift;
        goto *quickTest[quickMark];
    }
    goto wide_marked;
quick_a: __attribute__((unused)); quickValue = a; goto quick_test;
quick_f: __attribute__((unused)); quickValue = f & quickMask[quickMark]; goto quick_test;
quick_b: __attribute__((unused)); quickValue = bc >> 8; goto quick_test;
quick_c: __attribute__((unused)); quickValue = bc & 0xFF; goto quick_test;
quick_d: __attribute__((unused)); quickValue = de >> 8; goto quick_test;
quick_e: __attribute__((unused)); quickValue = de & 0xFF; goto quick_test;
quick_h: __attribute__((unused)); quickValue = hl >> 8; goto quick_test;
quick_l: __attribute__((unused)); quickValue = hl & 0xFF; goto quick_test;
quick_af: __attribute__((unused)); quickValue = a << 8 | f; goto quick_test;
quick_bc: __attribute__((unused)); quickValue = bc; goto quick_test;
quick_de: __attribute__((unused)); quickValue = de; goto quick_test;
quick_hl: __attribute__((unused)); quickValue = hl; goto quick_test;
quick_ix: __attribute__((unused)); quickValue = TOLVAR_IX; goto quick_test;
quick_iy: __attribute__((unused)); quickValue = TOLVAR_IY; goto quick_test;
quick_sp: __attribute__((unused)); quickValue = sp; goto quick_test;
quick_test:
    __attribute__((unused));
    if constexpr (kWide) {
        // Outside: the instruction runs (its handler notes tStart).
        if (quickValue - quickLo[quickMark] > quickSpan[quickMark]) goto *dispatch[op & 0xFF];
    }
wide_marked:  // the slow path of a marked word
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
                                   (done == 0 ? s.R : (rBase + static_cast<unsigned>(done)) & 0x7F);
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
    op = TOLVAR_MEM(pc++);
    goto *dispatch[op];
#include "core/z80_instructions.inc"

wide_stop:  // a kWide run after an instruction that hit a watch
    __attribute__((unused));
    --pc;
    goto finished;

halt:  // HALT: no halted state; PC stays on the HALT, and the run ends.
    --pc;
    --left;
    halted = true;
    exit = Exit::Halt;

finished:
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
#undef TOLVAR_END_AFTER_THIS
#undef TOLVAR_BLOCK_WORK
#undef TOLVAR_WRITE_BACK

}  // namespace tolvar::run
