// The readers of the small text formats a user hands the debugger and the
// disassembler: symbol files, annotation files, breakpoint conditions and
// watch specs. The first byte picks the reader, the rest is the text.
//
// Whatever a file reader accepts must survive the way back: a table read
// from either format, written as an annotation file, reads back into a
// table that writes the very same text. A refused file leaves the table as
// it was. A condition that holds on a machine must lie inside its quick
// range, which the wide run loop tests before it looks at the condition.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "disasm/annotation.h"
#include "disasm/annotation_file.h"
#include "core/machine.h"
#include "core/registers.h"
#include "core/run_loop.h"
#include "debugger/debugger.h"
#include "disasm/symbol_file.h"

namespace {

using tolvar::AnnotationLoad;
using tolvar::AnnotationTable;

void CheckWayBack(const AnnotationTable& table) {
    const tolvar::TextResult written = tolvar::FormatAnnotations(table);
    if (!written.Ok) {
        if (written.Error.empty()) __builtin_trap();
        return;
    }
    static AnnotationTable again;
    if (!tolvar::ParseAnnotations(written.Text, again, AnnotationLoad::Replace).Ok) __builtin_trap();
    const tolvar::TextResult rewritten = tolvar::FormatAnnotations(again);
    if (!rewritten.Ok || rewritten.Text != written.Text) __builtin_trap();
}

// The first 28 bytes set the registers and flags; the rest is the text.
void CheckCondition(std::string_view input) {
    static AnnotationTable symbols = [] {
        AnnotationTable t;
        t.SetName(0x0100, "START");
        t.SetName(0x0102, "LOOP");
        t.SetName(0x0103, "loop");  // two names that differ only in case
        return t;
    }();
    static tolvar::Machine machine = [] {
        tolvar::Machine m;
        for (std::size_t a = 0; a < m.Mem.size(); ++a) m.Mem[a] = static_cast<std::uint8_t>(a * 7 + (a >> 8));
        return m;
    }();
    tolvar::MachineState& s = machine.State;
    s = tolvar::MachineState{};
    std::size_t k = 0;
    for (; k < tolvar::kSingleRegisterCount && k < input.size(); ++k) {
        const tolvar::RegisterInfo& r = tolvar::kRegisterTable[k];
        const auto b = static_cast<unsigned char>(input[k]);
        r.set(s, r.kind == tolvar::RegisterKind::Word ? b * 0x101u : b);
    }
    const std::string_view text = input.substr(k);

    const tolvar::ValueResult<tolvar::BreakCondition> parsed = tolvar::BreakCondition::Parse(text, symbols);
    if (parsed.Ok != parsed.Error.empty()) __builtin_trap();
    if (parsed.Ok && parsed.Value.HasRange() && parsed.Value.Evaluate(machine) &&
        parsed.Value.Range().Outside([&](tolvar::run::Pair p) { return tolvar::run::ReadPair(s, p); }))
        __builtin_trap();

    const tolvar::ValueResult<tolvar::Watchpoint> watch = tolvar::ParseWatchSpec(text, symbols);
    if (watch.Ok != watch.Error.empty()) __builtin_trap();
    if (watch.Ok && (watch.Value.length == 0 || watch.Value.length > 0x10000)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return -1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    static AnnotationTable table;
    switch (data[0] % 4) {
    case 3: CheckCondition(text); break;
    case 0: {  // a symbol file
        const tolvar::SymbolFileResult symbols = tolvar::ParseSymbolText(text);
        if (symbols.SkippedLines == 0 && symbols.FirstSkippedLine != 0) __builtin_trap();
        (void)tolvar::SkippedLinesWarning(symbols);
        table = AnnotationTable{};
        tolvar::ApplySymbols(symbols, table);
        CheckWayBack(table);
        break;
    }
    default: {  // an annotation file, over an empty table or merged over one with names and codes
        table = AnnotationTable{};
        const auto mode = data[0] % 4 == 1 ? AnnotationLoad::Replace : AnnotationLoad::Merge;
        if (mode == AnnotationLoad::Merge) {
            table.SetCode(0x0100, tolvar::ControlCode::CodeByte);
            table.SetName(0x0100, "START");
        }
        const tolvar::TextResult before = tolvar::FormatAnnotations(table);
        const tolvar::Result read = tolvar::ParseAnnotations(text, table, mode);
        if (!read.Ok) {
            // Refused: nothing changed, and the message says why.
            if (read.Error.empty() || tolvar::FormatAnnotations(table).Text != before.Text) __builtin_trap();
            break;
        }
        CheckWayBack(table);
        break;
    }
    }
    return 0;
}
