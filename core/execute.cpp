// Cpu's entry points into the run loop (core/run_loop.h): a single
// instruction and a run, in the semantics MachineState::Chip picks (once
// per run).

#include "core/cpu.h"
#include "core/run_loop.h"

namespace tolvar {

namespace {
run::LoopResult RunPlain(Machine& machine, std::uint64_t limit) {
    if (machine.State.Chip) return run::Run<run::Plain, run::Nmos>(machine, limit);
    return run::Run<run::Plain>(machine, limit);
}
}  // namespace

void Cpu::ExecuteInstruction() { RunPlain(machine_, 1); }

std::uint64_t Cpu::Run(std::uint64_t limit) { return RunPlain(machine_, limit).Executed; }

void ExecuteInstruction(Machine& machine) { RunPlain(machine, 1); }

}  // namespace tolvar
