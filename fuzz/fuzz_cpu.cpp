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
#include "core/registers.h"

namespace {

// Every register and flag the register table lists, and the stop flag.
bool Same(const tolvar::MachineState& a, const tolvar::MachineState& b) {
    for (std::size_t k = 0; k < tolvar::kSingleRegisterCount; ++k)
        if (tolvar::kRegisterTable[k].get(a) != tolvar::kRegisterTable[k].get(b)) return false;
    return a.StopRequested == b.StopRequested;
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
    // Every register and flag from the input, each within what a user may
    // enter (R is a 7-bit counter).
    for (std::size_t k = 0; k < tolvar::kSingleRegisterCount; ++k) {
        const tolvar::RegisterInfo& r = tolvar::kRegisterTable[k];
        r.set(s, r.kind == tolvar::RegisterKind::Flag ? in.ConsumeBool()
                                                      : in.ConsumeIntegralInRange<unsigned>(0, r.max));
    }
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
