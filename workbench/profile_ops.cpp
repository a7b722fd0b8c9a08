#include "workbench/profile_ops.h"

#include <fmt/format.h>

#include "core/instruction_length.h"
#include "common/hex.h"
#include "workbench/box_texts.h"
#include "workbench/profile_view.h"

namespace tolvar {

Changes SetProfileOn(Workbench& bench, bool on) {
    if (on && !bench.profiler) {
        bench.profiler = std::make_unique<Profiler>();
        bench.profileStepper = std::make_unique<Debugger>();
    }
    if (bench.profiler) bench.profiler->Attach(&bench.machine);
    RunObserver o = bench.debugger.Observer();
    o.profiler = on ? bench.profiler.get() : nullptr;
    bench.debugger.SetObserver(o);
    return Changes::Message(on ? "Profiling on: steps and runs are counted" : "Profiling off");
}

Changes ResetProfile(Workbench& bench) {
    if (bench.profiler) bench.profiler->Reset();
    return Changes::Message("Profile cleared");
}

Changes MarkExecuted(Workbench& bench) {
    if (!bench.profiler) return Changes::Message("Mark executed code: nothing has been profiled yet", true);
    const unsigned n = MarkExecutedCode(*bench.profiler, bench.machine.Mem, bench.annotations);
    Changes c = Changes::Message(fmt::format("Mark executed code: {} byte{} coded", GroupThousands(n), n == 1 ? "" : "s"));
    c.Pane = true;
    return c;
}

Changes HexViewAt(std::uint16_t address) {
    Changes c = Changes::Message(fmt::format("Hex view at {}", Hex4(address)));
    c.StartBox = Hex4(address);
    return c;
}

Changes PictureSaved(std::string_view path, bool ok) {
    if (!ok) return Changes::Message(fmt::format("Save Picture: cannot write {}", path), true);
    return Changes::Message(fmt::format("Memory map picture saved to {}", path));
}

unsigned InstructionAtPc(const Workbench& bench) {
    return InstructionLength(bench.machine.Mem, bench.machine.State.PC, bench.machine.State.Chip);
}

}  // namespace tolvar
