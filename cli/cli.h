#pragma once
// tolvar-cli: the workbench engine without a window.
//
// Each subcommand lives in its own file (cmd_<name>.cpp) and registers
// itself with TOLVAR_CLI_COMMAND; main() only parses and dispatches, so the
// whole tool can also be driven in-process by RunCli (the tests do).

#include <CLI/CLI.hpp>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tolvar::cli {

// Exit statuses shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitAsmErrors = 1;  // assembly finished with "### " messages
inline constexpr int kExitUsage = 2;      // bad arguments, unreadable or unwritable files
inline constexpr int kExitInterrupted = 130;  // stopped by Ctrl+C (128 + SIGINT), as shells report it

struct Io {
    std::ostream& out;
    std::ostream& err;
};

// A subcommand's setup: adds itself to `app` and stores in `run` what to do
// once the arguments have been parsed. `run` returns the exit status.
struct CommandSpec {
    int order;              // position in the help listing
    const char* name;       // the subcommand's name, as given to add_subcommand
    std::function<void(CLI::App& app, std::function<int(Io&)>& run)> setup;
};

bool RegisterCommand(CommandSpec spec);

#define TOLVAR_CLI_CONCAT2(a, b) a##b
#define TOLVAR_CLI_CONCAT(a, b) TOLVAR_CLI_CONCAT2(a, b)
#define TOLVAR_CLI_COMMAND(order, name, setupFn) \
    static const bool TOLVAR_CLI_CONCAT(tolvarCliRegistered_, __LINE__) = \
        ::tolvar::cli::RegisterCommand({order, name, setupFn})

// Stops a `run` in progress as Ctrl+C does: it ends after the instruction
// at hand, prints the machine and exits 130. Safe from a signal handler or
// another thread; a later run starts afresh.
void InterruptRun();

// Runs the tool on `args` (without the program name). Returns the exit status.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tolvar::cli
