#pragma once
// tolvar-cli run PROGRAM --cpm [ARGS...]: a CP/M program on a console of
// standard input and output (core/cpm.h holds the environment).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/machine.h"

namespace tolvar::cli {

// Exit statuses of a CP/M run beside kExitOk (warm boot, function 0, HALT)
// and kExitUsage.
inline constexpr int kExitBudget = 3;       // --steps ran out
inline constexpr int kExitCpmStopped = 4;   // unsupported call, or input ended while the program asked for more

struct CpmRunRequest {
    std::string image;
    std::optional<std::uint16_t> raw, pc;
    std::optional<std::uint64_t> steps;  // no limit without
    std::vector<std::string> args;       // the command tail's words
    bool regs = false;
    // Writes the register lines --regs prints (the run command's format).
    std::function<std::string(const MachineState&)> registerLines;
};

// Loads the image, sets up page zero with `args`, and runs. Console output
// goes to io.out as raw bytes, flushed after every call that wrote; input is
// read from `inputFd`, LF read as CR.
int RunCpmProgram(const CpmRunRequest& request, Io& io, int inputFd = 0);

}  // namespace tolvar::cli
