/*
 * Resets machine, annotations and change marks in place; breakpoints, history, profiler and
 * listing stay as they were.
 */
#include "workbench/workbench.h"

namespace tolvar {

void Workbench::StartUp() {
    machine.Mem.fill(0);
    annotations.Clear();
    machine.State = MachineState{};
    disassembler.RenderMode = ControlCode::CodeInstruction;
    annotations.DisasmEnd = kNoDisasmEnd;
    changes.Clear();
}

}  // namespace tolvar
