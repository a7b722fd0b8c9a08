/*
 * Carries out the user's commands on a Workbench and reports to the window through a returned
 * Changes: which parts to redraw, the status line and the box texts. Commands that run code or
 * edit registers take a snapshot with bench.changes.Begin, act, and compare with End, mostly
 * through FinishRun, so that the window can mark what changed. Loads, assemblies and clearing
 * memory drop the marks instead, because the comparison no longer describes what is in the
 * machine. File commands get their paths through FileDialogs, and a cancelled image or source
 * dialog returns an empty Changes, which asks for nothing.
 */
#include "workbench/operations.h"

#include <filesystem>

#include <fmt/format.h>

#include "asm/immediate_assembly.h"
#include "common/hex.h"
#include "common/message_quote.h"
#include "core/flags.h"
#include "disasm/source_export.h"
#include "image/images.h"
#include "workbench/address_boxes.h"
#include "workbench/annotation_editor.h"
#include "workbench/annotation_files.h"
#include "workbench/box_texts.h"
#include "workbench/console.h"
#include "workbench/execution.h"
#include "workbench/history_ops.h"
#include "workbench/save_boxes.h"

namespace tolvar {

// Leaves Status and the T-state fields alone; FinishRun and its callers fill those in afterwards.
Changes Changes::AfterRun() {
    Changes c;
    c.Registers = c.Memory = c.Pane = c.Marks = c.Breakpoints = c.Console = c.FollowPc = true;
    return c;
}

// Builds a new Changes with no redraw flag set. Assigning it to an existing one therefore wipes
// flags set earlier, which is why callers set Pane, Registers and the like after this call.
Changes Changes::Message(std::string text, bool error) {
    Changes c;
    c.Status = std::move(text);
    c.StatusError = error;
    return c;
}

namespace {

// Drops a CR only where an LF follows it, so "A\r\nB\r" becomes "A\nB\r": a lone CR, or one that
// ends the text, is kept.
std::string LfLines(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
    return out;
}

// A load or an assembly replaced what the last step left: no marks.
Changes MarksDropped(Workbench& bench) {
    // Clear empties the stored comparison, and the Marks flag makes the window redraw without it.
    // Both are needed, or the old marks would stay on screen.
    bench.changes.Clear();
    Changes c;
    c.Marks = true;
    return c;
}

}  // namespace

// --- Execution -------------------------------------------------------------

namespace {
// A step's message, and where the history stands while the machine is
// still back in it.
std::string WithHistoryBack(const Workbench& bench, std::string message) {
    // FinishRun puts in the PC text only for an empty message. Once the history text is appended
    // the message is no longer empty, so the PC text has to be added here: an empty message at PC
    // 0100 becomes "PC 0100; history: 12 instructions back". At the newest state an empty message
    // is passed on empty.
    const std::string back = HistoryBackText(bench);
    if (back.empty()) return message;
    if (message.empty()) message = fmt::format("PC {}", Hex4(bench.machine.State.PC));
    return message + "; " + back;
}
}  // namespace

// The T-state count is read before the step, and the difference afterwards is the cost of this
// step alone. It is stored after FinishRun, which returns a new Changes.
Changes StepOnce(Workbench& bench) {
    const std::uint64_t before = bench.machine.State.TStates;
    bench.changes.Begin(bench.machine);
    Changes c;
    if (bench.cpm.enabled) {
        // The step runs while the arguments are worked out, so the history text and FinishRun's
        // comparison both see the machine as the step left it.
        c = FinishRun(bench, WithHistoryBack(bench, CpmSingleStep(bench).Message));
    } else {
        const StepResult step = SingleStep(bench);
        c = FinishRun(bench, WithHistoryBack(bench, step.Message), step.Ok);
    }
    c.LastTStates = bench.machine.State.TStates - before;
    return c;
}

// One snapshot covers the whole count, so the marks show the sum of all the steps and not just the
// last one. The count text goes unread to the stepping call, which also supplies the message for
// the status line.
Changes StepMany(Workbench& bench, std::string_view countText) {
    bench.changes.Begin(bench.machine);
    if (bench.cpm.enabled) {
        const CpmStepResult step = CpmMultiStep(bench, countText);
        Changes c = FinishRun(bench, WithHistoryBack(bench, step.Message));
        c.LastTStates = step.LastTStates;
        return c;
    }
    const StepResult step = MultiStep(bench, countText);
    Changes c = FinishRun(bench, WithHistoryBack(bench, step.Message), step.Ok);
    // With no instruction executed there is no last step to time, so LastTStates is left as
    // FinishRun returned it.
    if (step.Executed > 0) c.LastTStates = step.LastTStates;
    return c;
}

// Opens the comparison that FinishRun closes when the run stops. RunGoesOn may be reported many
// times in between without touching the snapshot.
void BeginRun(Workbench& bench) { bench.changes.Begin(bench.machine); }

// A report from the middle of a run: registers and console are refreshed, while memory, pane and
// marks wait for FinishRun, since the comparison is not made until then.
Changes RunGoesOn(std::uint64_t lastTStates) {
    Changes c;
    c.Registers = c.Console = c.Running = true;
    c.LastTStates = lastTStates;
    return c;
}

// The common end of steps, runs, PC edits and CPU reset. It expects a Begin before the machine was
// changed.
Changes FinishRun(Workbench& bench, std::string message, bool ok) {
    bench.changes.End(bench.machine);  // after a step or run: compare once
    Changes c = Changes::AfterRun();
    c.Status = message.empty() ? fmt::format("PC {}", Hex4(bench.machine.State.PC)) : std::move(message);
    c.StatusError = !ok;
    return c;
}

// The snapshot is taken before the key is handed over, because the key may let a waiting program
// run on. If code ran, FinishRun closes the snapshot; otherwise it is still open on return, and
// the caller goes on with the run or calls EndConsoleKey.
Changes TypeKey(Workbench& bench, std::uint8_t byte) {
    bench.changes.Begin(bench.machine);
    const CpmStepResult report = TypeConsoleKey(bench, byte);
    Changes c;
    if (report.Ran) {
        c = FinishRun(bench, report.Message);
        c.LastTStates = report.LastTStates;
    }
    // A resumed run keeps this snapshot: the call it finished and the run
    // that goes on are one change.
    c.ResumeRun = report.ResumeDebugRun;
    return c;
}

// Nothing ran (a key queued, or no run to go on with): the marks of the
// last step stay. After a step or run this does nothing.
void EndConsoleKey(Workbench& bench) { bench.changes.Cancel(); }

// Switching off reports a message only and leaves the marks. Switching on drops them and redraws,
// as the set-up changes memory and SP. The status text is a literal: its SP FE04 is not read from
// the machine and must be kept in step with the set-up.
Changes TurnCpm(Workbench& bench, bool on) {
    SetCpmEnabled(bench, on);
    if (!on) return Changes::Message("CP/M environment off");
    Changes c = MarksDropped(bench);
    c.Console = c.ShowConsole = c.Registers = c.Memory = c.Pane = true;
    c.Status = "CP/M environment on: page zero set up, SP FE04; CALL 5 reaches the console window";
    return c;
}

// --- Registers -------------------------------------------------------------

Changes MovePc(Workbench& bench, std::uint16_t pc, bool sayPc) {
    // No snapshot is taken and FollowPc is not set, so the pane keeps its place; EditRegister is
    // the way to move PC with the pane following.
    bench.machine.State.PC = pc;
    Changes c;
    c.Marks = true;
    if (sayPc) c.Status = fmt::format("PC {}", Hex4(pc));
    return c;
}

// Begin and End enclose just the write, so the marks show this edit and drop those of the step
// before.
Changes EditRegister(Workbench& bench, RegisterField field, unsigned value) {
    bench.changes.Begin(bench.machine);
    SetRegisterValue(bench.machine.State, field, value);
    bench.changes.End(bench.machine);
    // PC moved: everything redraws as after a run, and the pane follows.
    if (field == RegisterField::PC) return FinishRun(bench, fmt::format("PC {:04X}", value));
    Changes c;
    c.Registers = c.Marks = true;
    return c;
}

// Everything in MachineState goes back to its initial value except the T-state count and the chip
// mode, which are saved and put back. A field added to MachineState is reset too unless it is
// saved here. Memory is a separate member of the machine and is not touched.
Changes ResetCpu(Workbench& bench) {
    bench.changes.Begin(bench.machine);
    const std::uint64_t tstates = bench.machine.State.TStates;
    const bool chip = bench.machine.State.Chip;  // the mode is kept
    bench.machine.State = MachineState{};
    bench.machine.State.TStates = tstates;
    bench.machine.State.Chip = chip;
    return FinishRun(bench, "CPU reset: start-up registers, memory unchanged");
}

Changes SetChipMode(Workbench& bench, bool on) {
    bench.machine.State.Chip = on;
    Changes c = Changes::Message(on ? "Z80 chip mode on: instructions run as the NMOS Z80 runs them"
                                    : "Z80 chip mode off");
    c.Registers = true;
    return c;
}

std::string DebugWindowTitle(const MachineState& state) { return state.Chip ? "Debug - Z80 chip" : "Debug"; }

// --- Breakpoints -----------------------------------------------------------

Changes ToggleBreakpointAt(Workbench& bench, std::optional<std::uint16_t> line) {
    if (!line) return Changes::Message("Breakpoint: no line is selected in the pane", true);
    // ToggleBreakpoint returns true when the address now has a breakpoint and false when one was
    // taken away; the message is worded from that.
    const bool set = bench.debugger.ToggleBreakpoint(*line);
    Changes c = Changes::Message(fmt::format("Breakpoint {} {}", set ? "set at" : "removed from", Hex4(*line)));
    c.Breakpoints = true;
    return c;
}

Changes NoLineSelected() { return Changes::Message("Run to cursor: no line is selected in the pane", true); }

Changes BreakpointsEdited() {
    Changes c;
    c.Breakpoints = true;
    return c;
}

// --- Memory and annotations ------------------------------------------------

Changes ClearAll(Workbench& bench) {
    ClearMemory(bench.machine, bench.annotations);
    Changes c = MarksDropped(bench);
    c.Memory = c.Pane = true;
    return c;
}

Changes HexByteTyped(bool redrawPane) {
    Changes c;
    c.Pane = redrawPane;
    return c;
}

ControlLetterOutcome EditControlLetter(Workbench& bench, std::string_view addressText, std::string_view letterText) {
    const ControlLetterResult r = ApplyControlLetter(bench.annotations, addressText, letterText);
    ControlLetterOutcome out;
    out.Text = r.Text;
    // An empty letter box that leads to no edit is not reported as an error; only a letter that
    // was typed and not stored is. Both box texts are quoted in the message so that the user sees
    // which one was wrong.
    if (r.Edit == ControlEdit::None && !letterText.empty())
        out.changes = Changes::Message(
            fmt::format("No control code stored: \"{}\" at \"{}\" (letters A B E I S W X, address 0000-FFFF)",
                        QuoteForMessage(letterText), QuoteForMessage(addressText)),
            true);
    out.changes.Pane = true;  // always, even when nothing was stored
    return out;
}

Changes EditSymbolName(Workbench& bench, std::string_view addressText, std::string_view name) {
    Changes c;
    if (!SetSymbolName(bench.annotations, addressText, name))
        c = Changes::Message(fmt::format("No symbol stored: \"{}\" is not an address", QuoteForMessage(addressText)),
                             true);
    // Set last, since the error branch replaces the whole of c and would lose the flag.
    c.Pane = true;
    return c;
}

// The first three buttons work on the annotations, but saving symbols takes the assembler's own
// table, that is, the symbols of the last assembly. Any number other than 0, 1 or 2 ends up there.
Changes AnnotationFileButton(Workbench& bench, int which, FileDialogs& dialogs) {
    FileActionResult r;
    switch (which) {
    case 0: r = LoadAnnotationsAction(bench.annotations, dialogs); break;
    case 1: r = SaveAnnotationsAction(bench.annotations, dialogs); break;
    case 2: r = LoadSymbolsAction(bench.annotations, dialogs); break;
    default: r = SaveSymbolsAction(bench.assembler.Symbols, dialogs); break;
    }
    Changes c;
    if (!r.Message.empty()) c = Changes::Message(r.Message, r.Error);
    c.Pane = c.Memory = r.Redraw;
    return c;
}

// --- Images ----------------------------------------------------------------

Changes LoadImageFile(Workbench& bench, ImageKind kind, FileDialogs& dialogs) {
    const std::string_view filter = kind == ImageKind::Cpm ? kLoadCpmFilter
                                    : kind == ImageKind::Bin ? kLoadBinFilter
                                                             : kLoadHexFilter;
    const auto path = dialogs.Open(filter);
    if (!path) return {};
    return LoadImagePath(bench, kind, *path);
}

// A failed load returns a new Changes before the marks are dropped, so the marks of the last step
// stay and no redraw is asked for.
Changes LoadImagePath(Workbench& bench, ImageKind kind, const std::string& path) {
    Changes c;
    ImageResult r;
    switch (kind) {
    case ImageKind::Cpm:
        r = LoadCpm(path, bench.machine, bench.annotations);
        // The folder is remembered even while the CP/M environment is off; only the program set-up
        // and the console window depend on its being on.
        if (r.Ok) bench.cpm.programFolder = std::filesystem::path(path).parent_path().string();
        if (r.Ok && bench.cpm.enabled) {
            SetUpCpmProgram(bench);
            c.Console = c.ShowConsole = true;
        }
        break;
    case ImageKind::Bin: r = LoadBin(path, bench.machine); break;
    case ImageKind::Hex: r = LoadHex(path, bench.machine); break;
    }
    if (!r.Ok) return Changes::Message(r.Error, true);
    bench.changes.Clear();
    c.Registers = c.Marks = c.Memory = c.Pane = true;
    c.StartBox = StartBoxText(r);
    // One status line has to serve, so a warning comes before the note on extra bytes, and both
    // before the plain count. The first two are shown as errors although the image was loaded.
    if (!r.Warning.empty()) {
        // A checksum or extended-address record.
        c.Status = r.Warning;
        c.StatusError = true;
    } else if (r.BinExtraBytes != 0) {
        c.Status = BinLoadedStatusText(path, r);
        c.StatusError = true;
    } else {
        c.Status = fmt::format("Loaded {}: {} byte{}", path, r.BytesStored, r.BytesStored == 1 ? "" : "s");
    }
    return c;
}

namespace {

Changes Saved(const ImageResult& r, const std::string& path) {
    return r.Ok ? Changes::Message(fmt::format("Saved {}", path)) : Changes::Message(r.Error, true);
}

}  // namespace

// A save's range is read before its dialog opens: a box that cannot be
// read refuses the save at once, with no dialog and no file touched.
Changes SaveImageFile(Workbench& bench, ImageKind kind, std::string_view startText, std::string_view endText,
                      FileDialogs& dialogs) {
    const Memory& memory = bench.machine.Mem;
    // This kind reads the end box only: startText is ignored, so an unreadable start box does not
    // refuse the save.
    if (kind == ImageKind::Cpm) {
        const ValueResult<std::uint16_t> last = ReadCpmSaveEnd(endText);
        if (!last.Ok) return Changes::Message("Save CPM: " + last.Error, true);
        const auto path = dialogs.Save(kSaveCpmFilter);
        return path ? Saved(SaveCpm(*path, memory, last.Value), *path) : Changes{};
    }
    const bool bin = kind == ImageKind::Bin;
    const ValueResult<SaveRange> range = ReadSaveRange(startText, endText);
    if (!range.Ok) return Changes::Message((bin ? "Save Bin: " : "Save Hex: ") + range.Error, true);
    const auto path = dialogs.Save(bin ? kSaveBinFilter : kSaveHexFilter);
    if (!path) return {};
    const auto [first, last] = range.Value;
    return Saved(bin ? SaveBin(*path, memory, first, last) : SaveHex(*path, memory, first, last), *path);
}

Changes SaveSourceRange(Workbench& bench, std::string_view startText, std::string_view endText, FileDialogs& dialogs) {
    const ValueResult<SaveRange> range = ReadSourceSaveRange(startText, endText);
    if (!range.Ok) return Changes::Message("Save Source: " + range.Error, true);
    const auto path = dialogs.Save(kSaveSourceFilter);
    if (!path) return {};
    const Result saved = SaveSourceFile(*path, bench.disassembler, range.Value.First, range.Value.Last);
    return saved.Ok ? Changes::Message(fmt::format("Saved {}", *path)) : Changes::Message(saved.Error, true);
}

// --- Assembly --------------------------------------------------------------

namespace {

FileAssemblyOutcome AssembleWith(Workbench& bench, const FileAssemblyRequest& request, bool go) {
    FileAssemblyOutcome out;
    // Bin is the one format that may come without an object path; the source and listing paths are
    // needed for every format.
    if (request.SourcePath.empty() || request.ListingPath.empty() ||
        (request.Format != ObjectFormat::Bin && request.ObjectPath.empty())) {
        out.Label = "Assembly Failed";
        out.changes = Changes::Message(
            "Assembly not started: choose a source file first (Source File), so that the listing and object files "
            "are named",
            true);
        return out;
    }
    // RunFileAssembly, keeping the program to find its first code.
    AssembledProgram program;
    const FileAssemblyResult r = AssembleFile(bench.assembler, bench.objectWriter, request, &program);
    // Ok and ErrorCount are separate: a source with errors can still give Ok, and its program is
    // then stored in memory and its listing shown, but it is not run.
    if (r.Ok) ApplyProgram(program, bench.assembler, bench.machine.Mem, bench.annotations);
    out.ErrorCount = r.ErrorCount;
    // The rows are counted over the very text the window shows, so Build gets this converted copy.
    // Without a shown listing or after a failure the lines are cleared, or addresses would still
    // be matched to the listing shown before.
    if (request.ShowAssembly) out.ListingText = LfLines(r.WindowText);
    // The listing window follows PC over the listing it now shows.
    if (r.Ok && out.ListingText) bench.listing.Build(program, r.Lines, *out.ListingText);
    else bench.listing.Clear();
    out.Label = AssemblyStatusText(r);
    // Fills the boxes only; the machine's PC is written further down, and only when the program is
    // to run.
    if (r.StartAddress) {
        out.PcBox = AddressBoxText(*r.StartAddress);
        out.changes.StartBox = out.PcBox;
    }
    Changes& c = out.changes;
    c.Marks = c.Memory = c.Pane = true;
    bench.changes.Clear();
    if (!r.Ok) {
        c.Status = out.Label;
        c.StatusError = true;
    } else if (r.ErrorCount > 0) {
        c.Status = fmt::format("Assembled {} with {} error{}: see the listing {}", request.SourcePath.string(),
                               r.ErrorCount, r.ErrorCount == 1 ? "" : "s", request.ListingPath.string());
        c.StatusError = true;
    } else {
        c.Status = fmt::format("Assembled {}", request.SourcePath.string());
    }
    if (!go || !r.Ok) return out;
    if (r.ErrorCount > 0) {
        c.Status = *c.Status + "; nothing was run";
        return out;
    }
    // The test is for presence and not for value, so a start address of 0000 counts. Without one
    // the first code in the source is the entry.
    const std::optional<std::uint16_t> entry = r.StartAddress ? r.StartAddress : FirstCodeAddress(program);
    if (!entry) {
        c.Status = *c.Status + ": no code to run";
        return out;
    }
    // PC is set here but nothing is run: Go tells the caller to start the run.
    bench.machine.State.PC = *entry;
    out.PcBox = AddressBoxText(*entry);
    out.Go = true;
    c.Registers = true;
    c.Status = fmt::format("{}; running from {}", *c.Status, Hex4(*entry));
    return out;
}

}  // namespace

FileAssemblyOutcome AssembleSourceFile(Workbench& bench, const FileAssemblyRequest& request) {
    return AssembleWith(bench, request, false);
}

FileAssemblyOutcome AssembleAndGo(Workbench& bench, const FileAssemblyRequest& request) {
    return AssembleWith(bench, request, true);
}

std::string ListingErrorsText(std::size_t errors) {
    if (errors == 0) return {};
    return fmt::format("{} error{}", errors, errors == 1 ? "" : "s");
}

// Goes by source order and not by the lowest address: code at 0200 followed by code at 0100 gives
// 0200. Lines of zero length are passed over.
std::optional<std::uint16_t> FirstCodeAddress(const AssembledProgram& program) {
    for (const LineRecord& line : program.Lines)
        if (line.Object == LineObject::Code && line.CodeLength > 0) return line.Address;
    return std::nullopt;
}

void ImmediateBoxKey(Workbench& bench) { ImmediateKeyPress(bench.assembler); }

ImmediateOutcome AssembleTypedLine(Workbench& bench, std::string_view addressText, std::string_view typed) {
    ImmediateOutcome out;
    // A box that holds no address refuses the line: it stays in its box to
    // be sent again once the address is mended.
    if (const auto problem = ImmediateAddressProblem(addressText)) {
        out.changes = Changes::Message(*problem, true);
        return out;
    }
    const ImmediateResult r =
        AssembleImmediateLine(bench.assembler, bench.machine.Mem, ReadImmediateAddressBox(addressText), typed);
    // True even when the line gave messages; it is false only when the address box was refused and
    // the line must stay in its box.
    out.Assembled = true;
    out.ListingLine = LfLines(r.ListingLine);
    out.AddressBox = AddressBoxText(r.NextAddress);
    out.changes.Memory = out.changes.Pane = true;
    if (r.Messages.empty()) {
        out.changes.Status = fmt::format("Next line at {}", out.AddressBox);
    } else {
        // Only the first message fits the status line, so the text is cut at the first CR; without
        // a CR, find returns npos and the whole text is taken.
        out.changes.Status = QuoteAssemblyMessage(std::string_view(r.Messages).substr(0, r.Messages.find('\r')));
        out.changes.StatusError = true;
    }
    return out;
}

}  // namespace tolvar
