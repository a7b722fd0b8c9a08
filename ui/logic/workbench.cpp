/*
 * Returns the workbench to its start state, clearing memory, annotations and registers together.
 */
#include "ui/logic/workbench.h"

namespace tolvar {

void Workbench::StartUp() {
    // Counts in 32 bits, so a table of 65536 entries still ends the loop.
    for (std::uint32_t a = 0; a < AnnotationTable::kSize; ++a) {
        const auto address = static_cast<std::uint16_t>(a);
        machine.Mem[address] = 0;
        annotations[address].Code = ControlCode::CodeNone;
        annotations[address].SymbolName.clear();
    }
    machine.State = MachineState{};
    disassembler.RenderMode = ControlCode::CodeInstruction;
    annotations.DisasmEnd = kNoDisasmEnd;
}

}  // namespace tolvar
