// The executor on arbitrary memory and registers for a bounded number of
// instructions. After every instruction each register must be in its range
// (R 0-127; the 8- and 16-bit fields hold their range by type, and the
// sanitizer traps a flag that is not a clean bool). A Multi-Step run of the
// same length must end in exactly the state the single steps reach.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/cpu.h"
#include "core/multi_step.h"

namespace {

bool Same(const tolvar::MachineState& a, const tolvar::MachineState& b) {
    return a.A == b.A && a.B == b.B && a.C == b.C && a.D == b.D && a.E == b.E && a.H == b.H && a.L == b.L &&
           a.A_ == b.A_ && a.F_ == b.F_ && a.B_ == b.B_ && a.C_ == b.C_ && a.D_ == b.D_ && a.E_ == b.E_ &&
           a.H_ == b.H_ && a.L_ == b.L_ && a.I == b.I && a.R == b.R && a.IX == b.IX && a.IY == b.IY &&
           a.SP == b.SP && a.PC == b.PC && a.FlagS == b.FlagS && a.FlagZ == b.FlagZ && a.FlagH == b.FlagH &&
           a.FlagPV == b.FlagPV && a.FlagN == b.FlagN && a.FlagC == b.FlagC && a.StopRequested == b.StopRequested;
}

void CheckRanges(const tolvar::MachineState& s) {
    if (s.R > 127) __builtin_trap();
    const bool flags[] = {s.FlagS, s.FlagZ, s.FlagH, s.FlagPV, s.FlagN, s.FlagC, s.StopRequested};
    for (bool f : flags)
        if (static_cast<unsigned>(f) > 1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    static tolvar::Machine machine;
    static tolvar::Machine copy;
    machine.Mem.fill(0);
    tolvar::MachineState& s = machine.State;
    s = tolvar::MachineState{};
    for (std::uint8_t* r : {&s.A, &s.F, &s.B, &s.C, &s.D, &s.E, &s.H, &s.L, &s.A_, &s.F_, &s.B_, &s.C_, &s.D_,
                            &s.E_, &s.H_, &s.L_, &s.I})
        *r = in.ConsumeIntegral<std::uint8_t>();
    s.R = in.ConsumeIntegralInRange<std::uint8_t>(0, 127);
    s.IX = in.ConsumeIntegral<std::uint16_t>();
    s.IY = in.ConsumeIntegral<std::uint16_t>();
    s.SP = in.ConsumeIntegral<std::uint16_t>();
    s.PC = in.ConsumeIntegral<std::uint16_t>();
    const auto flagBits = in.ConsumeIntegral<std::uint8_t>();
    s.FlagS = flagBits & 0x80;
    s.FlagZ = flagBits & 0x40;
    s.FlagH = flagBits & 0x10;
    s.FlagPV = flagBits & 0x04;
    s.FlagN = flagBits & 0x02;
    s.FlagC = flagBits & 0x01;
    const auto steps = in.ConsumeIntegralInRange<unsigned>(1, 512);

    // Program at PC, and the same bytes at the stack and the index targets
    // so that memory operands read something other than zeros.
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    for (const std::uint16_t base : {s.PC, s.SP, s.IX, s.IY})
        for (std::size_t i = 0; i < bytes.size() && i < 0x400; ++i)
            machine.Mem[static_cast<std::uint16_t>(base + i)] = static_cast<std::uint8_t>(bytes[i]);
    copy = machine;

    unsigned executed = 0;
    while (executed < steps) {
        tolvar::ExecuteInstruction(machine);
        ++executed;
        CheckRanges(machine.State);
        if (machine.State.StopRequested) break;
    }

    const tolvar::MultiStepResult run = tolvar::RunInstructions(copy, steps);
    if (run.Executed != executed || run.Halted != machine.State.StopRequested) __builtin_trap();
    if (!Same(copy.State, machine.State) || copy.Mem != machine.Mem) __builtin_trap();
    return 0;
}
