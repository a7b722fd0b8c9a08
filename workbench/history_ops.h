#pragma once
// The Debug window's history controls without a window: history on or off
// and its length, Step Back, Step Back Over, Reverse Run and "Who wrote
// this?" on a hex-view byte. While history is on, every step and debugger
// run is recorded (debugger/history.h); the machine can then go back to any
// recorded instruction and forward again to exactly the recorded states.
// Each operation's Status is the status line: while the machine is back in
// history it says how far ("history: 12 instructions back").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "workbench/changes.h"
#include "workbench/workbench.h"

namespace tolvar {

// On: the debugger's runs and the steps are recorded from now on. Off: the
// history is forgotten and the machine stays as it is.
Changes SetHistoryOn(Workbench& bench, bool on);
// The length box: a whole number of instructions (at least 1), which
// starts a new history.
Changes SetHistoryLength(Workbench& bench, std::string_view text);

Changes StepBack(Workbench& bench);
Changes StepBackOver(Workbench& bench);
Changes ReverseRun(Workbench& bench);
Changes WhoWrote(Workbench& bench, std::uint16_t address);

// "history: 12 instructions back" while back in history, else empty.
std::string HistoryBackText(const Workbench& bench);
// A debugger run's stop text, and where the history stands when the run
// stopped back in it (a breakpoint met while going forward through it):
// "...; history: 12 instructions back". Unchanged at the newest state.
std::string AppendHistoryBack(const Workbench& bench, std::string text);

// The byte of the hex view (its first row at `start`) under a position of
// its text (lines of HexView::kLineStride): a byte's digits or its
// character; nothing on the heading, an address or a separator.
std::optional<std::uint16_t> HexViewByteAt(std::uint16_t start, int position);

}  // namespace tolvar
