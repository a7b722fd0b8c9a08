#pragma once
// The Z80 executor: one instruction at a time against a Machine.
//
//   Cpu cpu(machine);
//   cpu.ExecuteInstruction();          // or tolvar::ExecuteInstruction(machine)
//
// Cpu holds only a reference to the machine, so it is free to construct for
// every step; core/multi_step.h has the runs of several instructions.
// Nothing can fail.

#include <cstdint>

#include "core/machine.h"

namespace tolvar {

class Cpu {
public:
    explicit Cpu(Machine& machine) noexcept : machine_(machine) {}

    // Executes the instruction at PC, prefixed or not, and advances R once.
    void ExecuteInstruction();

    // Executes at most `limit` instructions, stopping after one that set
    // StopRequested (a HALT, which counts). Returns how many ran. Both run
    // the loop of core/run_loop.h.
    std::uint64_t Run(std::uint64_t limit);

    // The word at `address`, low byte first; the next address wraps.
    std::uint16_t ReadWord(std::uint16_t address) const {
        return static_cast<std::uint16_t>(machine_.Mem[address] |
                                          machine_.Mem[static_cast<std::uint16_t>(address + 1)] << 8);
    }
    // The word at SP, and SP past it.
    std::uint16_t PopWord() {
        std::uint16_t& sp = machine_.State.SP;
        const std::uint16_t value = ReadWord(sp);
        sp = static_cast<std::uint16_t>(sp + 2);
        return value;
    }
    static constexpr std::uint16_t Pair(unsigned high, unsigned low) {
        return static_cast<std::uint16_t>((high & 0xFF) << 8 | (low & 0xFF));
    }

private:
    Machine& machine_;
};

// Executes one instruction of `machine`.
void ExecuteInstruction(Machine& machine);

}  // namespace tolvar
