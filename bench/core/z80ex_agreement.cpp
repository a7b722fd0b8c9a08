// tolvar_bench_core_agreement [CASES]: runs random instructions on random
// machines through the executor and through libz80ex and reports every case
// where they end differently. Exit status 1 when any case differs.
//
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

int main(int argc, char** argv) {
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
