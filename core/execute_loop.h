#pragma once
// The executor's run loop: every instruction of every group, for runs of
// one instruction (Single Step) or many (Multi-Step, tolvar-cli run, the
// debugger's runs, the CP/M environment).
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
// (see Pair): the debugger lets a breakpoint whose condition fails go on
// that way, with nothing written back.
//
// Features (a struct of constexpr bools, see Plain) selects what a run
// checks; every combination is its own instantiation, so the plain loop
// pays for none of them:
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
//                The run fills the words from memory, the marks and the
//                watch map when it starts and copies the bytes back into
//                memory when it ends and before a hook runs: about 75,000
//                host instructions, so it pays only in long runs.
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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvar::run {

// Bits of the watch map.
inline constexpr std::uint8_t kWatchReadBit = 1;
inline constexpr std::uint8_t kWatchWriteBit = 2;
// The high byte's bit of a marked address in a kWide run.
inline constexpr std::uint8_t kWideMarkBit = 4;

enum class Exit : std::uint8_t {
    Limit,   // `limit` instructions ran
    Halt,    // a HALT ran (it counts)
    Mark,    // stopped before a marked PC (not run)
    Watch,   // the last instruction touched a watched address
    Return,  // the last instruction was a return that left SP above the mark
};

// Where decoding of the run's first instruction begins: at PC, or after a
// prefix that the caller has already fetched (Cpu::ExecuteCB and friends).
enum class Entry : std::uint8_t { Opcode, AfterCB, AfterED, AfterDD, AfterFD, AfterDDCB, AfterFDCB };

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
    Entry entry = Entry::Opcode;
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

// Where a word's memory byte and mark byte lie, as bytes.
inline constexpr std::size_t kWideLow = std::endian::native == std::endian::little ? 0 : 1;
inline constexpr std::size_t kWideHigh = 1 - kWideLow;

// Sixteen bytes at a time where the host has SSE2 (every x86-64): a
// byte at a time, these two cost about a million host instructions.
inline void FillWide(std::uint16_t* wide, const std::uint8_t* mem, const std::uint8_t* marks,
                     const std::uint8_t* watch) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if constexpr (kWideLow == 0) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i markBit = _mm_set1_epi8(static_cast<char>(kWideMarkBit));
        const __m128i watchBits = _mm_set1_epi8(static_cast<char>(kWatchReadBit | kWatchWriteBit));
        for (; i < 0x10000; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mem + i));
            const __m128i marked = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(marks + i)), zero);
            __m128i high = _mm_andnot_si128(marked, markBit);
            if (watch != nullptr)
                high = _mm_or_si128(high, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(watch + i)),
                                                        watchBits));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + i), _mm_unpacklo_epi8(bytes, high));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + i + 8), _mm_unpackhi_epi8(bytes, high));
        }
    }
#endif
    for (; i < 0x10000; ++i) {
        const unsigned high = (watch != nullptr ? watch[i] & (kWatchReadBit | kWatchWriteBit) : 0u) |
                              (marks[i] != 0 ? kWideMarkBit : 0u);
        wide[i] = static_cast<std::uint16_t>(mem[i] | high << 8);
    }
    wide[0x10000] = static_cast<std::uint16_t>(wide[0] & 0xFF00);  // the watch bits of 0000 again, for pairs at FFFF
}
inline void WideToMemory(std::uint8_t* mem, const std::uint16_t* wide) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0xFF);
    for (; i < 0x10000; i += 16) {
        const __m128i first = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wide + i)), low);
        const __m128i second = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wide + i + 8)), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mem + i), _mm_packus_epi16(first, second));
    }
#endif
    for (; i < 0x10000; ++i) mem[i] = static_cast<std::uint8_t>(wide[i]);
}

// The watch bits of the words at `at` and at + 1, as one 32-bit load
// (word 65536 repeats word 0's bits), and the mask of `bit` in both.
inline std::uint32_t LoadPairBits(const std::uint8_t* wideBytes, unsigned at) {
    std::uint32_t v;
    std::memcpy(&v, wideBytes + 2 * static_cast<std::size_t>(at), sizeof v);
    return v;
}
constexpr std::uint32_t PairBits(std::uint8_t bit) {
    // Byte k of the four lies at this shift of the loaded value.
    const auto shift = [](std::size_t k) { return std::endian::native == std::endian::little ? 8 * k : 8 * (3 - k); };
    return static_cast<std::uint32_t>(bit) << shift(kWideHigh) | static_cast<std::uint32_t>(bit) << shift(2 + kWideHigh);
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

// Register operand r by field (0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 6 (HL), 7 A).
#define TOLVAR_GET_0 (bc >> 8)
#define TOLVAR_GET_1 (bc & 0xFF)
#define TOLVAR_GET_2 (de >> 8)
#define TOLVAR_GET_3 (de & 0xFF)
#define TOLVAR_GET_4 (hl >> 8)
#define TOLVAR_GET_5 (hl & 0xFF)
#define TOLVAR_GET_6 TOLVAR_READ(hl)
#define TOLVAR_GET_7 a
#define TOLVAR_SET_0(v) bc = (bc & 0xFF) | (v) << 8
#define TOLVAR_SET_1(v) bc = (bc & 0xFF00) | (v)
#define TOLVAR_SET_2(v) de = (de & 0xFF) | (v) << 8
#define TOLVAR_SET_3(v) de = (de & 0xFF00) | (v)
#define TOLVAR_SET_4(v) hl = (hl & 0xFF) | (v) << 8
#define TOLVAR_SET_5(v) hl = (hl & 0xFF00) | (v)
#define TOLVAR_SET_6(v) TOLVAR_WRITE(hl, v)
#define TOLVAR_SET_7(v) a = (v)

// The end of every handler: count the instruction, stop when the run is
// done, check the next PC's mark, dispatch the next opcode.
#define TOLVAR_NEXT                                                  \
    do {                                                             \
        if (--left == 0) goto finished;                              \
        if constexpr (Features::kMarks && !kWide) {                  \
            if (marks[pc]) goto check_mark;                          \
        }                                                            \
        if constexpr (Features::kLastTStates && !kWide) tStart = t;  \
        if constexpr (kWide) {                                       \
            op = wide[pc++];                                         \
            goto *wideDispatch[op];                                  \
        }                                                            \
        op = mem[pc++];                                              \
        goto *dispatch[op];                                          \
    } while (0)

// Ends the run after the instruction in progress: the loop's own count
// check does it, so a watch hit or a finished step out costs nothing per
// instruction. `limit` moves with `left` so that limit - left still counts
// the instructions run.
#define TOLVAR_END_AFTER_THIS() (limit -= left - 1, left = 1)
// The same for a watch hit. A kWide run turns its dispatch to wide_stop
// instead, so that the hit's path leaves the count alone and the common
// path keeps no merged copy of it.
#define TOLVAR_WATCH_STOP() (kWide ? (void)(wideDispatch = wideStop) : (void)TOLVAR_END_AFTER_THIS())

// The steps of a repeating block instruction, against the run's budget.
#define TOLVAR_BLOCK_WORK(steps)                                     \
    do {                                                             \
        if constexpr (Features::kBlockBudget) {                      \
            if ((steps) >= blockBudget) {                            \
                blockBudget = 0;                                     \
                result.LastTStates = isa::kEDTStates[op] + ((steps) - 1) * kRepeatTStates; \
                TOLVAR_END_AFTER_THIS();                             \
            } else {                                                 \
                blockBudget -= (steps);                              \
            }                                                        \
        }                                                            \
    } while (0)

// A memory byte, as an lvalue: in a kWide run the low byte of its word.
#define TOLVAR_MEM(addr) \
    (kWide ? wideBytes[2 * static_cast<std::size_t>(addr) + detail::kWideLow] : mem[addr])

// Data accesses. `addr` must be a plain value (it is read more than once).
// A watched access is noted in `note` (memory: only hits touch it).
#define TOLVAR_WATCH_BITS(addr)                                                       \
    (kWide           ? wideBytes[2 * static_cast<std::size_t>(addr) + detail::kWideHigh] \
     : kWatchBeside ? marks[static_cast<std::size_t>(addr) + 0x10000]                     \
                    : wmap[addr])
// A kWide run reads the byte and its watch bits with one load.
#define TOLVAR_READ(addr) (kWide && kWatchReads ? TOLVAR_WIDE_READ(addr) : TOLVAR_NARROW_READ(addr))
#define TOLVAR_NARROW_READ(addr)                                                                 \
    ((kWatchReads && (TOLVAR_WATCH_BITS(addr) & kWatchReadBit) && !note.Read)                    \
         ? (void)(note.Read = true, note.ReadAddress = static_cast<std::uint16_t>(addr),         \
                  note.ReadOld = TOLVAR_MEM(addr), TOLVAR_WATCH_STOP())                          \
         : (void)0,                                                                              \
     static_cast<unsigned>(TOLVAR_MEM(addr)))
#define TOLVAR_WIDE_READ(addr)                                                                   \
    __extension__({                                                                              \
        const unsigned word_ = wide[addr];                                                       \
        if ((word_ & kWatchReadBit << 8) != 0 && !note.Read) [[unlikely]] {                      \
            note.Read = true;                                                                    \
            note.ReadAddress = static_cast<std::uint16_t>(addr);                                 \
            note.ReadOld = static_cast<std::uint8_t>(word_);                                     \
            TOLVAR_WATCH_STOP();                                                                 \
        }                                                                                        \
        word_ & 0xFFu;                                                                           \
    })
#define TOLVAR_WRITE(addr, v)                                                                    \
    do {                                                                                         \
        if (Features::kWatch && (TOLVAR_WATCH_BITS(addr) & kWatchWriteBit) && !note.Write) {     \
            note.Write = true;                                                                   \
            note.WriteAddress = static_cast<std::uint16_t>(addr);                                \
            note.WriteOld = TOLVAR_MEM(addr);                                                    \
            TOLVAR_WATCH_STOP();                                                                 \
        }                                                                                        \
        TOLVAR_MEM(addr) = static_cast<std::uint8_t>(v);                                         \
    } while (0)

// A kWide run notes where an instruction's T-states start in its first
// handler, not in TOLVAR_NEXT: the dispatch there may lead to a mark, and
// the run must still know the last instruction's T-states if it stops.
#define TOLVAR_WIDE_START()                                  \
    do {                                                     \
        if constexpr (kWide && Features::kLastTStates) tStart = t; \
    } while (0)

// A case of the unprefixed or CB switch, adding the opcode's T-states
// (core/isa.h) as a constant.
#define TOLVAR_OP(n) \
    op_##n:              \
    TOLVAR_WIDE_START(); \
    t += isa::kUnprefixedTStates[n];
#define TOLVAR_XOP(n) \
    x_##n:               \
    t += isa::kIndexTStates[n];
#define TOLVAR_CB_OP(n) \
    case (n): t += isa::kCBTStates[(n)];

#define TOLVAR_FETCH() static_cast<unsigned>(TOLVAR_MEM(pc++))
#define TOLVAR_FETCH_WORD(w)               \
    do {                                   \
        const unsigned lo_ = TOLVAR_MEM(pc++); \
        (w) = static_cast<std::uint16_t>(lo_ | static_cast<unsigned>(TOLVAR_MEM(pc++)) << 8); \
    } while (0)
// Two bytes at `at` and at + 1 (wrapping). A kWide run with a watch map
// tests both bytes' watch bits with one load (the word after FFFF repeats
// word 0's bits) and touches the bytes unchecked when neither is watched;
// otherwise, and in the narrow runs with a watch map, byte by byte in the
// instruction's order, so that the first watched byte is the one noted.
#define TOLVAR_PAIR_CLEAR(at, bit)                            \
    (!Features::kWatch || ((bit) == kWatchReadBit && !kWatchReads) || \
     (kWide && (detail::LoadPairBits(wideBytes, at) & detail::PairBits(bit)) == 0))
#define TOLVAR_READ_WORD(w, addr)                                    \
    do {                                                             \
        const unsigned at_ = (addr), at1_ = (at_ + 1) & 0xFFFF;      \
        if (TOLVAR_PAIR_CLEAR(at_, kWatchReadBit)) {              \
            (w) = static_cast<std::uint16_t>(TOLVAR_MEM(at_) | static_cast<unsigned>(TOLVAR_MEM(at1_)) << 8); \
        } else {                                                     \
            const unsigned lo_ = TOLVAR_READ(at_);                   \
            (w) = static_cast<std::uint16_t>(lo_ | TOLVAR_READ(at1_) << 8); \
        }                                                            \
    } while (0)
#define TOLVAR_WRITE_WORD(addr, w)                                   \
    do {                                                             \
        const unsigned at_ = (addr), at1_ = (at_ + 1) & 0xFFFF, w_ = (w); \
        if (TOLVAR_PAIR_CLEAR(at_, kWatchWriteBit)) {             \
            TOLVAR_MEM(at_) = static_cast<std::uint8_t>(w_);         \
            TOLVAR_MEM(at1_) = static_cast<std::uint8_t>(w_ >> 8);   \
        } else {                                                     \
            TOLVAR_WRITE(at_, w_ & 0xFF);                            \
            TOLVAR_WRITE(at1_, w_ >> 8);                             \
        }                                                            \
    } while (0)
#define TOLVAR_PUSH(w)                                               \
    do {                                                             \
        const unsigned w_ = (w), hi_ = (sp - 1) & 0xFFFF, lo_ = (sp - 2) & 0xFFFF; \
        if (TOLVAR_PAIR_CLEAR(lo_, kWatchWriteBit)) {             \
            TOLVAR_MEM(hi_) = static_cast<std::uint8_t>(w_ >> 8);    \
            TOLVAR_MEM(lo_) = static_cast<std::uint8_t>(w_);         \
        } else {                                                     \
            TOLVAR_WRITE(hi_, w_ >> 8);                              \
            TOLVAR_WRITE(lo_, w_ & 0xFF);                            \
        }                                                            \
        sp = lo_;                                                    \
    } while (0)
#define TOLVAR_POP(w)            \
    do {                         \
        TOLVAR_READ_WORD(w, sp); \
        sp = (sp + 2) & 0xFFFF;  \
    } while (0)
#define TOLVAR_RETURNED()                                                                      \
    do {                                                                                       \
        if constexpr (Features::kStepOut) {                                                    \
            if (static_cast<std::int16_t>(static_cast<std::uint16_t>(sp - stepOutSp)) > 0) {   \
                steppedOut = true;                                                             \
                TOLVAR_END_AFTER_THIS();                                                       \
            }                                                                                  \
        }                                                                                      \
    } while (0)

// The locals back into the machine (everything but StopRequested).
#define TOLVAR_WRITE_BACK()                                                          \
    do {                                                                             \
        const std::uint64_t done_ = limit - left;                                    \
        s.PC = pc;                                                                   \
        s.A = static_cast<std::uint8_t>(a);                                          \
        UnpackFlagsFast(s, f);                                                       \
        s.B = static_cast<std::uint8_t>(bc >> 8);                                    \
        s.C = static_cast<std::uint8_t>(bc);                                         \
        s.D = static_cast<std::uint8_t>(de >> 8);                                    \
        s.E = static_cast<std::uint8_t>(de);                                         \
        s.H = static_cast<std::uint8_t>(hl >> 8);                                    \
        s.L = static_cast<std::uint8_t>(hl);                                         \
        s.SP = static_cast<std::uint16_t>(sp);                                       \
        if constexpr (!kIndexInState) {                                              \
            s.IX = static_cast<std::uint16_t>(ix);                                   \
            s.IY = static_cast<std::uint16_t>(iy);                                   \
        }                                                                            \
        if (done_ != 0) s.R = static_cast<std::uint8_t>((rBase + done_) & 0x7F);     \
        s.TStates = t;                                                               \
    } while (0)

// One case per opcode of a field-decoded row: M(y, z) for z = 0-7, and
// rows y = 0-7.
#define TOLVAR_EACH_Z(M, y) M(y, 0) M(y, 1) M(y, 2) M(y, 3) M(y, 4) M(y, 5) M(y, 6) M(y, 7)
#define TOLVAR_EACH_Y(M) \
    TOLVAR_EACH_Z(M, 0) TOLVAR_EACH_Z(M, 1) TOLVAR_EACH_Z(M, 2) TOLVAR_EACH_Z(M, 3) \
    TOLVAR_EACH_Z(M, 4) TOLVAR_EACH_Z(M, 5) TOLVAR_EACH_Z(M, 6) TOLVAR_EACH_Z(M, 7)

// Every opcode of rows 40-7F and 80-BF as M(y, z, opcode).
#define TOLVAR_GRID_40(M) \
    M(0, 0, 0x40) M(0, 1, 0x41) M(0, 2, 0x42) M(0, 3, 0x43) M(0, 4, 0x44) M(0, 5, 0x45) M(0, 6, 0x46) M(0, 7, 0x47) M(1, 0, 0x48) M(1, 1, 0x49) M(1, 2, 0x4A) M(1, 3, 0x4B) M(1, 4, 0x4C) M(1, 5, 0x4D) M(1, 6, 0x4E) M(1, 7, 0x4F) M(2, 0, 0x50) M(2, 1, 0x51) M(2, 2, 0x52) M(2, 3, 0x53) M(2, 4, 0x54) M(2, 5, 0x55) M(2, 6, 0x56) M(2, 7, 0x57) M(3, 0, 0x58) M(3, 1, 0x59) M(3, 2, 0x5A) M(3, 3, 0x5B) M(3, 4, 0x5C) M(3, 5, 0x5D) M(3, 6, 0x5E) M(3, 7, 0x5F) M(4, 0, 0x60) M(4, 1, 0x61) M(4, 2, 0x62) M(4, 3, 0x63) M(4, 4, 0x64) M(4, 5, 0x65) M(4, 6, 0x66) M(4, 7, 0x67) M(5, 0, 0x68) M(5, 1, 0x69) M(5, 2, 0x6A) M(5, 3, 0x6B) M(5, 4, 0x6C) M(5, 5, 0x6D) M(5, 6, 0x6E) M(5, 7, 0x6F) M(6, 0, 0x70) M(6, 1, 0x71) M(6, 2, 0x72) M(6, 3, 0x73) M(6, 4, 0x74) M(6, 5, 0x75) M(6, 6, 0x76) M(6, 7, 0x77) M(7, 0, 0x78) M(7, 1, 0x79) M(7, 2, 0x7A) M(7, 3, 0x7B) M(7, 4, 0x7C) M(7, 5, 0x7D) M(7, 6, 0x7E) M(7, 7, 0x7F)
#define TOLVAR_GRID_80(M) \
    M(0, 0, 0x80) M(0, 1, 0x81) M(0, 2, 0x82) M(0, 3, 0x83) M(0, 4, 0x84) M(0, 5, 0x85) M(0, 6, 0x86) M(0, 7, 0x87) M(1, 0, 0x88) M(1, 1, 0x89) M(1, 2, 0x8A) M(1, 3, 0x8B) M(1, 4, 0x8C) M(1, 5, 0x8D) M(1, 6, 0x8E) M(1, 7, 0x8F) M(2, 0, 0x90) M(2, 1, 0x91) M(2, 2, 0x92) M(2, 3, 0x93) M(2, 4, 0x94) M(2, 5, 0x95) M(2, 6, 0x96) M(2, 7, 0x97) M(3, 0, 0x98) M(3, 1, 0x99) M(3, 2, 0x9A) M(3, 3, 0x9B) M(3, 4, 0x9C) M(3, 5, 0x9D) M(3, 6, 0x9E) M(3, 7, 0x9F) M(4, 0, 0xA0) M(4, 1, 0xA1) M(4, 2, 0xA2) M(4, 3, 0xA3) M(4, 4, 0xA4) M(4, 5, 0xA5) M(4, 6, 0xA6) M(4, 7, 0xA7) M(5, 0, 0xA8) M(5, 1, 0xA9) M(5, 2, 0xAA) M(5, 3, 0xAB) M(5, 4, 0xAC) M(5, 5, 0xAD) M(5, 6, 0xAE) M(5, 7, 0xAF) M(6, 0, 0xB0) M(6, 1, 0xB1) M(6, 2, 0xB2) M(6, 3, 0xB3) M(6, 4, 0xB4) M(6, 5, 0xB5) M(6, 6, 0xB6) M(6, 7, 0xB7) M(7, 0, 0xB8) M(7, 1, 0xB9) M(7, 2, 0xBA) M(7, 3, 0xBB) M(7, 4, 0xBC) M(7, 5, 0xBD) M(7, 6, 0xBE) M(7, 7, 0xBF)

// 40-7F: LD r[y],r[z]; 76, the LD (HL),(HL) slot, is HALT.
#define TOLVAR_LD_CASE(y, z, n)                \
    TOLVAR_OP(n)                               \
        if constexpr ((y) == 6 && (z) == 6) {  \
            goto halt;                         \
        } else {                               \
            TOLVAR_SET_##y(TOLVAR_GET_##z);    \
        }                                      \
        TOLVAR_NEXT;
// 80-BF: ALU[y] r[z].
#define TOLVAR_ALU_CASE(y, z, n) \
    TOLVAR_OP(n) alu::Op<(y)>(a, f, TOLVAR_GET_##z); TOLVAR_NEXT;
// CB: rotate/shift y, BIT, RES, SET on r[z]; CB 30-37 do nothing.
#define TOLVAR_CB_ROT_CASE(y, z)                                  \
    TOLVAR_CB_OP((y) * 8 + (z))                                   \
        if constexpr ((y) != 6) {                                 \
            const unsigned v_ = alu::RotateShift<(y)>(TOLVAR_GET_##z, f); \
            TOLVAR_SET_##z(v_);                                   \
        }                                                         \
        break;
#define TOLVAR_CB_BIT_CASE(y, z) \
    TOLVAR_CB_OP(0x40 + (y) * 8 + (z)) alu::Bit(TOLVAR_GET_##z, 1u << (y), f); break;
#define TOLVAR_CB_RES_CASE(y, z)                                   \
    TOLVAR_CB_OP(0x80 + (y) * 8 + (z)) {                           \
        const unsigned v_ = TOLVAR_GET_##z & ~(1u << (y)) & 0xFF;  \
        TOLVAR_SET_##z(v_);                                        \
        break;                                                     \
    }
#define TOLVAR_CB_SET_CASE(y, z)                          \
    TOLVAR_CB_OP(0xC0 + (y) * 8 + (z)) {                  \
        const unsigned v_ = TOLVAR_GET_##z | (1u << (y)); \
        TOLVAR_SET_##z(v_);                               \
        break;                                            \
    }
// DD/FD CB d op: only op = x x y y y 1 1 0 acts, on (X+d); 36 does nothing.
#define TOLVAR_XCB_CASE(y, z)                                              \
    case (y) * 8 + (z):                                                    \
        if constexpr ((z) == 6 && (y) != 6) {                              \
            const unsigned v_ = alu::RotateShift<(y)>(TOLVAR_READ(xea), f); \
            TOLVAR_WRITE(xea, v_);                                          \
        }                                                                  \
        break;                                                             \
    case 0x40 + (y) * 8 + (z):                                             \
        if constexpr ((z) == 6) alu::Bit(TOLVAR_READ(xea), 1u << (y), f);   \
        break;                                                             \
    case 0x80 + (y) * 8 + (z):                                             \
        if constexpr ((z) == 6) {                                          \
            const unsigned v_ = TOLVAR_READ(xea) & ~(1u << (y)) & 0xFF;     \
            TOLVAR_WRITE(xea, v_);                                          \
        }                                                                  \
        break;                                                             \
    case 0xC0 + (y) * 8 + (z):                                             \
        if constexpr ((z) == 6) {                                          \
            const unsigned v_ = TOLVAR_READ(xea) | (1u << (y));             \
            TOLVAR_WRITE(xea, v_);                                          \
        }                                                                  \
        break;

// Families by condition code.
#define TOLVAR_EACH_CC(M) M(0) M(1) M(2) M(3) M(4) M(5) M(6) M(7)
#define TOLVAR_RET_CC_CASE(cc, n)                         \
    TOLVAR_OP(n)                         \
        if (alu::Condition<(cc)>(f)) {                 \
            TOLVAR_POP(pc);                            \
            t += kRetTaken;                            \
        }                                              \
        TOLVAR_RETURNED();                             \
        TOLVAR_NEXT;
#define TOLVAR_JP_CC_CASE(cc, n)                            \
    TOLVAR_OP(n) {                         \
        unsigned nn_;                                    \
        TOLVAR_FETCH_WORD(nn_);                          \
        if (alu::Condition<(cc)>(f)) pc = static_cast<std::uint16_t>(nn_); \
        TOLVAR_NEXT;                                           \
    }
#define TOLVAR_CALL_CC_CASE(cc, n)                          \
    TOLVAR_OP(n) {                         \
        unsigned nn_;                                    \
        TOLVAR_FETCH_WORD(nn_);                          \
        if (alu::Condition<(cc)>(f)) {                   \
            TOLVAR_PUSH(pc);                             \
            pc = static_cast<std::uint16_t>(nn_);        \
            t += kCallTaken;                             \
        }                                                \
        TOLVAR_NEXT;                                           \
    }
#define TOLVAR_RST_CASE(p, n)                       \
    TOLVAR_OP(n)                    \
        TOLVAR_PUSH(pc);                         \
        pc = static_cast<std::uint16_t>((p) * 8); \
        TOLVAR_NEXT;
// INC r[y], DEC r[y], LD r[y],n.
#define TOLVAR_INC_DEC_LD_CASES(y, ni, nd, nl)                                  \
    TOLVAR_OP(ni) {                                     \
        const unsigned v_ = alu::Inc8(TOLVAR_GET_##y, f);           \
        TOLVAR_SET_##y(v_);                                         \
        TOLVAR_NEXT;                                                      \
    }                                                               \
    TOLVAR_OP(nd) {                                     \
        const unsigned v_ = alu::Dec8(TOLVAR_GET_##y, f);           \
        TOLVAR_SET_##y(v_);                                         \
        TOLVAR_NEXT;                                                      \
    }                                                               \
    TOLVAR_OP(nl) {                                     \
        const unsigned v_ = TOLVAR_FETCH();                         \
        TOLVAR_SET_##y(v_);                                         \
        TOLVAR_NEXT;                                                      \
    }
// ALU[y] n.
#define TOLVAR_ALU_N_CASE(y, n) \
    TOLVAR_OP(n) alu::Op<(y)>(a, f, TOLVAR_FETCH()); TOLVAR_NEXT;
// DD/FD: ALU[y] (X+d).
#define TOLVAR_XALU_CASE(y, n)                                     \
    TOLVAR_XOP(n) {                                             \
        const unsigned ea_ = (x + TOLVAR_FETCH()) & 0xFFFF;     \
        alu::Op<(y)>(a, f, TOLVAR_READ(ea_));                   \
        TOLVAR_NEXT;                                                  \
    }
// DD/FD: LD r[y],(X+d) (the real H and L) and LD (X+d),r[y].
#define TOLVAR_XLD_CASES(y, nl, ns)                                     \
    TOLVAR_XOP(nl) {                                            \
        const unsigned ea_ = (x + TOLVAR_FETCH()) & 0xFFFF;     \
        const unsigned v_ = TOLVAR_READ(ea_);                   \
        TOLVAR_SET_##y(v_);                                     \
        TOLVAR_NEXT;                                                  \
    }                                                           \
    TOLVAR_XOP(ns) {                                            \
        const unsigned ea_ = (x + TOLVAR_FETCH()) & 0xFFFF;     \
        TOLVAR_WRITE(ea_, TOLVAR_GET_##y);                      \
        TOLVAR_NEXT;                                                  \
    }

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
        detail::FillWide(wide, mem, marks, !Features::kWatch ? nullptr : kWatchBeside ? marks + 0x10000 : wmap);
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

    switch (setup.entry) {
        case Entry::Opcode: break;
        case Entry::AfterCB: goto cb_group;
        case Entry::AfterED: goto ed_group;
        case Entry::AfterDD: x = TOLVAR_IX; xIsIY = false; goto index_group;
        case Entry::AfterFD: x = TOLVAR_IY; xIsIY = true; goto index_group;
        case Entry::AfterDDCB: x = TOLVAR_IX; xIsIY = false; goto index_cb_group;
        case Entry::AfterFDCB: x = TOLVAR_IY; xIsIY = true; goto index_cb_group;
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
            if constexpr (kWide) detail::WideToMemory(mem, wide);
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
    {
            TOLVAR_OP(0x00) TOLVAR_NEXT;  // NOP

            // LD rr,nn (p: BC DE HL SP)
            TOLVAR_OP(0x01) TOLVAR_FETCH_WORD(bc); TOLVAR_NEXT;
            TOLVAR_OP(0x11) TOLVAR_FETCH_WORD(de); TOLVAR_NEXT;
            TOLVAR_OP(0x21) TOLVAR_FETCH_WORD(hl); TOLVAR_NEXT;
            TOLVAR_OP(0x31) TOLVAR_FETCH_WORD(sp); TOLVAR_NEXT;

            TOLVAR_OP(0x02) TOLVAR_WRITE(bc, a); TOLVAR_NEXT;  // LD (BC),A
            TOLVAR_OP(0x12) TOLVAR_WRITE(de, a); TOLVAR_NEXT;  // LD (DE),A
            TOLVAR_OP(0x0A) a = TOLVAR_READ(bc); TOLVAR_NEXT;  // LD A,(BC)
            TOLVAR_OP(0x1A) a = TOLVAR_READ(de); TOLVAR_NEXT;  // LD A,(DE)
            TOLVAR_OP(0x22) {  // LD (nn),HL
                unsigned nn;
                TOLVAR_FETCH_WORD(nn);
                TOLVAR_WRITE_WORD(nn, hl);
                TOLVAR_NEXT;
            }
            TOLVAR_OP(0x2A) {  // LD HL,(nn)
                unsigned nn;
                TOLVAR_FETCH_WORD(nn);
                TOLVAR_READ_WORD(hl, nn);
                TOLVAR_NEXT;
            }
            TOLVAR_OP(0x32) {  // LD (nn),A
                unsigned nn;
                TOLVAR_FETCH_WORD(nn);
                TOLVAR_WRITE(nn, a);
                TOLVAR_NEXT;
            }
            TOLVAR_OP(0x3A) {  // LD A,(nn)
                unsigned nn;
                TOLVAR_FETCH_WORD(nn);
                a = TOLVAR_READ(nn);
                TOLVAR_NEXT;
            }

            // INC rr / DEC rr
            TOLVAR_OP(0x03) bc = (bc + 1) & 0xFFFF; TOLVAR_NEXT;
            TOLVAR_OP(0x13) de = (de + 1) & 0xFFFF; TOLVAR_NEXT;
            TOLVAR_OP(0x23) hl = (hl + 1) & 0xFFFF; TOLVAR_NEXT;
            TOLVAR_OP(0x33) sp = (sp + 1) & 0xFFFF; TOLVAR_NEXT;
            TOLVAR_OP(0x0B) bc = (bc - 1) & 0xFFFF; TOLVAR_NEXT;
            TOLVAR_OP(0x1B) de = (de - 1) & 0xFFFF; TOLVAR_NEXT;
            TOLVAR_OP(0x2B) hl = (hl - 1) & 0xFFFF; TOLVAR_NEXT;
            TOLVAR_OP(0x3B) sp = (sp - 1) & 0xFFFF; TOLVAR_NEXT;

            // INC r / DEC r / LD r,n (r = y; (HL) is read once, stored once)
            TOLVAR_INC_DEC_LD_CASES(0, 0x04, 0x05, 0x06) TOLVAR_INC_DEC_LD_CASES(1, 0x0C, 0x0D, 0x0E) TOLVAR_INC_DEC_LD_CASES(2, 0x14, 0x15, 0x16)
            TOLVAR_INC_DEC_LD_CASES(3, 0x1C, 0x1D, 0x1E) TOLVAR_INC_DEC_LD_CASES(4, 0x24, 0x25, 0x26) TOLVAR_INC_DEC_LD_CASES(5, 0x2C, 0x2D, 0x2E)
            TOLVAR_INC_DEC_LD_CASES(6, 0x34, 0x35, 0x36) TOLVAR_INC_DEC_LD_CASES(7, 0x3C, 0x3D, 0x3E)

            // Rotates of A: S, Z and PV keep their values, H = N = 0.
            TOLVAR_OP(0x07)  // RLCA
                f = (f & (kFlagS | kFlagZ | kFlagPV)) | (a >> 7);
                a = (a << 1 | a >> 7) & 0xFF;
                TOLVAR_NEXT;
            TOLVAR_OP(0x0F)  // RRCA
                f = (f & (kFlagS | kFlagZ | kFlagPV)) | (a & 1);
                a = (a >> 1 | a << 7) & 0xFF;
                TOLVAR_NEXT;
            TOLVAR_OP(0x17) {  // RLA
                const unsigned c = f & kFlagC;
                f = (f & (kFlagS | kFlagZ | kFlagPV)) | (a >> 7);
                a = (a << 1 | c) & 0xFF;
                TOLVAR_NEXT;
            }
            TOLVAR_OP(0x1F) {  // RRA
                const unsigned c = f & kFlagC;
                f = (f & (kFlagS | kFlagZ | kFlagPV)) | (a & 1);
                a = a >> 1 | c << 7;
                TOLVAR_NEXT;
            }

            TOLVAR_OP(0x08) {  // EX AF,AF': the F byte never shows bits 5 and 3
                const unsigned a2 = s.A_, f2 = s.F_ & (kFlagS | kFlagZ | kFlagH | kFlagPV | kFlagN | kFlagC);
                s.A_ = static_cast<std::uint8_t>(a);
                s.F_ = static_cast<std::uint8_t>(f);
                a = a2;
                f = f2;
                s.F = static_cast<std::uint8_t>(f);
                TOLVAR_NEXT;
            }

            // ADD HL,rr
            TOLVAR_OP(0x09) hl = alu::Add16(hl, bc, f); TOLVAR_NEXT;
            TOLVAR_OP(0x19) hl = alu::Add16(hl, de, f); TOLVAR_NEXT;
            TOLVAR_OP(0x29) hl = alu::Add16(hl, hl, f); TOLVAR_NEXT;
            TOLVAR_OP(0x39) hl = alu::Add16(hl, sp, f); TOLVAR_NEXT;

            // Relative jumps: e is signed, added to the address of the next instruction.
            TOLVAR_OP(0x10) {  // DJNZ e
                const auto e = static_cast<std::int8_t>(TOLVAR_MEM(pc++));
                bc = (bc - 0x100) & 0xFFFF;
                if (bc >= 0x100) {
                    pc = static_cast<std::uint16_t>(pc + e);
                    t += kDjnzTaken;
                }
                TOLVAR_NEXT;
            }
            TOLVAR_OP(0x18) {  // JR e
                const auto e = static_cast<std::int8_t>(TOLVAR_MEM(pc++));
                pc = static_cast<std::uint16_t>(pc + e);
                TOLVAR_NEXT;
            }
#define TOLVAR_JR_CC_CASE(cc, n)                                      \
    TOLVAR_OP(n) {                                   \
        const auto e = static_cast<std::int8_t>(TOLVAR_MEM(pc++));        \
        if (alu::Condition<(cc)>(f)) {                             \
            pc = static_cast<std::uint16_t>(pc + e);               \
            t += kJrTaken;                                         \
        }                                                          \
        TOLVAR_NEXT;                                                     \
    }
            TOLVAR_JR_CC_CASE(0, 0x20) TOLVAR_JR_CC_CASE(1, 0x28) TOLVAR_JR_CC_CASE(2, 0x30) TOLVAR_JR_CC_CASE(3, 0x38)
#undef TOLVAR_JR_CC_CASE

            TOLVAR_OP(0x27) alu::DecimalAdjust(a, f); TOLVAR_NEXT;  // DAA
            TOLVAR_OP(0x2F)                                    // CPL
                a ^= 0xFF;
                f |= kFlagH | kFlagN;
                TOLVAR_NEXT;
            TOLVAR_OP(0x37) f = (f & (kFlagS | kFlagZ | kFlagPV)) | kFlagC; TOLVAR_NEXT;  // SCF
            TOLVAR_OP(0x3F)  // CCF: H takes the old C
                f = (f & (kFlagS | kFlagZ | kFlagPV)) | ((f & kFlagC) << 4) | ((f & kFlagC) ^ kFlagC);
                TOLVAR_NEXT;

            TOLVAR_GRID_40(TOLVAR_LD_CASE)
            TOLVAR_GRID_80(TOLVAR_ALU_CASE)

            TOLVAR_ALU_N_CASE(0, 0xC6) TOLVAR_ALU_N_CASE(1, 0xCE) TOLVAR_ALU_N_CASE(2, 0xD6) TOLVAR_ALU_N_CASE(3, 0xDE)
            TOLVAR_ALU_N_CASE(4, 0xE6) TOLVAR_ALU_N_CASE(5, 0xEE) TOLVAR_ALU_N_CASE(6, 0xF6) TOLVAR_ALU_N_CASE(7, 0xFE)

            // RET cc / RET, JP cc,nn / JP nn, CALL cc,nn / CALL nn, RST p
            TOLVAR_RET_CC_CASE(0, 0xC0) TOLVAR_RET_CC_CASE(1, 0xC8) TOLVAR_RET_CC_CASE(2, 0xD0) TOLVAR_RET_CC_CASE(3, 0xD8) TOLVAR_RET_CC_CASE(4, 0xE0) TOLVAR_RET_CC_CASE(5, 0xE8) TOLVAR_RET_CC_CASE(6, 0xF0) TOLVAR_RET_CC_CASE(7, 0xF8)
            TOLVAR_OP(0xC9)
                TOLVAR_POP(pc);
                TOLVAR_RETURNED();
                TOLVAR_NEXT;
            TOLVAR_JP_CC_CASE(0, 0xC2) TOLVAR_JP_CC_CASE(1, 0xCA) TOLVAR_JP_CC_CASE(2, 0xD2) TOLVAR_JP_CC_CASE(3, 0xDA) TOLVAR_JP_CC_CASE(4, 0xE2) TOLVAR_JP_CC_CASE(5, 0xEA) TOLVAR_JP_CC_CASE(6, 0xF2) TOLVAR_JP_CC_CASE(7, 0xFA)
            TOLVAR_OP(0xC3) {
                unsigned nn;
                TOLVAR_FETCH_WORD(nn);
                pc = static_cast<std::uint16_t>(nn);
                TOLVAR_NEXT;
            }
            TOLVAR_CALL_CC_CASE(0, 0xC4) TOLVAR_CALL_CC_CASE(1, 0xCC) TOLVAR_CALL_CC_CASE(2, 0xD4) TOLVAR_CALL_CC_CASE(3, 0xDC) TOLVAR_CALL_CC_CASE(4, 0xE4) TOLVAR_CALL_CC_CASE(5, 0xEC) TOLVAR_CALL_CC_CASE(6, 0xF4) TOLVAR_CALL_CC_CASE(7, 0xFC)
            TOLVAR_OP(0xCD) {  // the pushed address is the return address
                unsigned nn;
                TOLVAR_FETCH_WORD(nn);
                TOLVAR_PUSH(pc);
                pc = static_cast<std::uint16_t>(nn);
                TOLVAR_NEXT;
            }
            TOLVAR_RST_CASE(0, 0xC7) TOLVAR_RST_CASE(1, 0xCF) TOLVAR_RST_CASE(2, 0xD7) TOLVAR_RST_CASE(3, 0xDF) TOLVAR_RST_CASE(4, 0xE7) TOLVAR_RST_CASE(5, 0xEF) TOLVAR_RST_CASE(6, 0xF7) TOLVAR_RST_CASE(7, 0xFF)

            // POP / PUSH (p: BC DE HL AF)
            TOLVAR_OP(0xC1) TOLVAR_POP(bc); TOLVAR_NEXT;
            TOLVAR_OP(0xD1) TOLVAR_POP(de); TOLVAR_NEXT;
            TOLVAR_OP(0xE1) TOLVAR_POP(hl); TOLVAR_NEXT;
            TOLVAR_OP(0xF1) {  // the F byte keeps bits 5 and 3 clear, like the flags
                unsigned w;
                TOLVAR_POP(w);
                a = w >> 8;
                f = w & (kFlagS | kFlagZ | kFlagH | kFlagPV | kFlagN | kFlagC);
                s.F = static_cast<std::uint8_t>(f);
                TOLVAR_NEXT;
            }
            TOLVAR_OP(0xC5) TOLVAR_PUSH(bc); TOLVAR_NEXT;
            TOLVAR_OP(0xD5) TOLVAR_PUSH(de); TOLVAR_NEXT;
            TOLVAR_OP(0xE5) TOLVAR_PUSH(hl); TOLVAR_NEXT;
            TOLVAR_OP(0xF5)
                s.F = static_cast<std::uint8_t>(f);
                TOLVAR_PUSH(a << 8 | f);
                TOLVAR_NEXT;

            // No ports: IN keeps A, OUT writes nowhere; only the port byte is consumed.
            TOLVAR_OP(0xD3) ++pc; TOLVAR_NEXT;
            TOLVAR_OP(0xDB) ++pc; TOLVAR_NEXT;

            TOLVAR_OP(0xD9) {  // EXX
                const unsigned bc2 = static_cast<unsigned>(s.B_) << 8 | s.C_;
                const unsigned de2 = static_cast<unsigned>(s.D_) << 8 | s.E_;
                const unsigned hl2 = static_cast<unsigned>(s.H_) << 8 | s.L_;
                s.B_ = static_cast<std::uint8_t>(bc >> 8);
                s.C_ = static_cast<std::uint8_t>(bc);
                s.D_ = static_cast<std::uint8_t>(de >> 8);
                s.E_ = static_cast<std::uint8_t>(de);
                s.H_ = static_cast<std::uint8_t>(hl >> 8);
                s.L_ = static_cast<std::uint8_t>(hl);
                bc = bc2;
                de = de2;
                hl = hl2;
                TOLVAR_NEXT;
            }
            TOLVAR_OP(0xE3) {  // EX (SP),HL: L with (SP), then H with (SP+1)
                const unsigned sp1 = (sp + 1) & 0xFFFF;
                const unsigned lo = TOLVAR_READ(sp);
                TOLVAR_WRITE(sp, hl & 0xFF);
                const unsigned hi = TOLVAR_READ(sp1);
                TOLVAR_WRITE(sp1, hl >> 8);
                hl = hi << 8 | lo;
                TOLVAR_NEXT;
            }
            TOLVAR_OP(0xE9) pc = static_cast<std::uint16_t>(hl); TOLVAR_NEXT;  // JP (HL)
            TOLVAR_OP(0xEB) {                                             // EX DE,HL
                const unsigned t2 = de;
                de = hl;
                hl = t2;
                TOLVAR_NEXT;
            }
            TOLVAR_OP(0xF9) sp = hl; TOLVAR_NEXT;  // LD SP,HL

            TOLVAR_OP(0xF3) TOLVAR_NEXT;
            TOLVAR_OP(0xFB) TOLVAR_NEXT;  // DI, EI: no interrupts

            // --- CB: rotates and shifts, BIT, RES, SET on r[z] -------------
            op_0xCB:
                TOLVAR_WIDE_START();
            cb_group:
                op = TOLVAR_MEM(pc++);
                switch (op) {
                    TOLVAR_EACH_Y(TOLVAR_CB_ROT_CASE)
                    TOLVAR_EACH_Y(TOLVAR_CB_BIT_CASE)
                    TOLVAR_EACH_Y(TOLVAR_CB_RES_CASE)
                    TOLVAR_EACH_Y(TOLVAR_CB_SET_CASE)
                    default: break;
                }
                TOLVAR_NEXT;

            // --- DD (IX) and FD (IY): the HL instructions on X, (HL) as (X+d)
            // with d UNSIGNED (0-255). Every other byte after the prefix
            // consumes the two bytes and does nothing.
            op_0xDD:
                TOLVAR_WIDE_START();
                x = TOLVAR_IX;
                xIsIY = false;
                goto index_group;
            op_0xFD:
                TOLVAR_WIDE_START();
                x = TOLVAR_IY;
                xIsIY = true;
            index_group:
                op = TOLVAR_MEM(pc++);
                goto *indexDispatch[op];
#define TOLVAR_SET_X(v)                                   \
    do {                                                  \
        x = (v);                                          \
        if constexpr (kIndexInState) {                    \
            if (xIsIY) s.IY = static_cast<std::uint16_t>(x); \
            else s.IX = static_cast<std::uint16_t>(x);    \
        } else if (xIsIY) {                               \
            iy = x;                                       \
        } else {                                          \
            ix = x;                                       \
        }                                                 \
    } while (0)
                {
                    TOLVAR_XOP(0x09) TOLVAR_SET_X(alu::Add16(x, bc, f)); TOLVAR_NEXT;  // ADD X,rr
                    TOLVAR_XOP(0x19) TOLVAR_SET_X(alu::Add16(x, de, f)); TOLVAR_NEXT;
                    TOLVAR_XOP(0x29) TOLVAR_SET_X(alu::Add16(x, x, f)); TOLVAR_NEXT;
                    TOLVAR_XOP(0x39) TOLVAR_SET_X(alu::Add16(x, sp, f)); TOLVAR_NEXT;
                    TOLVAR_XOP(0x21) {  // LD X,nn
                        unsigned nn;
                        TOLVAR_FETCH_WORD(nn);
                        TOLVAR_SET_X(nn);
                        TOLVAR_NEXT;
                    }
                    TOLVAR_XOP(0x22) {  // LD (nn),X
                        unsigned nn;
                        TOLVAR_FETCH_WORD(nn);
                        TOLVAR_WRITE_WORD(nn, x);
                        TOLVAR_NEXT;
                    }
                    TOLVAR_XOP(0x2A) {  // LD X,(nn)
                        unsigned nn, w;
                        TOLVAR_FETCH_WORD(nn);
                        TOLVAR_READ_WORD(w, nn);
                        TOLVAR_SET_X(w);
                        TOLVAR_NEXT;
                    }
                    TOLVAR_XOP(0x23) TOLVAR_SET_X((x + 1) & 0xFFFF); TOLVAR_NEXT;  // INC X
                    TOLVAR_XOP(0x2B) TOLVAR_SET_X((x - 1) & 0xFFFF); TOLVAR_NEXT;  // DEC X
                    TOLVAR_XOP(0x34) {  // INC (X+d)
                        const unsigned ea = (x + TOLVAR_FETCH()) & 0xFFFF;
                        const unsigned v = alu::Inc8(TOLVAR_READ(ea), f);
                        TOLVAR_WRITE(ea, v);
                        TOLVAR_NEXT;
                    }
                    TOLVAR_XOP(0x35) {  // DEC (X+d)
                        const unsigned ea = (x + TOLVAR_FETCH()) & 0xFFFF;
                        const unsigned v = alu::Dec8(TOLVAR_READ(ea), f);
                        TOLVAR_WRITE(ea, v);
                        TOLVAR_NEXT;
                    }
                    TOLVAR_XOP(0x36) {  // LD (X+d),n: d comes before n
                        const unsigned ea = (x + TOLVAR_FETCH()) & 0xFFFF;
                        const unsigned n = TOLVAR_FETCH();
                        TOLVAR_WRITE(ea, n);
                        TOLVAR_NEXT;
                    }
                    TOLVAR_XLD_CASES(0, 0x46, 0x70) TOLVAR_XLD_CASES(1, 0x4E, 0x71) TOLVAR_XLD_CASES(2, 0x56, 0x72) TOLVAR_XLD_CASES(3, 0x5E, 0x73)
                    TOLVAR_XLD_CASES(4, 0x66, 0x74) TOLVAR_XLD_CASES(5, 0x6E, 0x75) TOLVAR_XLD_CASES(7, 0x7E, 0x77)
                    TOLVAR_XALU_CASE(0, 0x86) TOLVAR_XALU_CASE(1, 0x8E) TOLVAR_XALU_CASE(2, 0x96) TOLVAR_XALU_CASE(3, 0x9E)
                    TOLVAR_XALU_CASE(4, 0xA6) TOLVAR_XALU_CASE(5, 0xAE) TOLVAR_XALU_CASE(6, 0xB6) TOLVAR_XALU_CASE(7, 0xBE)
                    x_0xCB:  // DD/FD CB d op: the displacement comes before the op
                    index_cb_group:
                                                xea = (x + TOLVAR_FETCH()) & 0xFFFF;
                        op = TOLVAR_MEM(pc++);
                        t += isa::kIndexCBTStates[op];
                        switch (op) {
                            TOLVAR_EACH_Y(TOLVAR_XCB_CASE)
                            default: break;
                        }
                        TOLVAR_NEXT;
                    TOLVAR_XOP(0xE1) {  // POP X
                        unsigned w;
                        TOLVAR_POP(w);
                        TOLVAR_SET_X(w);
                        TOLVAR_NEXT;
                    }
                    TOLVAR_XOP(0xE3) {  // EX (SP),X
                        unsigned w;
                        TOLVAR_READ_WORD(w, sp);
                        TOLVAR_WRITE_WORD(sp, x);
                        TOLVAR_SET_X(w);
                        TOLVAR_NEXT;
                    }
                    TOLVAR_XOP(0xE5) TOLVAR_PUSH(x); TOLVAR_NEXT;                      // PUSH X
                    TOLVAR_XOP(0xE9) pc = static_cast<std::uint16_t>(x); TOLVAR_NEXT;  // JP (X)
                    TOLVAR_XOP(0xF9) sp = x; TOLVAR_NEXT;                              // LD SP,X
                x_none:  // no index form: the two bytes only
                    t += isa::kIndexTStates[op];
                    TOLVAR_NEXT;
                }
#undef TOLVAR_SET_X

            // --- ED: only the bytes listed do something; every other byte
            // consumes ED and itself (ED 63 / ED 6B too: the bytes after them
            // run as instructions of their own).
            op_0xED:
                TOLVAR_WIDE_START();
            ed_group:
                op = TOLVAR_MEM(pc++);
                t += isa::kEDTStates[op];
                switch (op) {
                    case 0x42: hl = alu::Sbc16(hl, bc, f); break;  // SBC HL,rr
                    case 0x52: hl = alu::Sbc16(hl, de, f); break;
                    case 0x62: hl = alu::Sbc16(hl, hl, f); break;
                    case 0x72: hl = alu::Sbc16(hl, sp, f); break;
                    case 0x4A: hl = alu::Adc16(hl, bc, f); break;  // ADC HL,rr
                    case 0x5A: hl = alu::Adc16(hl, de, f); break;
                    case 0x6A: hl = alu::Adc16(hl, hl, f); break;
                    case 0x7A: hl = alu::Adc16(hl, sp, f); break;
                    case 0x43: case 0x53: case 0x73: {  // LD (nn),BC/DE/SP
                        unsigned nn;
                        TOLVAR_FETCH_WORD(nn);
                        TOLVAR_WRITE_WORD(nn, op == 0x43 ? bc : op == 0x53 ? de : sp);
                        break;
                    }
                    case 0x4B: {  // LD BC,(nn)
                        unsigned nn;
                        TOLVAR_FETCH_WORD(nn);
                        TOLVAR_READ_WORD(bc, nn);
                        break;
                    }
                    case 0x5B: {  // LD DE,(nn)
                        unsigned nn;
                        TOLVAR_FETCH_WORD(nn);
                        TOLVAR_READ_WORD(de, nn);
                        break;
                    }
                    case 0x7B: {  // LD SP,(nn)
                        unsigned nn;
                        TOLVAR_FETCH_WORD(nn);
                        TOLVAR_READ_WORD(sp, nn);
                        break;
                    }
                    case 0x44: {  // NEG: 0 - A
                        unsigned z = 0;
                        alu::Sub(z, f, a);
                        a = z;
                        break;
                    }
                    case 0x45:  // RETN
                    case 0x4D:  // RETI: no interrupt logic to tell apart, so it returns like RETN
                        TOLVAR_POP(pc);
                        TOLVAR_RETURNED();
                        break;
                    case 0x47: s.I = static_cast<std::uint8_t>(a); break;  // LD I,A
                    case 0x4F:  // LD R,A (the step's own advance follows)
                        rBase = a - static_cast<unsigned>(limit - left);
                        break;
                    case 0x57:  // LD A,I: PV keeps its value (no IFF2)
                        a = s.I;
                        f = (f & (kFlagPV | kFlagC)) | alu::kSzFlags[a];
                        break;
                    case 0x5F: {  // LD A,R: R before this instruction's advance
                        const std::uint64_t done = limit - left;
                        a = done == 0 ? rBase : (rBase + static_cast<unsigned>(done)) & 0x7F;
                        f = (f & (kFlagPV | kFlagC)) | alu::kSzFlags[a];
                        break;
                    }
                    case 0x67: {  // RRD
                        const unsigned m = TOLVAR_READ(hl);
                        const unsigned a0 = a;
                        a = (a0 & 0xF0) | (m & 0x0F);
                        TOLVAR_WRITE(hl, ((a0 & 0x0F) << 4 | m >> 4) & 0xFF);
                        f = (f & kFlagC) | kSzpFlags[a];
                        break;
                    }
                    case 0x6F: {  // RLD
                        const unsigned m = TOLVAR_READ(hl);
                        const unsigned a0 = a;
                        a = (a0 & 0xF0) | m >> 4;
                        TOLVAR_WRITE(hl, ((m & 0x0F) << 4 | (a0 & 0x0F)) & 0xFF);
                        f = (f & kFlagC) | kSzpFlags[a];
                        break;
                    }

                    // Block transfers. One step: (DE) = (HL), BC - 1, DE and
                    // HL + dir. The repeating forms finish the whole block
                    // inside this instruction; BC = 0 at the start means
                    // 65,536 steps.
                    case 0xA0: case 0xA8: case 0xB0: case 0xB8: {
                        const unsigned dir = (op & 0x08) ? 0xFFFFu : 1u;
                        std::uint64_t iterations = 0;
                        do {
                            const unsigned v = TOLVAR_READ(hl);
                            TOLVAR_WRITE(de, v);
                            bc = (bc - 1) & 0xFFFF;
                            de = (de + dir) & 0xFFFF;
                            hl = (hl + dir) & 0xFFFF;
                            ++iterations;
                        } while ((op & 0x10) && bc != 0);
                        t += (iterations - 1) * kRepeatTStates;
                        TOLVAR_BLOCK_WORK(iterations);
                        f = (f & (kFlagS | kFlagZ | kFlagC)) | (bc != 0 ? kFlagPV : 0);
                        break;
                    }

                    // Block compares: flags of A - (HL) without C, N = 1, BC - 1,
                    // HL + dir, PV = (BC != 0). CPIR/CPDR repeat until BC = 0 or
                    // a match.
                    case 0xA1: case 0xA9: case 0xB1: case 0xB9: {
                        const unsigned dir = (op & 0x08) ? 0xFFFFu : 1u;
                        unsigned v = 0;
                        std::uint64_t iterations = 0;
                        do {
                            v = TOLVAR_READ(hl);
                            bc = (bc - 1) & 0xFFFF;
                            hl = (hl + dir) & 0xFFFF;
                            ++iterations;
                        } while ((op & 0x10) && bc != 0 && a != v);
                        t += (iterations - 1) * kRepeatTStates;
                        TOLVAR_BLOCK_WORK(iterations);
                        f = (f & kFlagC) | alu::kSzFlags[(a - v) & 0xFF] | ((a & 0x0F) < (v & 0x0F) ? kFlagH : 0) |
                            kFlagN | (bc != 0 ? kFlagPV : 0);
                        break;
                    }

                    default: break;
                }
                TOLVAR_NEXT;
    }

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
    if constexpr (kWide) detail::WideToMemory(mem, wide);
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
#undef TOLVAR_EACH_Z
#undef TOLVAR_EACH_Y
#undef TOLVAR_LD_CASE
#undef TOLVAR_ALU_CASE
#undef TOLVAR_CB_ROT_CASE
#undef TOLVAR_CB_BIT_CASE
#undef TOLVAR_CB_RES_CASE
#undef TOLVAR_CB_SET_CASE
#undef TOLVAR_XCB_CASE
#undef TOLVAR_EACH_CC
#undef TOLVAR_RET_CC_CASE
#undef TOLVAR_JP_CC_CASE
#undef TOLVAR_CALL_CC_CASE
#undef TOLVAR_RST_CASE
#undef TOLVAR_INC_DEC_LD_CASES
#undef TOLVAR_ALU_N_CASE
#undef TOLVAR_XALU_CASE
#undef TOLVAR_XLD_CASES

}  // namespace tolvar::run
