#include "core/cpm.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/cpm_files.h"
#include "core/cpu.h"

namespace tolvar {

namespace {

constexpr std::uint8_t kHalt = 0x76;
constexpr std::uint8_t kJp = 0xC3;
constexpr std::uint64_t kJpTStates = 10;
constexpr std::uint64_t kHaltTStates = 4;
constexpr std::uint8_t kCr = 0x0D, kLf = 0x0A, kBs = 0x08, kDel = 0x7F;
constexpr std::uint8_t kCtrlC = 0x03, kCtrlU = 0x15, kCtrlX = 0x18;

constexpr std::array<const char*, 17> kBiosNames = {
    "BOOT", "WBOOT", "CONST", "CONIN", "CONOUT", "LIST", "PUNCH", "READER", "HOME",
    "SELDSK", "SETTRK", "SETSEC", "SETDMA", "READ", "WRITE", "LISTST", "SECTRAN"};

void StepBackR(MachineState& s) { s.R = static_cast<std::uint8_t>((s.R + 0x7F) & 0x7F); }
void StepR(MachineState& s) { s.R = static_cast<std::uint8_t>((s.R + 1) & 0x7F); }
// T-states are only counted where the core counts them; never below zero.
void TakeBackTStates(MachineState& s, std::uint64_t t) { s.TStates -= std::min(s.TStates, t); }

std::uint8_t Upper(char c) {
    return static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// One command-line word into an FCB, as the CCP parses it: an optional
// drive "X:", a name of up to 8 characters and a type of up to 3 after a
// dot, upper-cased; '*' fills the rest of its field with '?'.
void ParseFcb(Memory& mem, std::uint16_t fcb, std::string_view word) {
    mem[fcb] = 0;
    std::fill_n(mem.begin() + fcb + 1, 11, static_cast<std::uint8_t>(' '));
    if (word.size() >= 2 && word[1] == ':') {
        const std::uint8_t d = Upper(word[0]);
        if (d >= 'A' && d <= 'P') mem[fcb] = static_cast<std::uint8_t>(d - 'A' + 1);
        word.remove_prefix(2);
    }
    const auto field = [&](std::string_view text, std::uint16_t at, std::size_t width) {
        for (std::size_t i = 0; i < width && i < text.size(); ++i) {
            if (text[i] == '*') {
                std::fill(mem.begin() + at + static_cast<std::ptrdiff_t>(i), mem.begin() + at + static_cast<std::ptrdiff_t>(width),
                          static_cast<std::uint8_t>('?'));
                return;
            }
            mem[at + i] = Upper(text[i]);
        }
    };
    const std::size_t dot = word.find('.');
    field(word.substr(0, dot), static_cast<std::uint16_t>(fcb + 1), 8);
    if (dot != std::string_view::npos) field(word.substr(dot + 1), static_cast<std::uint16_t>(fcb + 9), 3);
}

}  // namespace

void CpmEnvironment::SetUp(Machine& machine, const std::vector<std::string>& args) {
    Memory& mem = machine.Mem;
    MachineState& s = machine.State;
    // Page zero: warm boot, IOBYTE and drive, BDOS entry; FCBs and tail.
    std::fill(mem.begin(), mem.begin() + kCpmTpa, std::uint8_t{0});
    mem[0] = kJp;
    mem[1] = static_cast<std::uint8_t>(kCpmBiosWarmBoot);
    mem[2] = static_cast<std::uint8_t>(kCpmBiosWarmBoot >> 8);
    mem[5] = kJp;
    mem[6] = static_cast<std::uint8_t>(kCpmBdos);
    mem[7] = static_cast<std::uint8_t>(kCpmBdos >> 8);
    ParseFcb(mem, kCpmFcb1, args.size() > 0 ? std::string_view(args[0]) : std::string_view());
    ParseFcb(mem, kCpmFcb2, args.size() > 1 ? std::string_view(args[1]) : std::string_view());
    std::string tail;
    for (const std::string& a : args) {
        tail += ' ';
        for (char c : a) tail += static_cast<char>(Upper(c));
    }
    if (tail.size() > 127) tail.resize(127);
    mem[kCpmTail] = static_cast<std::uint8_t>(tail.size());
    std::copy(tail.begin(), tail.end(), mem.begin() + kCpmTail + 1);

    // BDOS and BIOS stubs: a HALT where each call is serviced.
    std::fill(mem.begin() + kCpmBdos, mem.end(), std::uint8_t{0});
    mem[kCpmBdos] = kHalt;
    for (std::size_t i = 0; i < kBiosNames.size(); ++i) mem[kCpmBios + 3 * i] = kHalt;

    // A RET from the top level warm-boots.
    mem[kCpmStackTop] = 0;
    mem[kCpmStackTop + 1] = 0;
    s.SP = kCpmStackTop;

    user_ = 0;
    if (files_) files_->Reset();
    lineActive_ = false;
    message_.clear();
}

void CpmEnvironment::ReturnByte(MachineState& s, std::uint8_t value) {
    s.A = s.L = value;
    s.B = s.H = 0;
}

CpmStop CpmEnvironment::Service(Machine& machine, bool haltedHere) {
    MachineState& s = machine.State;
    if (haltedHere) {
        s.StopRequested = false;
        StepBackR(s);
        TakeBackTStates(s, kHaltTStates);
    }
    message_.clear();
    if (s.PC == kCpmBiosWarmBoot) return CpmStop::WarmBoot;
    if (s.PC >= kCpmBios) {
        const unsigned offset = s.PC - kCpmBios;
        if (offset % 3 == 0 && offset / 3 >= 2 && offset / 3 <= 5) {
            const CpmStop stop = Bios(machine, offset / 3);
            if (wrote_) {
                console_->Flush();
                wrote_ = false;
            }
            // Waiting for a key: PC stays at the vector, which calls again.
            if (stop == CpmStop::NeedInput) message_ = std::string(kWaitingMessage);
            if (stop == CpmStop::None) s.PC = Cpu(machine).PopWord();
            return stop;
        }
        message_ = offset % 3 == 0 && offset / 3 < kBiosNames.size()
                       ? fmt::format("BIOS entry {} ({:04X}) is not supported", kBiosNames[offset / 3], s.PC)
                       : fmt::format("Jump into the BIOS area at {:04X}", s.PC);
        return CpmStop::Unsupported;
    }
    const CpmStop stop = Bdos(machine);
    if (wrote_) {
        console_->Flush();
        wrote_ = false;
    }
    if (stop == CpmStop::NeedInput) {
        // The call has not happened: back to the JP at 0005.
        s.PC = kCpmBdosCall;
        StepBackR(s);
        TakeBackTStates(s, kJpTStates);
        message_ = std::string(kWaitingMessage);
    }
    if (stop == CpmStop::None) s.PC = Cpu(machine).PopWord();
    return stop;
}

// CONST, CONIN, CONOUT and LIST called at their vectors.
CpmStop CpmEnvironment::Bios(Machine& machine, unsigned entry) {
    MachineState& s = machine.State;
    switch (entry) {
        case 2: s.A = console_->Ready() ? 0xFF : 0x00; break;
        case 3: {
            const std::optional<std::uint8_t> c = console_->Read();
            if (!c) return CpmStop::NeedInput;
            s.A = *c;
            break;
        }
        case 4: Out(s.C); break;
        default: console_->List(s.C); break;
    }
    return CpmStop::None;
}

CpmStop CpmEnvironment::ServiceBeforeStep(Machine& machine) {
    MachineState& s = machine.State;
    s.PC = kCpmBdos;  // the JP at 0005
    StepR(s);
    s.TStates += kJpTStates;
    return Service(machine, false);
}

CpmStop CpmEnvironment::Bdos(Machine& machine) {
    MachineState& s = machine.State;
    Memory& mem = machine.Mem;
    switch (s.C) {
        case 0:
            return CpmStop::SystemReset;
        case 1: {
            const std::optional<std::uint8_t> c = console_->Read();
            if (!c) return CpmStop::NeedInput;
            Out(*c);
            ReturnByte(s, *c);
            return CpmStop::None;
        }
        case 2:
            Out(s.E);
            return CpmStop::None;
        case 5:
            console_->List(s.E);
            return CpmStop::None;
        case 6:
            if (s.E == 0xFF)
                ReturnByte(s, console_->Poll().value_or(0));
            else
                Out(s.E);
            return CpmStop::None;
        case 9: {
            // Up to the '$'; a string without one stops after a full lap of memory.
            std::uint16_t at = Cpu::Pair(s.D, s.E);
            for (unsigned n = 0; n < 0x10000 && mem[at] != '$'; ++n, ++at) Out(mem[at]);
            return CpmStop::None;
        }
        case 10:
            return ReadLine(machine);
        case 11:
            ReturnByte(s, console_->Ready() ? 1 : 0);
            return CpmStop::None;
        case 12:
            ReturnByte(s, 0x22);
            return CpmStop::None;
        case 25:
            ReturnByte(s, files_ ? files_->CurrentDrive() : 0);
            return CpmStop::None;
        case 32:
            if (s.E == 0xFF)
                ReturnByte(s, user_);
            else
                user_ = s.E & 0x0F;
            return CpmStop::None;
        default: {
            if (files_ && CpmFiles::Serves(s.C)) return files_->Call(machine, *console_, message_);
            const std::uint16_t caller = static_cast<std::uint16_t>(Cpu(machine).ReadWord(s.SP) - 3);
            message_ = fmt::format("BDOS function {} ({:02X}H) is not supported; called from {:04X}", s.C, s.C, caller);
            return CpmStop::Unsupported;
        }
    }
}

// Function 10: DE points at the maximum length; the count goes to DE + 1
// and the characters after it. Backspace and DEL take back one character,
// Ctrl+U and Ctrl+X the whole line, Ctrl+C on an empty line warm-boots.
CpmStop CpmEnvironment::ReadLine(Machine& machine) {
    MachineState& s = machine.State;
    Memory& mem = machine.Mem;
    const std::uint16_t buffer = Cpu::Pair(s.D, s.E);
    if (!lineActive_ || lineBuffer_ != buffer) {
        lineActive_ = true;
        lineBuffer_ = buffer;
        lineCount_ = 0;
    }
    const std::uint8_t max = mem[buffer];
    while (lineCount_ < max) {
        const std::optional<std::uint8_t> c = console_->Read();
        if (!c) return CpmStop::NeedInput;
        if (*c == kCr || *c == kLf) {
            Out(kCr);
            break;
        }
        if (*c == kBs || *c == kDel || *c == kCtrlU || *c == kCtrlX) {
            const std::uint8_t keep = (*c == kBs || *c == kDel) && lineCount_ > 0 ? lineCount_ - 1 : 0;
            for (; lineCount_ > keep; --lineCount_) {
                Out(kBs);
                Out(' ');
                Out(kBs);
            }
            continue;
        }
        if (*c == kCtrlC && lineCount_ == 0) {
            lineActive_ = false;
            Out('^');
            Out('C');
            return CpmStop::WarmBoot;
        }
        mem[static_cast<std::uint16_t>(buffer + 2 + lineCount_)] = *c;
        ++lineCount_;
        Out(*c);
    }
    mem[static_cast<std::uint16_t>(buffer + 1)] = lineCount_;
    lineActive_ = false;
    return CpmStop::None;
}

CpmRunResult CpmEnvironment::Run(Machine& machine, std::uint64_t limit) {
    MachineState& s = machine.State;
    CpmRunResult r;
    Cpu cpu(machine);
    for (;;) {
        const std::uint64_t n = cpu.Run(limit - r.Executed);
        r.Executed += n;
        const bool halted = n > 0 && s.StopRequested;
        // A call is served when its HALT stopped the loop, or when the budget
        // ran out right after the JP at 0005 (the call is that JP's work).
        if (n == 0 || !IsServiceAddress(s.PC) || (!halted && s.PC != kCpmBdos)) {
            r.Halted = halted;
            return r;
        }
        if (halted) --r.Executed;
        const CpmStop stop = Service(machine, halted);
        // A BDOS call takes its JP back (PC is at 0005 again); a BIOS entry
        // waits on its vector.
        if (stop == CpmStop::NeedInput && r.Executed > 0 && s.PC == kCpmBdosCall) --r.Executed;
        if (stop != CpmStop::None) {
            r.Stop = stop;
            r.Message = message_;
            return r;
        }
        if (r.Executed >= limit) return r;
    }
}

}  // namespace tolvar
