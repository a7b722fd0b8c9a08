// tolvar_bench_core_agreement [--chip] [CASES]: runs random instructions on
// random machines through the executor and through libz80ex and reports
// every case where they end differently. Exit status 1 when any case
// differs.
//
// With --chip the executor runs in Z80 chip mode and every opcode of every
// group is compared, documented or not, with nothing masked: all registers
// with F entire, R with bit 7, IFF1, IFF2, IM, memory, the T-states, and the
// internal address register through the flags of a BIT n,(HL) run after
// the instruction (libz80ex shows it no other way).
//
// Without it:
// The forms where the workbench differs from the Z80 on purpose are left
// out or masked (see docs/cpu.md): HALT, I/O, DAA (its table keeps H), LD A,R
// (R counts differently), displacements 80-FF, the no-effect DD/FD/ED/CB
// forms, flag bits 5 and 3, S and PV after BIT, PV after LD A,I.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "bench/core/z80ex_flat_memory.h"
#include "bench/core/z80ex_registers.h"
#include "core/cpu.h"
#include "core/flags.h"
#include "core/isa.h"

namespace {

using tolvar::Cpu;
using tolvar::Machine;
using tolvar::MachineState;

// True for the instructions compared, from the instruction description:
// not the forms the executor skips, not HALT or I/O (no ports here), not
// DAA (its table keeps H) or LD A,R (R counts differently), and no
// displacement of 80-FF (unsigned here, signed on the Z80).
tolvar::isa::Decoded DecodeCase(const std::array<std::uint8_t, 4>& b) {
    return tolvar::isa::DecodeWith([&b](std::uint16_t a) { return b[a & 3]; }, 0);
}

bool Compared(const std::array<std::uint8_t, 4>& b) {
    using tolvar::isa::Group;
    const tolvar::isa::Decoded d = DecodeCase(b);
    const Group group = d.Kind;
    const std::uint8_t op = d.Opcode;
    const tolvar::isa::Instruction& in = *d.In;
    if (in.Kind == tolvar::isa::Effect::Skipped || in.FlowKind == tolvar::isa::Flow::Halt) return false;
    // Of the forms without an effect here, NOP, DI and EI have nothing to
    // compare either; IN, OUT and IM act on the other side.
    if (in.Kind == tolvar::isa::Effect::NoEffect)
        return group == Group::Unprefixed && in.Operand == tolvar::isa::Shape::None;
    if ((group == Group::Unprefixed && op == 0x27) || (group == Group::ED && op == 0x5F)) return false;
    return !d.HasDisplacement() || d.Displacement < 0x80;
}

}  // namespace

namespace {

std::uint8_t Z80exR(Z80EX_CONTEXT* z) {
    return static_cast<std::uint8_t>((z80ex_get_reg(z, regR) & 0x7F) | (z80ex_get_reg(z, regR7) & 0x80));
}

// A DD or FD that another prefix follows: the chip runs it as an
// instruction of its own, libz80ex as a step of the instruction after it.
bool LonePrefix(const tolvar::Memory& mem, std::uint16_t pc) {
    const std::uint8_t b0 = mem[pc], b1 = mem[static_cast<std::uint16_t>(pc + 1)];
    return (b0 == 0xDD || b0 == 0xFD) && (b1 == 0xDD || b1 == 0xFD || b1 == 0xED);
}

int ChipAgreement(long cases) {
    std::mt19937 rng(7);
    const auto byte = [&rng] { return static_cast<std::uint8_t>(rng()); };
    auto m = std::make_unique<Machine>();
    auto theirs = std::make_unique<tolvar::Memory>();
    Z80EX_CONTEXT* z = tolvar::bench::CreateZ80exOnFlatMemory(theirs->data());
    // Prefix bytes come often, so that every group is reached.
    constexpr std::uint8_t kFirst[] = {0xCB, 0xDD, 0xED, 0xFD};
    long differing = 0;
    bool seen[tolvar::isa::kGroupCount][256] = {};
    for (long n = 0; n < cases; ++n) {
        std::array<std::uint8_t, 4> b{};
        for (auto& x : b) x = byte();
        if (n % 4 != 0) b[0] = kFirst[rng() % 4];
        if (n % 16 == 1 || n % 16 == 2) b[1] = 0xCB;
        for (unsigned k = 0; k < 65536; ++k) m->Mem[k] = static_cast<std::uint8_t>(k * 131 + n);
        MachineState& s = m->State;
        s = MachineState{};
        s.Chip = true;
        for (std::uint8_t* r : {&s.A, &s.B, &s.C, &s.D, &s.E, &s.H, &s.L, &s.A_, &s.F_, &s.B_, &s.C_, &s.D_, &s.E_,
                                &s.H_, &s.L_, &s.I, &s.R})
            *r = byte();
        s.F = byte();
        tolvar::UnpackFlags(s, s.F);
        s.IX = static_cast<std::uint16_t>(rng());
        s.IY = static_cast<std::uint16_t>(rng());
        s.SP = static_cast<std::uint16_t>(rng());
        s.PC = static_cast<std::uint16_t>(rng());
        s.WZ = static_cast<std::uint16_t>(rng());
        s.IFF1 = (rng() & 1) != 0;
        s.IFF2 = (rng() & 1) != 0;
        s.IM = static_cast<std::uint8_t>(rng() % 3);
        // Keep the repeating blocks short (B counts the input and output ones).
        unsigned lead = 0;  // prefixes before a block instruction's ED
        while (lead < 2 && (b[lead] == 0xDD || b[lead] == 0xFD)) ++lead;
        const bool repeating = b[lead] == 0xED && (b[lead + 1] & 0xF4) == 0xB0;
        if (repeating) {
            s.B = static_cast<std::uint8_t>(rng() % 3);
            if ((b[1] & 3) >= 2 && s.B == 0) s.B = 1;
        }
        for (unsigned k = 0; k < 4; ++k) m->Mem[static_cast<std::uint16_t>(s.PC + k)] = b[k];
        *theirs = m->Mem;

        // libz80ex's internal address register from a JP nn run elsewhere.
        z80ex_reset(z);
        const std::uint16_t jp = static_cast<std::uint16_t>(s.PC + 0x8000);
        const std::array<std::uint8_t, 3> saved = {(*theirs)[jp], (*theirs)[static_cast<std::uint16_t>(jp + 1)],
                                                   (*theirs)[static_cast<std::uint16_t>(jp + 2)]};
        (*theirs)[jp] = 0xC3;
        (*theirs)[static_cast<std::uint16_t>(jp + 1)] = static_cast<std::uint8_t>(s.WZ);
        (*theirs)[static_cast<std::uint16_t>(jp + 2)] = static_cast<std::uint8_t>(s.WZ >> 8);
        z80ex_set_reg(z, regPC, jp);
        z80ex_step(z);
        for (unsigned k = 0; k < 3; ++k) (*theirs)[static_cast<std::uint16_t>(jp + k)] = saved[k];

        tolvar::bench::SetZ80exRegisters(z, s);
        z80ex_set_reg(z, regR, s.R);
        z80ex_set_reg(z, regR7, s.R);
        z80ex_set_reg(z, regIFF1, s.IFF1);
        z80ex_set_reg(z, regIFF2, s.IFF2);
        z80ex_set_reg(z, regIM, s.IM);
        const std::uint16_t start = s.PC;
        const unsigned bcBefore = static_cast<unsigned>(s.B) << 8 | s.C;
        const tolvar::isa::Decoded decoded = DecodeCase(b);
        seen[static_cast<unsigned>(decoded.Kind)][decoded.Opcode] = true;

        const std::uint64_t t0 = s.TStates;
        // A lone prefix runs alone: the chain goes on to the instruction.
        // A block that wrote over itself runs again, as on libz80ex.
        for (std::uint16_t at = start; LonePrefix(m->Mem, at); ++at) tolvar::ExecuteInstruction(*m);
        do tolvar::ExecuteInstruction(*m);
        while (repeating && s.PC == static_cast<std::uint16_t>(start + lead));
        const std::uint64_t ours = s.TStates - t0;
        // libz80ex runs a block repeat one step per iteration.
        std::uint64_t their = 0;
        for (;;) {
            do their += static_cast<unsigned>(z80ex_step(z));
            while (z80ex_last_op_type(z) != 0);
            if (!repeating || z80ex_get_reg(z, regPC) != static_cast<std::uint16_t>(start + lead)) break;
        }

        bool same = true;
        const auto report = [&](const char* what, unsigned mine, unsigned other) {
            if (mine == other) return;
            if (differing < 60)
                std::printf("%02X %02X %02X %02X: %s tolvar %04X libz80ex %04X\n", b[0], b[1], b[2], b[3], what, mine,
                            other);
            same = false;
        };
        for (const tolvar::bench::Z80exRegister& r : tolvar::bench::kZ80exRegisters) {
            const std::string_view name = tolvar::RegisterInfoOf(r.reg).name;
            report(std::string(name).c_str(), tolvar::RegisterValue(s, r.reg), z80ex_get_reg(z, r.theirs));
        }
        report("R", s.R, Z80exR(z));
        report("IFF1", s.IFF1, z80ex_get_reg(z, regIFF1));
        report("IFF2", s.IFF2, z80ex_get_reg(z, regIFF2));
        report("IM", s.IM, z80ex_get_reg(z, regIM));
        report("T-states", static_cast<unsigned>(ours), static_cast<unsigned>(their));
        if (std::memcmp(m->Mem.data(), theirs->data(), m->Mem.size()) != 0) {
            if (differing < 60) std::printf("%02X %02X %02X %02X: memory differs\n", b[0], b[1], b[2], b[3]);
            same = false;
        }
        // IN B,(C) and IN C,(C): the chip's WZ is the port address + 1,
        // BC before the input; libz80ex takes BC after it. Checked here.
        const bool inBc = b[lead] == 0xED && (b[lead + 1] == 0x40 || b[lead + 1] == 0x48);
        if (inBc) report("WZ", s.WZ, static_cast<std::uint16_t>(bcBefore + 1));
        if (same && !inBc) {
            // WZ: BIT 0,(HL) shows bits 13 and 11 of it in F.
            const std::uint16_t probe = static_cast<std::uint16_t>(start + 0x4000);
            for (tolvar::Memory* mem : {&m->Mem, theirs.get()}) {
                (*mem)[probe] = 0xCB;
                (*mem)[static_cast<std::uint16_t>(probe + 1)] = 0x46;
            }
            s.PC = probe;
            z80ex_set_reg(z, regPC, probe);
            tolvar::ExecuteInstruction(*m);
            z80ex_step(z);
            z80ex_step(z);
            report("F after BIT 0,(HL) (WZ)", tolvar::FlagByte(s), z80ex_get_reg(z, regAF) & 0xFF);
        }
        if (!same) ++differing;
    }
    z80ex_destroy(z);
    // Every opcode byte of every group that is not a prefix must have run.
    unsigned covered = 0, opcodes = 0;
    for (unsigned g = 0; g < tolvar::isa::kGroupCount; ++g)
        for (unsigned op = 0; op < 256; ++op) {
            if (tolvar::isa::kInstructions[g][op].Operand == tolvar::isa::Shape::Prefix) continue;
            ++opcodes;
            covered += seen[g][op] ? 1 : 0;
        }
    std::printf("chip mode: %ld instructions compared (%u of the %u opcodes of the seven groups), %ld differ\n",
                cases, covered, opcodes, differing);
    if (covered != opcodes) return 1;
    return differing == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--chip") == 0) return ChipAgreement(argc > 2 ? std::atol(argv[2]) : 300000);
    const long cases = argc > 1 ? std::atol(argv[1]) : 300000;
    std::mt19937 rng(1);
    const auto byte = [&rng] { return static_cast<std::uint8_t>(rng()); };
    auto m = std::make_unique<Machine>();
    auto theirs = std::make_unique<tolvar::Memory>();
    Z80EX_CONTEXT* z = tolvar::bench::CreateZ80exOnFlatMemory(theirs->data());
    long tested = 0, differing = 0;
    while (tested < cases) {
        std::array<std::uint8_t, 4> b{};
        for (auto& x : b) x = byte();
        if (!Compared(b)) continue;
        ++tested;
        for (unsigned k = 0; k < 65536; ++k) m->Mem[k] = static_cast<std::uint8_t>(k * 131 + tested);
        MachineState& s = m->State;
        s = MachineState{};
        for (std::uint8_t* r : {&s.A, &s.B, &s.C, &s.D, &s.E, &s.H, &s.L, &s.A_, &s.B_, &s.C_, &s.D_, &s.E_, &s.H_,
                                &s.L_, &s.I})
            *r = byte();
        s.F_ = static_cast<std::uint8_t>(byte() & 0xD7);
        s.IX = static_cast<std::uint16_t>(rng());
        s.IY = static_cast<std::uint16_t>(rng());
        s.SP = static_cast<std::uint16_t>(rng());
        s.PC = static_cast<std::uint16_t>(rng());
        const tolvar::isa::Decoded decoded = DecodeCase(b);
        const bool repeating = decoded.In->FlowKind == tolvar::isa::Flow::BlockRepeat;
        if (repeating) s.B = 0;  // keep the block short
        tolvar::UnpackFlags(s, byte());
        for (unsigned k = 0; k < 4; ++k) m->Mem[static_cast<std::uint16_t>(s.PC + k)] = b[k];
        *theirs = m->Mem;

        z80ex_reset(z);
        tolvar::bench::SetZ80exRegisters(z, s);
        const std::uint16_t start = s.PC;

        tolvar::ExecuteInstruction(*m);
        // libz80ex steps a prefix on its own and a block repeat per byte.
        for (;;) {
            do z80ex_step(z);
            while (z80ex_last_op_type(z) != 0);
            if (!(repeating && z80ex_get_reg(z, regPC) == start)) break;
        }

        unsigned mask = 0xD7;
        using tolvar::isa::Group;
        const bool bit = (decoded.Kind == Group::CB || decoded.Kind == Group::DDCB || decoded.Kind == Group::FDCB) &&
                         decoded.Opcode >> 6 == 1;
        if (bit) mask = 0x52;  // Z, H, N
        if (decoded.Kind == Group::ED && decoded.Opcode == 0x57) mask = 0xD3;
        bool same = true;
        for (const tolvar::bench::Z80exRegister& r : tolvar::bench::kZ80exRegisters) {
            const unsigned keep = r.reg == tolvar::Register::AF ? 0xFF00u | mask : r.keep;
            const unsigned ours = tolvar::RegisterValue(s, r.reg) & keep;
            const unsigned other = z80ex_get_reg(z, r.theirs) & keep;
            if (other != ours) {
                if (differing < 40)
                    std::printf("%02X %02X %02X %02X: %.*s tolvar %04X libz80ex %04X\n", b[0], b[1], b[2], b[3],
                                static_cast<int>(tolvar::RegisterInfoOf(r.reg).name.size()),
                                tolvar::RegisterInfoOf(r.reg).name.data(), ours, other);
                same = false;
            }
        }
        if (std::memcmp(m->Mem.data(), theirs->data(), m->Mem.size()) != 0) {
            if (differing < 40) std::printf("%02X %02X %02X %02X: memory differs\n", b[0], b[1], b[2], b[3]);
            same = false;
        }
        if (!same) ++differing;
    }
    z80ex_destroy(z);
    std::printf("%ld instructions compared, %ld differ\n", tested, differing);
    return differing == 0 ? 0 : 1;
}
