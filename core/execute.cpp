// Cpu's entry points into the run loop (core/execute_loop.h): a single
// instruction, a run, and the group executors that start after a prefix.

#include "core/cpu.h"
#include "core/execute_loop.h"

namespace tolvar {

namespace {

// Runs the rest of an instruction whose prefix is already fetched; R and
// StopRequested stay as they were (the caller's step owns them).
void RunGroup(MachineState& s, Machine& machine, run::Entry entry) {
    const std::uint8_t r = s.R;
    const bool stop = s.StopRequested;
    run::Setup setup;
    setup.entry = entry;
    run::Run<run::Plain>(machine, 1, setup);
    s.R = r;
    s.StopRequested = stop;
}

}  // namespace

void Cpu::ExecuteInstruction() { run::Run<run::Plain>(machine_, 1); }

std::uint64_t Cpu::Run(std::uint64_t limit) { return run::Run<run::Plain>(machine_, limit).Executed; }

void Cpu::ExecuteCB() { RunGroup(s_, machine_, run::Entry::AfterCB); }
void Cpu::ExecuteED() { RunGroup(s_, machine_, run::Entry::AfterED); }
void Cpu::ExecuteIndex(IndexReg index) {
    RunGroup(s_, machine_, index == IndexReg::IX ? run::Entry::AfterDD : run::Entry::AfterFD);
}
void Cpu::ExecuteIndexCB(IndexReg index) {
    RunGroup(s_, machine_, index == IndexReg::IX ? run::Entry::AfterDDCB : run::Entry::AfterFDCB);
}

void ExecuteInstruction(Machine& machine) { run::Run<run::Plain>(machine, 1); }

}  // namespace tolvar
