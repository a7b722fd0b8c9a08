/*
 * Switches execution profiling on and off, turns its counts into annotations and heat colours, and
 * words the status lines for these actions. Most operations change the workbench and return a
 * Changes value that tells the windows what to redraw. The profiler does not exist until profiling
 * is first switched on, so the others test for it.
 */
#include "workbench/profile_ops.h"

#include <algorithm>
#include <cmath>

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
    // Switching off leaves the profiler in place and only takes it out of the observer below, so
    // MarkExecuted and ResetProfile can still use it.
    if (bench.profiler) bench.profiler->Attach(&bench.machine);
    // Copying the current observer first keeps its other members as they were.
    RunObserver o = bench.debugger.Observer();
    o.profiler = on ? bench.profiler.get() : nullptr;
    bench.debugger.SetObserver(o);
    Changes c = Changes::Message(on ? "Profiling on: steps and runs are counted" : "Profiling off");
    c.PaneTint = true;
    return c;
}

Changes ResetProfile(Workbench& bench) {
    if (bench.profiler) bench.profiler->Reset();
    Changes c = Changes::Message("Profile cleared");
    c.PaneTint = true;
    return c;
}

Changes MarkExecuted(Workbench& bench) {
    if (!bench.profiler) return Changes::Message("Mark executed code: nothing has been profiled yet", true);
    const unsigned n = MarkExecutedCode(*bench.profiler, bench.machine.Mem, bench.annotations);
    Changes c =
        Changes::Message(fmt::format("Mark executed code: {} byte{} coded", GroupThousands(n), n == 1 ? "" : "s"));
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

// The logarithm keeps rarely run code visible: 1 T-state against a busiest 1000 gives t = 0.10 and
// the colour FFEECA, while the busiest address gets FFA850.
std::optional<std::uint32_t> HeatColour(std::uint64_t tstates, std::uint64_t busiest) {
    if (tstates == 0 || busiest == 0) return std::nullopt;
    const double t = std::min(1.0, std::log1p(static_cast<double>(tstates)) / std::log1p(static_cast<double>(busiest)));
    const auto mix = [t](unsigned from, unsigned to) {
        // Subtracting as double matters, since both targets are below their start and unsigned
        // arithmetic would wrap.
        return static_cast<std::uint32_t>(std::lround(from + t * (static_cast<double>(to) - from)));
    };
    return 0xFF0000u | mix(0xF6, 0xA8) << 8 | mix(0xD8, 0x50);
}

std::uint64_t BusiestTStates(const Profiler& profiler) {
    std::uint64_t most = 0;
    // The counter is wider than an address, because a 16-bit one could never reach 65536.
    for (unsigned a = 0; a < 65536; ++a) most = std::max(most, profiler.At(static_cast<std::uint16_t>(a)).tstates);
    return most;
}

unsigned InstructionAtPc(const Workbench& bench) {
    return InstructionLength(bench.machine.Mem, bench.machine.State.PC, bench.machine.State.Chip);
}

}  // namespace tolvar
