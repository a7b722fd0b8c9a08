#pragma once
// The one register table: every register, pair and flag of MachineState
// with the name it shows under, its width, and how to read and write it.
//
// Everything that lists registers reads this table instead of keeping a
// list of its own: the register panel and the Debug window's boxes, the
// change marks, breakpoint conditions' register names, the command line's
// text and JSON dumps, and the benchmarks' checks against libz80ex. Each of
// those keeps only its own order (which registers it shows, and where).
//
// Values travel as `unsigned`: a byte 0-FF, a word or pair 0-FFFF, a flag
// 0 or 1. F reads as the byte composed from the six flags (they are the
// authoritative ones, core/flags.h); writing F sets the six flags and the
// F field together. F' is a plain byte: no instruction reads flags from it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/flags.h"
#include "core/machine.h"

namespace tolvar {

// The 28 registers and flags in the Debug window's box order, then the
// pairs.
enum class Register : std::uint8_t {
    A, F, B, C, D, E, H, L, IX, IY,
    AltA, AltF, AltB, AltC, AltD, AltE, AltH, AltL,
    SP, PC, I, R,
    FlagS, FlagZ, FlagH, FlagPV, FlagN, FlagC,
    AF, BC, DE, HL,
    AltAF, AltBC, AltDE, AltHL,
};
inline constexpr std::size_t kRegisterCount = 36;
// The single registers and flags (every field of MachineState that shows)
// come before the pairs.
inline constexpr std::size_t kSingleRegisterCount = 28;

enum class RegisterKind : std::uint8_t {
    Byte,  // an 8-bit register
    Word,  // a 16-bit register: IX IY SP PC
    Pair,  // two 8-bit registers read as one: high * 256 + low
    Flag,  // one of the six flags, 0 or 1
};

struct RegisterInfo {
    Register id;
    RegisterKind kind;
    std::string_view name;       // as shown: "A", "F'", "IX", "P/V"
    std::string_view shortName;  // in the command line's dumps: "P" for P/V
    std::uint8_t bits;           // 1, 8 or 16
    std::uint8_t digits;         // hex digits shown: 1, 2 or 4
    unsigned max;                // largest value a user may enter: R's is 7F (a 7-bit counter; see EnterableMax)
    bool alternate;              // of the alternate set (A'-L', AF'-HL')
    unsigned (*get)(const MachineState&);
    void (*set)(MachineState&, unsigned);  // takes the value's low `bits`; a flag any non-zero value
};

// The largest value a user may enter for `r` in `s`: its max, and FF for R
// in Z80 chip mode, where R has 8 bits.
constexpr unsigned EnterableMax(const RegisterInfo& r, const MachineState& s) {
    return r.id == Register::R && s.Chip ? 0xFFu : r.max;
}

namespace register_detail {

constexpr std::uint8_t Lo(unsigned v) { return static_cast<std::uint8_t>(v); }
constexpr std::uint8_t Hi(unsigned v) { return static_cast<std::uint8_t>(v >> 8); }
constexpr std::uint16_t Word(unsigned v) { return static_cast<std::uint16_t>(v); }

// One 8-bit register field, its name and its edit limit.
template <std::uint8_t MachineState::*Field>
constexpr RegisterInfo Byte(Register id, std::string_view name, bool alternate, unsigned max = 0xFF) {
    return {id, RegisterKind::Byte, name, name, 8, 2, max, alternate,
            [](const MachineState& s) -> unsigned { return s.*Field; },
            [](MachineState& s, unsigned v) { s.*Field = Lo(v); }};
}

template <std::uint16_t MachineState::*Field>
constexpr RegisterInfo Wide(Register id, std::string_view name) {
    return {id, RegisterKind::Word, name, name, 16, 4, 0xFFFF, false,
            [](const MachineState& s) -> unsigned { return s.*Field; },
            [](MachineState& s, unsigned v) { s.*Field = Word(v); }};
}

template <std::uint8_t MachineState::*High, std::uint8_t MachineState::*Low>
constexpr RegisterInfo Pair(Register id, std::string_view name, bool alternate) {
    return {id, RegisterKind::Pair, name, name, 16, 4, 0xFFFF, alternate,
            [](const MachineState& s) -> unsigned { return static_cast<unsigned>(s.*High) << 8 | s.*Low; },
            [](MachineState& s, unsigned v) {
                s.*High = Hi(v);
                s.*Low = Lo(v);
            }};
}

template <bool MachineState::*Field>
constexpr RegisterInfo Flag(Register id, std::string_view name, std::string_view shortName) {
    return {id, RegisterKind::Flag, name, shortName, 1, 1, 1, false,
            [](const MachineState& s) -> unsigned { return s.*Field ? 1u : 0u; },
            [](MachineState& s, unsigned v) { s.*Field = v != 0; }};
}

// F and AF: F read from the six flags, and written to them and to F.
inline constexpr RegisterInfo kF{
    Register::F, RegisterKind::Byte, "F", "F", 8, 2, 0xFF, false,
    [](const MachineState& s) -> unsigned { return FlagByte(s); },
    [](MachineState& s, unsigned v) {
        UnpackFlags(s, Lo(v));
        s.F = Lo(v);
    }};
inline constexpr RegisterInfo kAF{
    Register::AF, RegisterKind::Pair, "AF", "AF", 16, 4, 0xFFFF, false,
    [](const MachineState& s) -> unsigned { return static_cast<unsigned>(s.A) << 8 | FlagByte(s); },
    [](MachineState& s, unsigned v) {
        s.A = Hi(v);
        UnpackFlags(s, Lo(v));
        s.F = Lo(v);
    }};

// The table in Register's order.
constexpr std::array<RegisterInfo, kRegisterCount> MakeRegisterTable() {
    using S = MachineState;
    using R = Register;
    return {
        Byte<&S::A>(R::A, "A", false),
        kF,
        Byte<&S::B>(R::B, "B", false),
        Byte<&S::C>(R::C, "C", false),
        Byte<&S::D>(R::D, "D", false),
        Byte<&S::E>(R::E, "E", false),
        Byte<&S::H>(R::H, "H", false),
        Byte<&S::L>(R::L, "L", false),
        Wide<&S::IX>(R::IX, "IX"),
        Wide<&S::IY>(R::IY, "IY"),
        Byte<&S::A_>(R::AltA, "A'", true),
        Byte<&S::F_>(R::AltF, "F'", true),
        Byte<&S::B_>(R::AltB, "B'", true),
        Byte<&S::C_>(R::AltC, "C'", true),
        Byte<&S::D_>(R::AltD, "D'", true),
        Byte<&S::E_>(R::AltE, "E'", true),
        Byte<&S::H_>(R::AltH, "H'", true),
        Byte<&S::L_>(R::AltL, "L'", true),
        Wide<&S::SP>(R::SP, "SP"),
        Wide<&S::PC>(R::PC, "PC"),
        Byte<&S::I>(R::I, "I", false),
        Byte<&S::R>(R::R, "R", false, 0x7F),
        Flag<&S::FlagS>(R::FlagS, "S", "S"),
        Flag<&S::FlagZ>(R::FlagZ, "Z", "Z"),
        Flag<&S::FlagH>(R::FlagH, "H", "H"),
        Flag<&S::FlagPV>(R::FlagPV, "P/V", "P"),
        Flag<&S::FlagN>(R::FlagN, "N", "N"),
        Flag<&S::FlagC>(R::FlagC, "C", "C"),
        kAF,
        Pair<&S::B, &S::C>(R::BC, "BC", false),
        Pair<&S::D, &S::E>(R::DE, "DE", false),
        Pair<&S::H, &S::L>(R::HL, "HL", false),
        Pair<&S::A_, &S::F_>(R::AltAF, "AF'", true),
        Pair<&S::B_, &S::C_>(R::AltBC, "BC'", true),
        Pair<&S::D_, &S::E_>(R::AltDE, "DE'", true),
        Pair<&S::H_, &S::L_>(R::AltHL, "HL'", true),
    };
}

}  // namespace register_detail

// Indexed by Register.
inline constexpr std::array<RegisterInfo, kRegisterCount> kRegisterTable = register_detail::MakeRegisterTable();

constexpr bool RegisterTableInOrder() {
    for (std::size_t i = 0; i < kRegisterTable.size(); ++i)
        if (static_cast<std::size_t>(kRegisterTable[i].id) != i) return false;
    return static_cast<std::size_t>(Register::AltHL) + 1 == kRegisterCount &&
           static_cast<std::size_t>(Register::FlagC) + 1 == kSingleRegisterCount;
}
static_assert(RegisterTableInOrder(), "kRegisterTable follows Register's order");

constexpr const RegisterInfo& RegisterInfoOf(Register r) { return kRegisterTable[static_cast<std::size_t>(r)]; }

inline unsigned RegisterValue(const MachineState& s, Register r) { return RegisterInfoOf(r).get(s); }
inline void SetRegisterValue(MachineState& s, Register r, unsigned v) { RegisterInfoOf(r).set(s, v); }

}  // namespace tolvar
