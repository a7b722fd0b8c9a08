/*
 * Runs CP/M programs from the step buttons and draws their output on a character screen.
 * CpmSingleStep and CpmMultiStep turn a request into an instruction limit for RunCpmSteps, which
 * runs the environment and words the outcome for the status line. When a program wants a key and
 * none is queued, the unused part of the limit is kept in waitingSteps, and TypeConsoleKey queues
 * the key and spends it. A debugger run can wait for the same key queue, so starting a step or
 * setting up a program first drops that wait.
 */
#include "workbench/console.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/message_quote.h"
#include "core/isa.h"
#include "core/multi_step.h"
#include "workbench/execution.h"
#include "workbench/hex_view.h"
#include "workbench/workbench.h"

namespace tolvar {

void ConsoleScreen::Clear() {
    for (auto& row : cells_) row.fill(' ');
    row_ = column_ = 0;
}

// Leaves the column alone, so CR and LF stay independent. On the bottom row the cursor stays put
// and the rows move up instead, the top one being lost; copying in ascending order reads each row
// before it is overwritten.
void ConsoleScreen::LineFeed() {
    if (row_ + 1 < kRows) {
        ++row_;
        return;
    }
    for (int r = 1; r < kRows; ++r) cells_[static_cast<std::size_t>(r - 1)] = cells_[static_cast<std::size_t>(r)];
    cells_[kRows - 1].fill(' ');
}

void ConsoleScreen::Put(std::uint8_t byte) {
    switch (byte) {
        case 0x0D: column_ = 0; return;
        case 0x0A: LineFeed(); return;
        case 0x08:
            if (column_ > 0) --column_;
            return;
        case 0x09:
            // Column 5 goes to 8 and column 8 to 16. From 72 to 79 the stop is 80, the resting
            // place past the last column, and the cap keeps a further TAB there.
            column_ = std::min(kColumns, (column_ / 8 + 1) * 8);
            return;
        default:
            break;
    }
    if (byte < 0x20 || byte == 0x7F) return;
    // The cursor rests past the last column until the next character, so
    // that a full line followed by CR LF leaves no blank line.
    if (column_ >= kColumns) {
        column_ = 0;
        LineFeed();
    }
    cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = byte;
    ++column_;
}

std::u16string ConsoleScreen::Text() const {
    std::u16string text;
    text.reserve(kRows * (kColumns + 1));
    for (int r = 0; r < kRows; ++r) {
        if (r) text += u'\n';
        // Trimming stops at this row's own start, so an empty row keeps its '\n' and the text has
        // 24 rows whatever they hold.
        const std::size_t start = text.size();
        for (std::uint8_t b : cells_[static_cast<std::size_t>(r)]) text += HexView::DisplayChar(b);
        std::size_t end = text.size();
        while (end > start && text[end - 1] == u' ') --end;
        text.resize(end);
    }
    return text;
}

void SetCpmEnabled(Workbench& bench, bool on) {
    CpmSession& cpm = bench.cpm;
    cpm.enabled = on;
    cpm.waitingSteps = 0;
    bench.debugger.DropWaiting();
    bench.debugger.SetCpm(on ? &cpm.environment : nullptr);
    if (on) SetUpCpmProgram(bench);
}

std::string CpmDriveA(const Workbench& bench) {
    const CpmSession& cpm = bench.cpm;
    return !cpm.driveA.empty() ? cpm.driveA : !cpm.programFolder.empty() ? cpm.programFolder : std::string(".");
}

Result SetCpmDriveA(Workbench& bench, const std::string& folder) {
    // The folder is tried on a throwaway mapping first, because mapping it straight onto the
    // session's files could disturb the drive in use before the failure is known.
    CpmFiles probe;
    if (Result r = probe.Map(0, folder); !r.Ok) return r;
    bench.cpm.driveA = folder;
    return bench.cpm.files.Map(0, folder);
}

void SetUpCpmProgram(Workbench& bench) {
    CpmSession& cpm = bench.cpm;
    // A folder that has gone leaves drive A: unmapped: the program's first
    // file call then ends it with "Bdos Err On A: Select".
    if (!cpm.files.Map(0, CpmDriveA(bench)).Ok) (void)cpm.files.Map(0, "");
    cpm.environment.SetUp(bench.machine, {});
    cpm.console.screen.Clear();
    cpm.console.input.clear();
    cpm.console.changed = true;
    cpm.waitingSteps = 0;
    bench.debugger.DropWaiting();
}

namespace {

// A BDOS call or BIOS entry counts as the jump that made it (core/cpm.h).
constexpr std::uint64_t kCallTStates = 10;

// The environment's run, recorded instruction by instruction while history
// is on (going forward through the history first when the machine is back
// in it).
CpmRunResult RunCpm(Workbench& bench, std::uint64_t limit) {
    if (bench.HistoryOn()) return bench.history.RunCpm(bench.machine, bench.cpm.environment, limit);
    return bench.cpm.environment.Run(bench.machine, limit);
}

// All but the last instruction in one run, the last alone, so that its
// T-states are known for the Debug window's "Last:" counter.
CpmRunResult RunKeepingLast(Workbench& bench, std::uint64_t limit, std::optional<std::uint64_t>& lastTStates) {
    // With a limit of 5, the first run does up to 4 and the second does 1. The second follows only
    // if the first used its whole share without a stop or HALT; otherwise the last thing run was
    // that HALT or call, and its fixed cost is reported.
    Machine& machine = bench.machine;
    CpmRunResult run;
    if (limit > 1) run = RunCpm(bench, limit - 1);
    if (run.Stop == CpmStop::None && !run.Halted && run.Executed + 1 == limit) {
        const std::uint64_t before = machine.State.TStates;
        const CpmRunResult last = RunCpm(bench, 1);
        // The T-state counter gives the cost when an instruction was counted; a stop that counted
        // none is a service call and gets the jump's cost.
        if (last.Executed > 0) lastTStates = machine.State.TStates - before;
        else if (last.Stop != CpmStop::None) lastTStates = kCallTStates;
        run.Executed += last.Executed;
        run.Stop = last.Stop;
        run.Halted = last.Halted;
        run.Message = last.Message;
    } else if (run.Halted) {
        lastTStates = isa::kUnprefixedTStates[0x76];
    } else if (run.Stop != CpmStop::None) {
        lastTStates = kCallTStates;
    }
    return run;
}

CpmStepResult RunCpmSteps(Workbench& bench, std::uint64_t limit) {
    CpmSession& cpm = bench.cpm;
    bench.debugger.DropWaiting();  // this step takes over from a debugger run waiting for input
    bench.machine.State.StopRequested = false;
    CpmStepResult r;
    const CpmRunResult run = RunKeepingLast(bench, limit, r.LastTStates);
    r.Ran = true;
    r.Executed = run.Executed;
    // Cleared for every outcome and set again only for NeedInput, so a key typed after a finished
    // program starts nothing.
    cpm.waitingSteps = 0;
    const std::string count = fmt::format("{} instruction{} run", run.Executed, run.Executed == 1 ? "" : "s");
    switch (run.Stop) {
        case CpmStop::NeedInput:
            r.Waiting = true;
            // A limit of 10 that stops after 4 instructions leaves 6 for the next key. If the
            // program then waits again, RunCpmSteps stores the smaller remainder in the same way.
            cpm.waitingSteps = limit - run.Executed;
            r.Message = std::string(CpmEnvironment::kWaitingMessage);
            break;
        case CpmStop::WarmBoot: r.Message = count + ", warm boot: the program has ended"; break;
        case CpmStop::SystemReset: r.Message = count + ", BDOS function 0: the program has ended"; break;
        case CpmStop::Unsupported: r.Message = count + ", " + run.Message; break;
        case CpmStop::None: r.Message = run.Halted ? count + ", stopped at HALT" : count; break;
    }
    return r;
}

}  // namespace

CpmStepResult CpmSingleStep(Workbench& bench) { return RunCpmSteps(bench, 1); }

CpmStepResult CpmMultiStep(Workbench& bench, std::string_view countText) {
    const std::optional<std::uint64_t> count = ParseStepCount(countText);
    if (!count) {
        bench.machine.State.StopRequested = false;
        CpmStepResult r;
        r.Message = fmt::format("Multi-Step: \"{}\" is not a whole number of steps; nothing was run",
                                QuoteForMessage(countText));
        return r;
    }
    if (*count <= 1) {
        bench.machine.State.StopRequested = false;
        CpmStepResult r;
        r.Message = "0 instructions run";
        return r;
    }
    // A count of 5 runs at most 4. Counts of 0 and 1 have returned above, so the subtraction
    // cannot wrap and the limit is at least 1.
    return RunCpmSteps(bench, *count - 1);
}

std::optional<std::uint8_t> ConsoleKeyByte(char16_t ch) {
    if (ch < 0x80) return static_cast<std::uint8_t>(ch);
    // Searches the display table backwards, from character to byte, so typed and shown characters
    // agree; if two bytes showed alike, the lower would be returned.
    for (unsigned b = 0x80; b <= 0xFF; ++b)
        if (HexView::DisplayChar(static_cast<std::uint8_t>(b)) == ch && ch != u' ') return static_cast<std::uint8_t>(b);
    return std::nullopt;
}

CpmStepResult TypeConsoleKey(Workbench& bench, std::uint8_t key) {
    CpmSession& cpm = bench.cpm;
    if (!cpm.enabled) return {};
    // The key must be queued before anything resumes, since the waiting call reads it from this
    // queue. With nothing waiting it stays there for a later read.
    cpm.console.input.push_back(key);
    // A waiting debugger run takes precedence over waiting steps. Resume only makes it active
    // again and may refuse; no instruction runs here.
    if (bench.debugger.WaitingForInput()) {
        CpmStepResult r;
        r.ResumeDebugRun = bench.debugger.Resume(bench.machine);
        return r;
    }
    if (cpm.waitingSteps == 0) return {};
    return RunCpmSteps(bench, cpm.waitingSteps);
}

}  // namespace tolvar
