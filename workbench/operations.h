#pragma once
// The window's operations on the workbench, each returning what it changed
// (workbench/changes.h) with its status-line text. The windows read their
// boxes, call one of these, publish the result on bench.hub and redraw from
// it; none of them calls the other window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "asm/file_assembly.h"
#include "workbench/changes.h"
#include "workbench/change_marks.h"
#include "workbench/file_dialogs.h"
#include "workbench/workbench.h"

namespace tolvar {

// --- Execution -------------------------------------------------------------

// Single Step and Multi-Step of the Execute panel, through the CP/M
// environment when it is on. The change marks compare before and after.
Changes StepOnce(Workbench& bench);
Changes StepMany(Workbench& bench, std::string_view countText);

// A Debug window run: BeginRun before it (the change marks' snapshot),
// RunGoesOn between its chunks, FinishRun after it with the run's text.
// FinishRun also ends a register edit of PC and a CPU reset.
void BeginRun(Workbench& bench);
Changes RunGoesOn(std::uint64_t lastTStates);
Changes FinishRun(Workbench& bench, std::string message, bool ok = true);

// A key typed into the console window. Publish the result, then call
// EndConsoleKey: a key that ran nothing leaves the last step's marks.
Changes TypeKey(Workbench& bench, std::uint8_t byte);
void EndConsoleKey(Workbench& bench);

// The "CP/M" box.
Changes TurnCpm(Workbench& bench, bool on);

// --- Registers -------------------------------------------------------------

// PC from the PC box (typed, or stepped with the arrow keys).
Changes MovePc(Workbench& bench, std::uint16_t pc, bool sayPc);
// A register or flag from the Debug window's boxes; `value` fits the field.
Changes EditRegister(Workbench& bench, RegisterField field, unsigned value);
// Start-up registers, T-states and memory as they are.
Changes ResetCpu(Workbench& bench);
// The Debug window's "Z80 chip" check box: the machine runs as the NMOS Z80
// does (MachineState::Chip) or as the workbench's own CPU; Reset CPU keeps
// the choice.
Changes SetChipMode(Workbench& bench, bool on);
// The Debug window's title: "Debug", or "Debug - Z80 chip" while chip mode
// is on.
std::string DebugWindowTitle(const MachineState& state);

// --- Breakpoints -----------------------------------------------------------

// The pane's breakpoint key (F9, double-click) on its selected line, if any.
Changes ToggleBreakpointAt(Workbench& bench, std::optional<std::uint16_t> line);
// "Run to cursor" with no line selected in the pane.
Changes NoLineSelected();
// Breakpoints or watchpoints edited in the Debug window.
Changes BreakpointsEdited();

// --- Memory and annotations ------------------------------------------------

// Memory and annotations cleared.
Changes ClearAll(Workbench& bench);
// A byte typed into the hex view.
Changes HexByteTyped(bool redrawPane);
// The control-code editor: the letter box's new text (upper case) with
// what changed; an unusable letter or address says so on the status line.
struct ControlLetterOutcome {
    std::string Text;
    Changes changes;
};
ControlLetterOutcome EditControlLetter(Workbench& bench, std::string_view addressText, std::string_view letterText);
// Enter in the symbol name box.
Changes EditSymbolName(Workbench& bench, std::string_view addressText, std::string_view name);
// An annotation or symbol file button (kAnnotationButtons order).
Changes AnnotationFileButton(Workbench& bench, int which, FileDialogs& dialogs);

// --- Images ----------------------------------------------------------------

enum class ImageKind { Cpm, Bin, Hex };
// A load button: its dialog, then PC, the start box, the marks dropped and
// the status; nothing after a cancelled dialog.
Changes LoadImageFile(Workbench& bench, ImageKind kind, FileDialogs& dialogs);
// The same load of a file named without a dialog (command line, drop, recent files).
Changes LoadImagePath(Workbench& bench, ImageKind kind, const std::string& path);
// The save buttons: each reads the range boxes first and refuses with no
// dialog when they cannot be read.
Changes SaveImageFile(Workbench& bench, ImageKind kind, std::string_view startText, std::string_view endText,
                      FileDialogs& dialogs);
Changes SaveSourceRange(Workbench& bench, std::string_view startText, std::string_view endText, FileDialogs& dialogs);

// --- Assembly --------------------------------------------------------------

struct FileAssemblyOutcome {
    Changes changes;
    std::string Label;        // the assembler panel's status label
    std::optional<std::string> ListingText;  // the listing window's text (LF line ends) when asked for
    std::optional<std::string> PcBox;
    std::size_t ErrorCount = 0;  // "### " lines in the listing
    bool Go = false;             // Assemble and Go: assembled without errors, PC at the entry; run it
};
// "Assemble File" with the panel's boxes read into `request`.
FileAssemblyOutcome AssembleSourceFile(Workbench& bench, const FileAssemblyRequest& request);
// Assemble and Go: the same assembly; without errors PC goes to the END
// address, or else to the first address that holds code, and Go is set.
// With errors (or no code) PC stays and nothing is to run.
FileAssemblyOutcome AssembleAndGo(Workbench& bench, const FileAssemblyRequest& request);
// Beside "Show Assembly"'s status label: "" without errors, else "3 errors".
std::string ListingErrorsText(std::size_t errors);

// The address of the program's first line that holds code, in source order.
std::optional<std::uint16_t> FirstCodeAddress(const AssembledProgram& program);

struct ImmediateOutcome {
    Changes changes;
    bool Assembled = false;    // false: the address box refused the line
    std::string ListingLine;   // for the listing window (LF line end)
    std::string AddressBox;    // the address box's next text
};
// Every key pressed in the immediate-assembly box: the symbol table is
// emptied, so typed lines never see a file assembly's symbols.
void ImmediateBoxKey(Workbench& bench);
// Enter in the immediate-assembly box.
ImmediateOutcome AssembleTypedLine(Workbench& bench, std::string_view addressText, std::string_view typed);

}  // namespace tolvar
