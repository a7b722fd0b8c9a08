#include "cli/cpm_run.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "cli/image_arg.h"
#include "core/cpm.h"
#include "disasm/symbol_file.h"

namespace tolvar::cli {

std::optional<std::uint8_t> StreamConsole::Read() {
    if (pos_ == len_ && !Fill()) return std::nullopt;
    return Take();
}

std::optional<std::uint8_t> StreamConsole::Poll() {
    if (pos_ == len_ && !(Waiting() && Fill())) return std::nullopt;
    return Take();
}

bool StreamConsole::Ready() { return pos_ < len_ || (Waiting() && Fill()); }

bool StreamConsole::Waiting() const {
    if (ended_) return false;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

bool StreamConsole::Fill() {
    if (ended_) return false;
    ssize_t n;
    do {
        n = ::read(fd_, buffer_.data(), buffer_.size());
        // Ctrl+C while the program waits for a key: give up the wait, keep
        // the input open.
        if (n < 0 && errno == EINTR && interrupted_ && interrupted_()) return false;
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (n < 0) readError_ = errno;
        ended_ = true;
        return false;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return true;
}

std::string StreamConsole::InputEndText() const {
    if (readError_ == 0) return "standard input has ended";
    if (readError_ == EISDIR) return "standard input is a folder";
    return fmt::format("standard input cannot be read: {}", std::strerror(readError_));
}

bool CheckCpmImage(const std::string& image, const LoadImageResult& loaded, std::string& error) {
    if (loaded.Empty || (loaded.First >= kCpmTpa && loaded.Last < kCpmBdos && loaded.Last >= loaded.First)) return true;
    error = fmt::format("{}: the program at {:04X}-{:04X} does not fit the CP/M TPA ({:04X}-{:04X})", image,
                        loaded.First, loaded.Last, kCpmTpa, kCpmBdos - 1);
    return false;
}

int RunCpmProgram(const CpmRunRequest& request, Io& io, int inputFd) {
    auto machine = std::make_unique<Machine>();
    AnnotationTable table;
    const LoadImageResult loaded = LoadImageArg(request.image, request.raw, *machine, table);
    if (!loaded.Ok) {
        io.err << "tolvar-cli run: " << loaded.Error << '\n';
        return kExitUsage;
    }
    std::string error;
    if (!CheckCpmImage(request.image, loaded, error)) {
        io.err << "tolvar-cli run: " << error << '\n';
        return kExitUsage;
    }
    // Nothing here uses the names, but a file option that names a file
    // which cannot be read fails in every mode.
    for (const std::string& file : request.symbols) {
        const SymbolLoadResult symbols = LoadSymbolFile(file, table);
        if (!symbols.Ok) {
            io.err << "tolvar-cli run: " << symbols.Error << '\n';
            return kExitUsage;
        }
        if (!symbols.Warning.empty()) io.err << "tolvar-cli run: warning: " << symbols.Warning << '\n';
    }
    StreamConsole console(io.out, inputFd);
    CpmEnvironment env(console);
    env.SetUp(*machine, request.args);
    MachineState& s = machine->State;
    s.PC = request.pc.value_or(loaded.Entry);
    s.StopRequested = false;

    const CpmRunResult r = env.Run(*machine, request.steps.value_or(std::numeric_limits<std::uint64_t>::max()));
    io.out.flush();
    // The registers start a line of their own after the program's output.
    if (request.regs && request.registerLines && !console.AtLineStart()) io.out << '\n';
    if (request.regs && request.registerLines)
        io.out << request.registerLines(s) << fmt::format("steps={} halted={:d}\n", r.Executed, r.Halted);
    io.out.flush();
    if (!io.out) {
        io.err << "tolvar-cli run: standard output: write failed\n";
        return kExitUsage;
    }
    switch (r.Stop) {
        case CpmStop::WarmBoot:
        case CpmStop::SystemReset:
            return kExitOk;
        case CpmStop::NeedInput:
            io.err << "tolvar-cli run: the program asks for console input and " << console.InputEndText() << '\n';
            return kExitCpmStopped;
        case CpmStop::Unsupported:
            io.err << "tolvar-cli run: " << r.Message << '\n';
            return kExitCpmStopped;
        case CpmStop::None:
            break;
    }
    if (r.Halted) return kExitOk;
    io.err << fmt::format("tolvar-cli run: stopped after {} instructions (--steps) at PC {:04X}\n", r.Executed, s.PC);
    return kExitBudget;
}

}  // namespace tolvar::cli
