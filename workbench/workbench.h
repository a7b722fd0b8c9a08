#pragma once
// Everything the window works on, as one object: the machine, the
// annotation table with the disassembler that reads it, the assembler and
// the object writer. The window holds one; tests make their own.

#include "asm/assembler.h"
#include "core/machine.h"
#include "disasm/annotation.h"
#include "disasm/disassembler.h"
#include "image/object_writer.h"
#include "workbench/change_marks.h"
#include "workbench/changes.h"
#include "workbench/console.h"
#include "workbench/listing_lines.h"
#include "debugger/debugger.h"
#include "debugger/history.h"
#include "debugger/profiler.h"

#include <memory>

namespace tolvar {

class Workbench {
public:
    Workbench() = default;
    Workbench(const Workbench&) = delete;
    Workbench& operator=(const Workbench&) = delete;

    // The machine-side part of the window's start-up: memory and table
    // cleared in one pass, start-up registers, RenderMode, DisasmEnd.
    void StartUp();

    Machine machine;
    AnnotationTable annotations;
    Disassembler disassembler{machine.Mem, annotations};
    Assembler assembler;
    ObjectWriter objectWriter;
    CpmSession cpm;  // the "CP/M" box of the Execute panel and the console window
    // Breakpoints and watchpoints live here, so loads and assemblies keep them.
    Debugger debugger;
    // What steps and runs did, while history is on (workbench/history_ops.h).
    History history;
    bool HistoryOn() const { return debugger.Observer().history != nullptr; }
    // The Profile window's profiler, made when profiling is first turned on
    // (workbench/profile_ops.h), and the debugger the main window's steps
    // run through while it is on.
    std::unique_ptr<Profiler> profiler;
    std::unique_ptr<Debugger> profileStepper;
    bool ProfileOn() const { return debugger.Observer().profiler != nullptr; }
    // What the last step or run changed, for the highlight colour.
    ChangeMarks changes;

    // The windows' meeting point: every operation's Changes is published
    // here and each window redraws its own part (workbench/changes.h).
    ChangeHub hub;
    // The address of the pane's line under the text cursor, if it has one
    // (F4 and "Run to cursor" run to it).
    std::optional<std::uint16_t> paneLine;
    // The listing window's lines and their addresses, while it shows the
    // last assembly's listing.
    ListingLines listing;
    // A Debug window run is being driven: input to the windows is dropped.
    bool running = false;
};

}  // namespace tolvar
