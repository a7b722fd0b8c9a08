/*
 * Turns a profile's per-address figures into text and annotation codes. The two CSV writers walk
 * the whole 64K address space upward, which gives sorted rows, and skip addresses with a zero
 * count, quoting labels through one shared helper. The coverage function clears its table and
 * fills it in two passes, reads before instructions, and that order decides what a byte that was
 * both ends up as.
 */
#include "debugger/profile_report.h"

#include <fmt/format.h>

#include "core/instruction_length.h"
#include "debugger/profiler.h"
#include "disasm/annotation.h"

namespace tolvar {

namespace {

// Quotes a name only when it holds a comma, quote, CR or LF, doubling inner quotes: A"B comes out
// as "A""B".
void AppendLabel(std::string& out, const AnnotationTable& names, std::uint16_t address) {
    const std::string name = names.Name(address);
    if (name.find_first_of(",\"\r\n") == std::string::npos) {
        out += name;
        return;
    }
    out.push_back('"');
    for (const char c : name) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

}  // namespace

std::string ProfileCsv(const Profiler& profiler, const AnnotationTable& names) {
    std::string out = "address,label,count,tstates\n";
    for (unsigned a = 0; a < 65536; ++a) {
        const Profiler::Spot& spot = profiler.At(static_cast<std::uint16_t>(a));
        if (spot.count == 0) continue;
        out += fmt::format("{:04X},", a);
        AppendLabel(out, names, static_cast<std::uint16_t>(a));
        out += fmt::format(",{},{}\n", spot.count, spot.tstates);
    }
    return out;
}

std::string CallsCsv(const Profiler& profiler, const AnnotationTable& names) {
    std::string out = "address,label,calls,inclusive_tstates,exclusive_tstates,min_tstates,max_tstates\n";
    for (unsigned a = 0; a < 65536; ++a) {
        const Profiler::RoutineFigures& r = profiler.Routine(static_cast<std::uint16_t>(a));
        // calls counts completed calls, so a routine still running gets no row.
        if (r.calls == 0) continue;
        out += fmt::format("{:04X},", a);
        AppendLabel(out, names, static_cast<std::uint16_t>(a));
        out += fmt::format(",{},{},{},{},{}\n", r.calls, r.inclusive, r.exclusive, r.min, r.max);
    }
    return out;
}

void CoverageCodes(const Profiler& profiler, const Memory& mem, AnnotationTable& codes) {
    codes.Clear();
    for (unsigned a = 0; a < 65536; ++a)
        if (profiler.Reads(static_cast<std::uint16_t>(a)) != 0)
            codes.SetCode(static_cast<std::uint16_t>(a), ControlCode::CodeByte);
    // Runs second so that a byte both read and executed ends as an instruction.
    for (unsigned a = 0; a < 65536; ++a) {
        if (profiler.At(static_cast<std::uint16_t>(a)).count == 0) continue;
        const unsigned length = InstructionLength(mem, static_cast<std::uint16_t>(a));
        // The cast wraps past the top: three bytes at FFFF code FFFF, 0000 and 0001.
        for (unsigned k = 0; k < length; ++k)
            codes.SetCode(static_cast<std::uint16_t>(a + k), ControlCode::CodeInstruction);
    }
}

}  // namespace tolvar
