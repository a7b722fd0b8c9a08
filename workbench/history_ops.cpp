/*
 * Runs the history commands on the workbench: switching recording on or off, setting its length,
 * and moving the machine back through it. The backward moves pass through Moved, which does the
 * checks and bookkeeping around a callback that makes the move and returns its message. The last
 * function serves the hex view, turning a text position into a memory address.
 */
#include "workbench/history_ops.h"

#include <fmt/format.h>

#include "common/number_grammar.h"
#include "workbench/box_texts.h"
#include "workbench/hex_view.h"
#include "workbench/operations.h"

namespace tolvar {

namespace {

std::string Instructions(std::uint64_t n) { return fmt::format("{} instruction{}", GroupThousands(n), n == 1 ? "" : "s"); }

// A move through the history: the change marks and the status line as
// after a step.
template <class Move>
Changes Moved(Workbench& bench, Move&& move) {
    // Returning before BeginRun means a refused move leaves the machine as it was.
    if (!bench.HistoryOn()) return Changes::Message("History is off: turn it on to record steps and runs", true);
    BeginRun(bench);
    // The move has to come before HistoryBackText, which reports the distance back that the move
    // has just changed. An empty text means the distance alone is the message.
    std::string text = move();
    const std::string back = HistoryBackText(bench);
    if (!back.empty()) text += text.empty() ? back : "; " + back;
    return FinishRun(bench, text);
}

}  // namespace

Changes SetHistoryOn(Workbench& bench, bool on) {
    // The observer is copied and only its history pointer replaced, so whatever else it holds
    // stays attached. ProfiledRun hands this same observer to its stepper, so profiled steps
    // follow the setting too.
    RunObserver o = bench.debugger.Observer();
    o.history = on ? &bench.history : nullptr;
    bench.debugger.SetObserver(o);
    // Cleared in both directions: instructions run while history was off are not recorded, so
    // older entries would not join up with the machine's present state.
    bench.history.Clear();
    if (!on) return Changes::Message("History off");
    return Changes::Message(fmt::format("History on: steps and runs are recorded, the last {} kept at least",
                                        Instructions(bench.history.Length())));
}

Changes SetHistoryLength(Workbench& bench, std::string_view text) {
    const std::optional<std::uint64_t> n = ParseCountText(text);
    // The limit, 2 to the 28th or 268435456, is itself accepted. A refused text leaves the
    // previous length in force.
    if (!n || *n == 0 || *n > (std::uint64_t{1} << 28))
        return Changes::Message("History length not changed: enter a whole number of instructions, 1 to 268435456",
                                true);
    bench.history.SetLength(*n);
    return Changes::Message(fmt::format("History keeps the last {} at least", Instructions(*n)));
}

Changes StepBack(Workbench& bench) {
    return Moved(bench, [&]() -> std::string {
        if (bench.history.StepBack(bench.machine) == 0) return "Step Back: at the start of the history";
        return "";
    });
}

Changes StepBackOver(Workbench& bench) {
    // The explicit std::string return type lets a plain literal and a fmt::format result come from
    // the same lambda.
    return Moved(bench, [&]() -> std::string {
        const std::uint64_t n = bench.history.StepBackOver(bench.machine);
        if (n == 0) return "Step Back Over: at the start of the history";
        return fmt::format("Stepped back over {}", Instructions(n));
    });
}

Changes ReverseRun(Workbench& bench) {
    return Moved(bench, [&]() -> std::string {
        const History::ReverseResult r = bench.history.ReverseRun(bench.machine, bench.debugger);
        switch (r.Reason) {
            case History::Stop::Breakpoint:
                // PC is read after the move, so it is the address where the reverse run stopped.
                return fmt::format("Reverse run: at breakpoint {:04X}", bench.machine.State.PC);
            case History::Stop::Watch:
                return fmt::format("Reverse run: before the instruction that {} {:04X}", r.Write ? "wrote" : "read",
                                   r.Address);
            case History::Stop::Start: break;
        }
        return "Reverse run: at the start of the history";
    });
}

Changes WhoWrote(Workbench& bench, std::uint16_t address) {
    return Moved(bench, [&]() -> std::string {
        // On success the machine has been moved back, so the PC read below names the writing
        // instruction.
        if (!bench.history.WhoWrote(bench.machine, address))
            return fmt::format("Who wrote {:04X}? No instruction in the history wrote it", address);
        return fmt::format("{:04X} was written by the instruction at {:04X}", address, bench.machine.State.PC);
    });
}

std::string HistoryBackText(const Workbench& bench) {
    // Empty when history is off or the machine is at its newest point; callers test for that to
    // leave out the separator.
    if (!bench.HistoryOn() || bench.history.Back() == 0) return {};
    return fmt::format("history: {} back", Instructions(bench.history.Back()));
}

std::string AppendHistoryBack(const Workbench& bench, std::string text) {
    const std::string back = HistoryBackText(bench);
    // Unlike Moved, this adds "; " even to an empty text, so pass it a finished message.
    if (!back.empty()) text += "; " + back;
    return text;
}

// Reverses the layout of HexView::Render, so a change to the columns there must be repeated here.
// With start 8000H, position 1205 is row 15, column 5, which gives 80F0H. The heading, address
// column and separators give nothing.
std::optional<std::uint16_t> HexViewByteAt(std::uint16_t start, int position) {
    if (position < HexView::kLineStride || position >= HexView::kTextLength) return std::nullopt;
    const int row = position / HexView::kLineStride - 1, col = position % HexView::kLineStride;
    int k = -1;
    if (col >= 5 && col < 53) {
        // "hh " per byte from column 5, one more space after the eighth.
        const int c = col >= 29 ? col - 1 : col;
        // The division counts the space after a byte as part of it, so columns 26 to 29 all give
        // byte 7.
        k = (c - 5) / 3;
    } else if (col >= 55 && col < 72 && col != 63) {
        // Column 63 is the gap between the halves, so 62 is byte 7 and 64 is byte 8.
        k = col < 63 ? col - 55 : col - 56;
    }
    if (k < 0 || k > 15) return std::nullopt;
    // The cast wraps past FFFFH just as Render does.
    return static_cast<std::uint16_t>(start + 16 * row + k);
}

}  // namespace tolvar
