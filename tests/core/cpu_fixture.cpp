/*
 * Turns NAME=VALUE words into changes to a Machine, and machines back into text, so that tests can
 * set up, print and compare states. ApplyWord tries flags, halt and memory words first and looks
 * up any other name in the register table. DiffMachines returns an empty string when it finds no
 * difference, which is what callers test for.
 */
#include "cpu_fixture.h"

#include <fmt/format.h>

#include <optional>

#include "common/hex.h"
#include "core/flags.h"
#include "core/registers.h"

namespace tolvar::test {

namespace {

// Takes one to four hex digits, so the result never exceeds FFFF; empty or longer text and any
// other character give nullopt. 12A builds up as 1, 12, 12A.
std::optional<unsigned> ParseHex(std::string_view text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned v = 0;
    for (char c : text) {
        const int d = HexDigitValue(c);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return v;
}

// A register or pair by its name in core/registers.h (the flags are set
// with "flags=" instead: H and C also name registers).
const RegisterInfo* FindRegister(std::string_view name) {
    for (const RegisterInfo& r : kRegisterTable)
        if (r.kind != RegisterKind::Flag && r.name == name) return &r;
    return nullptr;
}

}  // namespace

// Parts of a word take effect as they are read and are not undone: a bad flag letter or memory
// digit pair returns an error after the parts before it have changed the machine.
Result ApplyWord(Machine& m, std::string_view word) {
    MachineState& s = m.State;
    const auto eq = word.find('=');
    if (eq == std::string_view::npos) return {false, fmt::format("no '=' in '{}'", word)};
    const std::string_view name = word.substr(0, eq), value = word.substr(eq + 1);
    if (name == "flags") {
        // The word gives the complete set of flags: those it does not list end up false.
        s.FlagS = s.FlagZ = s.FlagH = s.FlagPV = s.FlagN = s.FlagC = false;
        if (value == "-") return {true, {}};
        for (char c : value) {
            switch (c) {
                case 'S': s.FlagS = true; break;
                case 'Z': s.FlagZ = true; break;
                case 'H': s.FlagH = true; break;
                case 'P': s.FlagPV = true; break;
                case 'N': s.FlagN = true; break;
                case 'C': s.FlagC = true; break;
                default: return {false, fmt::format("bad flag letter in '{}'", word)};
            }
        }
        return {true, {}};
    }
    if (name == "halt") {
        // Any value other than 1 clears the stop.
        s.StopRequested = value == "1";
        return {true, {}};
    }
    if (name.size() > 2 && name.front() == '(' && name.back() == ')') {
        const auto address = ParseHex(name.substr(1, name.size() - 2));
        // Each byte takes two digits, so an odd number of them is refused before memory is
        // touched.
        if (!address || value.empty() || value.size() % 2 != 0) {
            return {false, fmt::format("bad memory word '{}'", word)};
        }
        for (std::size_t k = 0; k < value.size(); k += 2) {
            const auto byte = ParseHex(value.substr(k, 2));
            if (!byte) return {false, fmt::format("bad memory word '{}'", word)};
            // k counts digits, so k / 2 is the byte offset. The cast wraps addresses past the top:
            // (FFFF)=12AB puts 12 at FFFF and AB at 0000.
            m.Mem[static_cast<std::uint16_t>(*address + k / 2)] = static_cast<std::uint8_t>(*byte);
        }
        return {true, {}};
    }
    const auto v = ParseHex(value);
    if (!v) return {false, fmt::format("bad value in '{}'", word)};
    const RegisterInfo* r = FindRegister(name);
    if (!r) return {false, fmt::format("unknown name in '{}'", word)};
    r->set(s, *v);
    return {true, {}};
}

std::string DescribeState(const MachineState& s) {
    return fmt::format(
        "A={:02X} B={:02X} C={:02X} D={:02X} E={:02X} H={:02X} L={:02X} flags={:02X} "
        "A'={:02X} F'={:02X} B'={:02X} C'={:02X} D'={:02X} E'={:02X} H'={:02X} L'={:02X} "
        "I={:02X} R={:02X} IX={:04X} IY={:04X} SP={:04X} PC={:04X} halt={:d}",
        s.A, s.B, s.C, s.D, s.E, s.H, s.L, PackFlags(s), s.A_, s.F_, s.B_, s.C_, s.D_, s.E_, s.H_, s.L_, s.I, s.R,
        s.IX, s.IY, s.SP, s.PC, s.StopRequested);
}

std::string DiffMachines(const Machine& expected, const Machine& actual) {
    std::string out;
    const MachineState &e = expected.State, &a = actual.State;
    // The inner braces take the field width from digits, so each value is padded with zeros to the
    // width passed for it.
    const auto diff = [&out](std::string_view name, unsigned want, unsigned got, int digits) {
        if (want != got) out += fmt::format("{}: want {:0{}X} got {:0{}X}\n", name, want, digits, got, digits);
    };
    // Every register and F (the six flags as one byte); not the pairs,
    // which repeat their halves.
    for (std::size_t k = 0; k < kSingleRegisterCount; ++k) {
        const RegisterInfo& r = kRegisterTable[k];
        if (r.kind != RegisterKind::Flag) diff(r.name, r.get(e), r.get(a), r.digits);
    }
    diff("halt", e.StopRequested, a.StopRequested, 1);
    int shown = 0;
    for (unsigned k = 0; k < 65536; ++k) {
        // shown rises only for bytes that differ, so the list stops after eight and a wholly
        // different memory does not flood the message.
        if (expected.Mem[k] != actual.Mem[k] && shown++ < 8)
            out += fmt::format("({:04X}): want {:02X} got {:02X}\n", k, expected.Mem[k], actual.Mem[k]);
    }
    return out;
}

}  // namespace tolvar::test
