#include "cpu_fixture.h"

#include <fmt/format.h>

#include <optional>

#include "common/hex.h"
#include "core/flags.h"

namespace tolvar::test {

namespace {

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

std::uint8_t* Reg8(MachineState& s, std::string_view name) {
    struct Entry {
        std::string_view name;
        std::uint8_t MachineState::*field;
    };
    static constexpr Entry kRegs[] = {
        {"A", &MachineState::A},   {"F", &MachineState::F},   {"B", &MachineState::B},   {"C", &MachineState::C},
        {"D", &MachineState::D},   {"E", &MachineState::E},   {"H", &MachineState::H},   {"L", &MachineState::L},
        {"A'", &MachineState::A_}, {"F'", &MachineState::F_}, {"B'", &MachineState::B_}, {"C'", &MachineState::C_},
        {"D'", &MachineState::D_}, {"E'", &MachineState::E_}, {"H'", &MachineState::H_}, {"L'", &MachineState::L_},
        {"I", &MachineState::I},   {"R", &MachineState::R},
    };
    for (const Entry& e : kRegs)
        if (e.name == name) return &(s.*e.field);
    return nullptr;
}

}  // namespace

bool ApplyWord(Machine& m, std::string_view word, std::string& error) {
    MachineState& s = m.State;
    const auto eq = word.find('=');
    if (eq == std::string_view::npos) {
        error = fmt::format("no '=' in '{}'", word);
        return false;
    }
    const std::string_view name = word.substr(0, eq), value = word.substr(eq + 1);
    if (name == "flags") {
        s.FlagS = s.FlagZ = s.FlagH = s.FlagPV = s.FlagN = s.FlagC = false;
        if (value == "-") return true;
        for (char c : value) {
            switch (c) {
                case 'S': s.FlagS = true; break;
                case 'Z': s.FlagZ = true; break;
                case 'H': s.FlagH = true; break;
                case 'P': s.FlagPV = true; break;
                case 'N': s.FlagN = true; break;
                case 'C': s.FlagC = true; break;
                default: error = fmt::format("bad flag letter in '{}'", word); return false;
            }
        }
        return true;
    }
    if (name == "halt") {
        s.StopRequested = value == "1";
        return true;
    }
    if (name.size() > 2 && name.front() == '(' && name.back() == ')') {
        const auto address = ParseHex(name.substr(1, name.size() - 2));
        if (!address || value.empty() || value.size() % 2 != 0) {
            error = fmt::format("bad memory word '{}'", word);
            return false;
        }
        for (std::size_t k = 0; k < value.size(); k += 2) {
            const auto byte = ParseHex(value.substr(k, 2));
            if (!byte) {
                error = fmt::format("bad memory word '{}'", word);
                return false;
            }
            m.Mem[static_cast<std::uint16_t>(*address + k / 2)] = static_cast<std::uint8_t>(*byte);
        }
        return true;
    }
    const auto v = ParseHex(value);
    if (!v) {
        error = fmt::format("bad value in '{}'", word);
        return false;
    }
    const auto v16 = static_cast<std::uint16_t>(*v);
    const auto hi = static_cast<std::uint8_t>(*v >> 8), lo = static_cast<std::uint8_t>(*v);
    if (name == "IX") s.IX = v16;
    else if (name == "IY") s.IY = v16;
    else if (name == "SP") s.SP = v16;
    else if (name == "PC") s.PC = v16;
    else if (name == "BC") s.B = hi, s.C = lo;
    else if (name == "DE") s.D = hi, s.E = lo;
    else if (name == "HL") s.H = hi, s.L = lo;
    else if (std::uint8_t* r = Reg8(s, name)) *r = lo;
    else {
        error = fmt::format("unknown name in '{}'", word);
        return false;
    }
    return true;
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
    const auto diff = [&out](std::string_view name, unsigned want, unsigned got, int digits) {
        if (want != got) out += fmt::format("{}: want {:0{}X} got {:0{}X}\n", name, want, digits, got, digits);
    };
    diff("A", e.A, a.A, 2);
    diff("B", e.B, a.B, 2);
    diff("C", e.C, a.C, 2);
    diff("D", e.D, a.D, 2);
    diff("E", e.E, a.E, 2);
    diff("H", e.H, a.H, 2);
    diff("L", e.L, a.L, 2);
    diff("flags(F)", PackFlags(e), PackFlags(a), 2);
    diff("A'", e.A_, a.A_, 2);
    diff("F'", e.F_, a.F_, 2);
    diff("B'", e.B_, a.B_, 2);
    diff("C'", e.C_, a.C_, 2);
    diff("D'", e.D_, a.D_, 2);
    diff("E'", e.E_, a.E_, 2);
    diff("H'", e.H_, a.H_, 2);
    diff("L'", e.L_, a.L_, 2);
    diff("I", e.I, a.I, 2);
    diff("R", e.R, a.R, 2);
    diff("IX", e.IX, a.IX, 4);
    diff("IY", e.IY, a.IY, 4);
    diff("SP", e.SP, a.SP, 4);
    diff("PC", e.PC, a.PC, 4);
    diff("halt", e.StopRequested, a.StopRequested, 1);
    int shown = 0;
    for (unsigned k = 0; k < 65536; ++k) {
        if (expected.Mem[k] != actual.Mem[k] && shown++ < 8)
            out += fmt::format("({:04X}): want {:02X} got {:02X}\n", k, expected.Mem[k], actual.Mem[k]);
    }
    return out;
}

}  // namespace tolvar::test
