// Cpu's entry points into the run loop (core/run_loop.h): a single
// instruction and a run.

#include "core/cpu.h"
#include "core/run_loop.h"

namespace tolvar {

void Cpu::ExecuteInstruction() { run::Run<run::Plain>(machine_, 1); }

std::uint64_t Cpu::Run(std::uint64_t limit) { return run::Run<run::Plain>(machine_, limit).Executed; }

void ExecuteInstruction(Machine& machine) { run::Run<run::Plain>(machine, 1); }

}  // namespace tolvar
