/*
 * Runs a CP/M program with the process's own streams as its console and turns the way it stopped
 * into an exit status. RunCpmProgram loads and checks the image, maps the drives and sets up the
 * environment, then runs the program in stretches and adds up their steps. StreamConsole hands out
 * input from one block buffer: Take consumes from pos_ up to len_, and Fill is called only when
 * the two are equal, because it overwrites the block. Once ended_ is set, the descriptor is not
 * read again.
 */
#include "cli/cpm_run.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "cli/image_arg.h"
#include "core/cpm.h"

namespace tolvar::cli {

// An empty buffer leads into a blocking ::read, so nothing comes back only at the end of input, on
// a read error or when an interrupt breaks the wait.
std::optional<std::uint8_t> StreamConsole::Read() {
    if (pos_ == len_ && !Fill()) return std::nullopt;
    return Take();
}

std::optional<std::uint8_t> StreamConsole::Poll() {
    // Waiting comes before Fill, so a program that looks for a key in a loop is not held up by a
    // blocking read.
    if (pos_ == len_ && !(Waiting() && Fill())) return std::nullopt;
    return Take();
}

// True means a byte is already buffered, so the next Read returns at once. At the end of input
// ::poll may report the descriptor as readable, but Fill then fails and the answer is false.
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
    // Zero is the end of input and a negative count an error other than EINTR; both end the input
    // for good, and readError_ tells them apart for InputEndText.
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

Result MapCpmDrives(const std::vector<std::string>& specs, CpmFiles& files) {
    std::uint16_t given = 0;
    for (const std::string& spec : specs) {
        // Clearing bit 5 folds lower case onto upper: 'b' (62h) becomes 'B' (42h).
        const char letter = spec.empty() ? '\0' : static_cast<char>(spec[0] & ~0x20);
        if (spec.size() < 3 || spec[1] != ':' || letter < 'A' || letter > 'P')
            return {false, fmt::format("--drive \"{}\" is not a drive and a folder (D:DIR, drives A to P)", spec)};
        const int drive = letter - 'A';
        // One bit stands for each drive, with A: in bit 0: C: sets 0004h, and a second C: finds it
        // set.
        if (given & (1u << drive)) return {false, fmt::format("--drive {}: is given twice", letter)};
        given = static_cast<std::uint16_t>(given | (1u << drive));
        if (const Result mapped = files.Map(drive, spec.substr(2)); !mapped.Ok) return {false, "--drive " + mapped.Error};
    }
    if (!(given & 1)) {
        if (const Result mapped = files.Map(0, "."); !mapped.Ok) return {false, mapped.Error};
    }
    return {true, {}};
}

Result CheckCpmImage(const std::string& image, const LoadImageResult& loaded) {
    if (loaded.Empty || (loaded.First >= kCpmTpa && loaded.Last < kCpmBdos && loaded.Last >= loaded.First))
        return {true, {}};
    return {false, fmt::format("{}: the program at {:04X}-{:04X} does not fit the CP/M TPA ({:04X}-{:04X})", image,
                               loaded.First, loaded.Last, kCpmTpa, kCpmBdos - 1)};
}

int RunCpmProgram(const CpmRunRequest& request, Io& io, int inputFd) {
    auto machine = std::make_unique<Machine>();
    AnnotationTable table;
    const LoadImageResult loaded = LoadImageArg(request.image, request.raw, *machine, table);
    if (!loaded.Ok) {
        io.err << "tolvar-cli run: " << loaded.Error << '\n';
        return kExitUsage;
    }
    if (const Result fits = CheckCpmImage(request.image, loaded); !fits.Ok) {
        io.err << "tolvar-cli run: " << fits.Error << '\n';
        return kExitUsage;
    }
    // Nothing here uses the names, but a file option that names a file
    // which cannot be read fails in every mode.
    if (const Result named = LoadSymbolFiles(request.symbols, table, io.err, "tolvar-cli run: "); !named.Ok) {
        io.err << "tolvar-cli run: " << named.Error << '\n';
        return kExitUsage;
    }
    // Both files and console are declared before env, which is given access to them, so they are
    // destroyed after it.
    CpmFiles files;
    if (const Result mapped = MapCpmDrives(request.drives, files); !mapped.Ok) {
        io.err << "tolvar-cli run: " << mapped.Error << '\n';
        return kExitUsage;
    }
    StreamConsole console(io.out, inputFd, request.interrupted);
    console.SetErrors(io.err);
    CpmEnvironment env(console);
    env.SetFiles(&files);
    env.SetUp(*machine, request.args);
    MachineState& s = machine->State;
    // PC is assigned after SetUp, so the start address holds whatever SetUp leaves in the
    // registers.
    s.PC = request.pc.value_or(loaded.Entry);
    s.StopRequested = false;
    s.Chip = request.chip;

    // In stretches of a few milliseconds of emulation, so that Ctrl+C is
    // answered at once.
    constexpr std::uint64_t kInterruptCheckEvery = 1u << 16;
    const std::uint64_t budget = request.steps.value_or(std::numeric_limits<std::uint64_t>::max());
    const auto interrupted = [&] { return request.interrupted && request.interrupted(); };
    CpmRunResult r;
    do {
        // With a budget of 100000 the first stretch gets 65536 steps and the second the remaining
        // 34464.
        CpmRunResult part = env.Run(*machine, std::min(budget - r.Executed, kInterruptCheckEvery));
        r.Executed += part.Executed;
        r.Stop = part.Stop;
        r.Halted = part.Halted;
        r.Message = std::move(part.Message);
    } while (r.Stop == CpmStop::None && !r.Halted && r.Executed < budget && !interrupted());
    io.out.flush();
    // The registers start a line of their own after the program's output.
    if (request.regs && request.registerLines && !console.AtLineStart()) io.out << '\n';
    if (request.regs && request.registerLines)
        io.out << request.registerLines(s)
               << fmt::format("steps={} halted={:d}{}\n", r.Executed, r.Halted, request.chip ? " chip=1" : "");
    io.out.flush();
    // The flush above brings a late write error into the stream state, so lost output is reported
    // instead of the program's own status.
    if (!io.out) {
        io.err << "tolvar-cli run: standard output: write failed\n";
        return kExitUsage;
    }
    // Ctrl+C, also while the program waited for a key.
    if (interrupted() && (r.Stop == CpmStop::None || r.Stop == CpmStop::NeedInput) && !r.Halted) {
        // A program that ended by itself keeps its own status even if Ctrl+C arrived as well.
        io.err << fmt::format("tolvar-cli run: interrupted after {} steps\n", r.Executed);
        return kExitInterrupted;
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
