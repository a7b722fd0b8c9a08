// The disassembler on arbitrary memory, control codes and symbol names:
// a run of pane lines from an arbitrary PC, a source export of an arbitrary
// range and the one-line trace renderer, each checked for the shape of the
// text it promises.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "disasm/annotation.h"
#include "disasm/disasm_pane.h"
#include "disasm/disassembler.h"
#include "disasm/source_export.h"

namespace {

std::size_t CountLines(const std::string& text, std::string_view end) {
    std::size_t n = 0;
    for (std::size_t at = text.find(end); at != std::string::npos; at = text.find(end, at + end.size())) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    static tolvar::Machine machine;
    static tolvar::AnnotationTable table;
    machine.Mem.fill(0);
    table.Clear();
    table.DisasmEnd = in.ConsumeBool() ? tolvar::kNoDisasmEnd : in.ConsumeIntegral<std::uint16_t>();

    const auto pc = in.ConsumeIntegral<std::uint16_t>();
    const auto lineCount = in.ConsumeIntegralInRange<int>(0, 64);
    const auto exportStart = in.ConsumeIntegral<std::uint16_t>();
    const auto exportSpan = in.ConsumeIntegralInRange<unsigned>(0, 0x1000);
    const auto exportEnd = static_cast<std::uint16_t>(exportStart + exportSpan);

    // Annotations: a handful of codes and names near PC and the export.
    const auto annotationCount = in.ConsumeIntegralInRange<int>(0, 32);
    for (int i = 0; i < annotationCount; ++i) {
        const std::uint16_t base = in.ConsumeBool() ? pc : exportStart;
        const auto address = static_cast<std::uint16_t>(base + in.ConsumeIntegral<std::uint8_t>());
        table.SetCode(address, static_cast<tolvar::ControlCode>(in.ConsumeIntegralInRange<int>(0, 6)));
        // Names come from the one-line label box or from source lines, so
        // they never hold a line break.
        if (in.ConsumeBool()) {
            std::string name = in.ConsumeRandomLengthString(24);
            for (char& c : name)
                if (c == '\r' || c == '\n') c = ' ';
            table.SetName(address, name);
        }
    }

    // The rest is memory, from PC and again from the export's start.
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        machine.Mem[static_cast<std::uint16_t>(pc + i)] = static_cast<std::uint8_t>(bytes[i]);
        machine.Mem[static_cast<std::uint16_t>(exportStart + i)] = static_cast<std::uint8_t>(bytes[i]);
    }

    tolvar::Disassembler engine(machine.Mem, table);
    const std::string pane = tolvar::RenderPane(engine, pc, lineCount);
    if (CountLines(pane, "\r\n") != static_cast<std::size_t>(lineCount)) __builtin_trap();

    const std::string source = tolvar::RenderSource(engine, exportStart, exportEnd);
    for (std::size_t begin = 0; begin < source.size();) {
        const std::size_t end = source.find("\r\n", begin);
        if (end == std::string::npos) __builtin_trap();  // every line ends in CR LF
        if (end - begin < 31 || source[begin + 30] != ';') {
            std::fprintf(stderr, "export line without ';' in column 31: [%s]\n",
                         source.substr(begin, end - begin).c_str());
            __builtin_trap();
        }
        begin = end + 2;
    }

    std::string statement, hex;
    const std::size_t length = tolvar::DisassembleOne(machine.Mem, table, pc, statement, &hex);
    if (length < 1 || length > 4 || hex.size() != 2 * length || statement.empty()) __builtin_trap();
    return 0;
}
