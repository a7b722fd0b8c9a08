#pragma once
// The Profile window's switches without a window: profiling on or off,
// Reset and "Mark executed code". While profiling is on, the debugger's
// runs and the steps feed one Profiler (debugger/profiler.h) attached to
// the machine, with the history too when that is on; the tables and the
// memory map picture come from workbench/profile_view.h.

#include <cstdint>
#include <optional>
#include <string_view>

#include "workbench/changes.h"
#include "workbench/workbench.h"

namespace tolvar {

// On: runs and steps are profiled from now on, adding to the figures kept
// so far. Off: nothing is observed any more; the figures stay to be read.
Changes SetProfileOn(Workbench& bench, bool on);
// Every figure back to zero.
Changes ResetProfile(Workbench& bench);
// MarkExecutedCode (workbench/profile_view.h) into the annotation table;
// the pane lists again. Ask kMarkExecutedQuestion first.
Changes MarkExecuted(Workbench& bench);
// A click on the memory map: the hex view starts at that address.
Changes HexViewAt(std::uint16_t address);
// Save Picture's dialog filter; the picture is written as PNG.
inline constexpr std::string_view kSavePictureFilter = "PNG Picture|*.png|All files|*.*";
// The status line after Save Picture wrote `path`, or failed to.
Changes PictureSaved(std::string_view path, bool ok);
// The pane's heat tint while profiling is on (colour only): the background
// of a line whose instruction ran, from a pale yellow for the least to
// orange for `busiest` T-states (a log scale); none for a line that never
// ran. 0xRRGGBB. PaneLineColour's PC and breakpoint colours go first.
std::optional<std::uint32_t> HeatColour(std::uint64_t tstates, std::uint64_t busiest);
// The most T-states any one address took.
std::uint64_t BusiestTStates(const Profiler& profiler);
// The bytes of the instruction at PC, which the memory map marks.
unsigned InstructionAtPc(const Workbench& bench);

}  // namespace tolvar
