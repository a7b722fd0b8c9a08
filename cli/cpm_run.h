#pragma once
// tolvar-cli run PROGRAM --cpm [ARGS...]: a CP/M program on a console of
// standard input and output (core/cpm.h holds the environment).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "common/result.h"
#include "core/cpm.h"
#include "core/cpm_files.h"
#include "core/machine.h"

namespace tolvar::cli {

struct LoadImageResult;

// Exit statuses of a CP/M run beside kExitOk (warm boot, function 0, HALT)
// and kExitUsage.
inline constexpr int kExitCpmStopped = 4;   // unsupported call, or input ended while the program asked for more

struct CpmRunRequest {
    std::string image;
    std::optional<std::uint16_t> raw, pc;
    std::optional<std::uint64_t> steps;  // no limit without
    std::vector<std::string> args;       // the command tail's words
    std::vector<std::string> drives;     // --drive D:DIR, A: the current folder unless given
    std::vector<std::string> symbols;    // symbol files: read (and refused when unreadable) as in every mode
    bool regs = false;
    bool chip = false;  // Z80 chip mode (MachineState::Chip); --regs then ends "chip=1"
    // Writes the register lines --regs prints (the run command's format).
    std::function<std::string(const MachineState&)> registerLines;
    // Ctrl+C: asked between stretches of the run and when a wait for a key
    // is broken by a signal; true ends the run (exit 130).
    std::function<bool()> interrupted;
};

// Standard output and a file descriptor as the CP/M console: output as raw
// bytes, flushed after every call that wrote; input read in blocks, LF read
// as CR. `interrupted`, when set, is asked when a wait for input is broken
// by a signal: true gives up waiting (the call then finds no input).
class StreamConsole final : public CpmConsole {
public:
    StreamConsole(std::ostream& out, int fd, std::function<bool()> interrupted = {})
        : out_(out), fd_(fd), interrupted_(std::move(interrupted)) {}

    void Write(std::uint8_t byte) override {
        out_.put(static_cast<char>(byte));
        last_ = byte;
    }
    void Flush() override { out_.flush(); }
    // The list device and host errors of file calls go to `err` when set.
    void SetErrors(std::ostream& err) { err_ = &err; }
    void List(std::uint8_t byte) override {
        if (err_) err_->put(static_cast<char>(byte)).flush();
    }
    void Report(const std::string& text) override {
        if (err_) *err_ << "tolvar-cli run: " << text << '\n' << std::flush;
    }
    std::optional<std::uint8_t> Read() override;
    std::optional<std::uint8_t> Poll() override;
    bool Ready() override;

    // True when the output so far is empty or ends with a line feed: what
    // follows it then starts a line of its own.
    bool AtLineStart() const { return last_ == 0x0A; }
    // Why no more input came: "standard input has ended", or what kept it
    // from being read ("standard input is a folder").
    std::string InputEndText() const;

private:
    bool Waiting() const;
    bool Fill();
    std::uint8_t Take() {
        const std::uint8_t c = buffer_[pos_++];
        return c == 0x0A ? std::uint8_t{0x0D} : c;
    }

    std::ostream& out_;
    std::ostream* err_ = nullptr;
    int fd_;
    std::function<bool()> interrupted_;
    std::array<std::uint8_t, 4096> buffer_{};
    std::size_t pos_ = 0, len_ = 0;
    bool ended_ = false;
    int readError_ = 0;  // errno of the read that ended the input, 0 at its end
    std::uint8_t last_ = 0x0A;  // nothing written yet counts as a line start
};

// --drive D:DIR options onto the drives: A: is the current folder unless
// one of them maps it; a drive given twice, a letter past P or a folder
// that does not exist is refused.
Result MapCpmDrives(const std::vector<std::string>& specs, CpmFiles& files);

// A program image must lie in the TPA (0100-FE05).
Result CheckCpmImage(const std::string& image, const LoadImageResult& loaded);

// Loads the image, sets up page zero with `args`, and runs. Console output
// goes to io.out as raw bytes, flushed after every call that wrote; input is
// read from `inputFd`, LF read as CR.
int RunCpmProgram(const CpmRunRequest& request, Io& io, int inputFd = 0);

}  // namespace tolvar::cli
