// The register table (core/registers.h) against MachineState: every setter
// stores what its getter reads back, and touches only the fields of its
// own register.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/registers.h"

namespace tolvar {
namespace {

// The bytes of MachineState each register lives in, written out here
// rather than taken from the table: F and AF hold the six flags as well
// as the F field; a flag is its boolean alone.
struct Span {
    std::size_t offset, size;
};
#define TOLVAR_FIELD(f) Span{offsetof(MachineState, f), sizeof(MachineState::f)}
std::vector<Span> Fields(Register r) {
    const Span flags{offsetof(MachineState, FlagS), 6};
    switch (r) {
        case Register::A: return {TOLVAR_FIELD(A)};
        case Register::F: return {TOLVAR_FIELD(F), flags};
        case Register::B: return {TOLVAR_FIELD(B)};
        case Register::C: return {TOLVAR_FIELD(C)};
        case Register::D: return {TOLVAR_FIELD(D)};
        case Register::E: return {TOLVAR_FIELD(E)};
        case Register::H: return {TOLVAR_FIELD(H)};
        case Register::L: return {TOLVAR_FIELD(L)};
        case Register::IX: return {TOLVAR_FIELD(IX)};
        case Register::IY: return {TOLVAR_FIELD(IY)};
        case Register::AltA: return {TOLVAR_FIELD(A_)};
        case Register::AltF: return {TOLVAR_FIELD(F_)};
        case Register::AltB: return {TOLVAR_FIELD(B_)};
        case Register::AltC: return {TOLVAR_FIELD(C_)};
        case Register::AltD: return {TOLVAR_FIELD(D_)};
        case Register::AltE: return {TOLVAR_FIELD(E_)};
        case Register::AltH: return {TOLVAR_FIELD(H_)};
        case Register::AltL: return {TOLVAR_FIELD(L_)};
        case Register::SP: return {TOLVAR_FIELD(SP)};
        case Register::PC: return {TOLVAR_FIELD(PC)};
        case Register::I: return {TOLVAR_FIELD(I)};
        case Register::R: return {TOLVAR_FIELD(R)};
        case Register::FlagS: return {TOLVAR_FIELD(FlagS)};
        case Register::FlagZ: return {TOLVAR_FIELD(FlagZ)};
        case Register::FlagH: return {TOLVAR_FIELD(FlagH)};
        case Register::FlagPV: return {TOLVAR_FIELD(FlagPV)};
        case Register::FlagN: return {TOLVAR_FIELD(FlagN)};
        case Register::FlagC: return {TOLVAR_FIELD(FlagC)};
        case Register::AF: return {TOLVAR_FIELD(A), TOLVAR_FIELD(F), flags};
        case Register::BC: return {TOLVAR_FIELD(B), TOLVAR_FIELD(C)};
        case Register::DE: return {TOLVAR_FIELD(D), TOLVAR_FIELD(E)};
        case Register::HL: return {TOLVAR_FIELD(H), TOLVAR_FIELD(L)};
        case Register::AltAF: return {TOLVAR_FIELD(A_), TOLVAR_FIELD(F_)};
        case Register::AltBC: return {TOLVAR_FIELD(B_), TOLVAR_FIELD(C_)};
        case Register::AltDE: return {TOLVAR_FIELD(D_), TOLVAR_FIELD(E_)};
        case Register::AltHL: return {TOLVAR_FIELD(H_), TOLVAR_FIELD(L_)};
    }
    return {};
}
#undef TOLVAR_FIELD

// A machine whose every field holds a value of its own, so a store to the
// wrong field shows.
MachineState Distinct(bool flags) {
    MachineState s;
    std::uint8_t k = 0x11;
    for (std::uint8_t* f : {&s.A, &s.F, &s.B, &s.C, &s.D, &s.E, &s.H, &s.L, &s.A_, &s.F_, &s.B_, &s.C_, &s.D_, &s.E_,
                            &s.H_, &s.L_, &s.I, &s.R}) {
        *f = k;
        k = static_cast<std::uint8_t>(k + 0x0B);
    }
    s.IX = 0x1357, s.IY = 0x2468, s.SP = 0x9ABC, s.PC = 0xDEF0;
    s.FlagS = s.FlagH = s.FlagN = flags;
    s.FlagZ = s.FlagPV = s.FlagC = !flags;
    s.StopRequested = true;
    s.TStates = 0x123456789;
    return s;
}

using Bytes = std::array<unsigned char, sizeof(MachineState)>;
Bytes Raw(const MachineState& s) {
    Bytes b;
    std::memcpy(b.data(), &s, sizeof s);
    return b;
}

TEST(RegisterTable, EverySetterRoundTripsAndTouchesOnlyItsOwnFields) {
    for (const RegisterInfo& r : kRegisterTable) {
        SCOPED_TRACE(fmt::format("register {}", r.name));
        const unsigned all = r.bits == 1 ? 1u : (1u << r.bits) - 1;
        EXPECT_EQ(r.digits, r.bits == 1 ? 1 : r.bits / 4);
        EXPECT_EQ(r.max, r.id == Register::R ? 0x7Fu : all);
        // F reads back from the six flags: bits 5 and 3 are not kept.
        const bool composed = r.id == Register::F || r.id == Register::AF;
        const unsigned kept = composed ? (all & ~0x28u) : all;
        for (const bool flags : {false, true}) {
            for (const unsigned v : {0u, all, 0x5AA5u & all, 0xA55Au & all, 0x1234u & all}) {
                MachineState s = Distinct(flags);
                const Bytes before = Raw(s);
                r.set(s, v);
                EXPECT_EQ(r.get(s), v & kept) << "value " << v;
                // Bits past the width are dropped, not carried elsewhere.
                if (r.kind != RegisterKind::Flag) {
                    MachineState wide = Distinct(flags);
                    r.set(wide, v | 0x30000u);
                    for (const RegisterInfo& q : kRegisterTable) EXPECT_EQ(q.get(wide), q.get(s)) << q.name;
                    EXPECT_EQ(wide.F, s.F);
                }

                const Bytes after = Raw(s);
                std::vector<bool> own(sizeof(MachineState));
                for (const Span& f : Fields(r.id))
                    for (std::size_t k = 0; k < f.size; ++k) own[f.offset + k] = true;
                for (std::size_t k = 0; k < sizeof(MachineState); ++k)
                    if (!own[k]) {
                        EXPECT_EQ(after[k], before[k]) << "byte " << k << " of MachineState";
                    }
            }
        }
    }
}

// The pairs read as their two halves, and the names the dumps and the
// Debug window show differ only for P/V.
TEST(RegisterTable, PairsAreTheirHalvesAndNamesAreDistinctPerKind) {
    const std::pair<Register, std::pair<Register, Register>> pairs[] = {
        {Register::AF, {Register::A, Register::F}},         {Register::BC, {Register::B, Register::C}},
        {Register::DE, {Register::D, Register::E}},         {Register::HL, {Register::H, Register::L}},
        {Register::AltAF, {Register::AltA, Register::AltF}}, {Register::AltBC, {Register::AltB, Register::AltC}},
        {Register::AltDE, {Register::AltD, Register::AltE}}, {Register::AltHL, {Register::AltH, Register::AltL}},
    };
    const MachineState s = Distinct(true);
    for (const auto& [pair, halves] : pairs) {
        EXPECT_EQ(RegisterValue(s, pair), RegisterValue(s, halves.first) << 8 | RegisterValue(s, halves.second))
            << RegisterInfoOf(pair).name;
        EXPECT_EQ(RegisterInfoOf(pair).alternate, RegisterInfoOf(halves.first).alternate);
    }
    for (const RegisterInfo& a : kRegisterTable) {
        EXPECT_EQ(a.name == a.shortName, a.id != Register::FlagPV) << a.name;
        for (const RegisterInfo& b : kRegisterTable)
            if (a.id != b.id && (a.kind == RegisterKind::Flag) == (b.kind == RegisterKind::Flag)) {
                EXPECT_NE(a.name, b.name);
            }
    }
}

// R has 7 bits in the default mode and 8 on the chip; the others keep their max.
TEST(RegisterTable, ChipModeLetsREnterFF) {
    MachineState s;
    EXPECT_EQ(EnterableMax(RegisterInfoOf(Register::R), s), 0x7Fu);
    EXPECT_EQ(EnterableMax(RegisterInfoOf(Register::A), s), 0xFFu);
    s.Chip = true;
    EXPECT_EQ(EnterableMax(RegisterInfoOf(Register::R), s), 0xFFu);
    EXPECT_EQ(EnterableMax(RegisterInfoOf(Register::IX), s), 0xFFFFu);
}

}  // namespace
}  // namespace tolvar
