// tolvar-cli dap: a Debug Adapter Protocol server on standard input and
// output, one session per process (cli/dap_session.h). An editor starts it
// and speaks to it; nothing else is written to standard output.
//
// While a run goes on, standard input is looked at between the run's
// chunks, so that a pause or a breakpoint change is served at once. The
// session ends at disconnect or when standard input ends.

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "cli/cli.h"
#include "cli/dap_protocol.h"
#include "cli/dap_session.h"
#include "cli/json_text.h"

namespace tolvar::cli {

namespace {

// Reads what standard input holds now (waiting for it when `wait`): false
// at its end or on an error.
bool ReadInput(int fd, dap::MessageReader& reader, bool wait) {
    if (!wait) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 0);
        if (ready <= 0) return ready == 0 || errno == EINTR;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

int RunDap(Io& io, int inputFd) {
    dap::Session session([&io](const dap::Json& message) {
        io.out << dap::Frame(JsonText(message));
        io.out.flush();
    });
    dap::MessageReader reader;
    std::string body, skipped;
    bool open = true;
    while (!session.Finished()) {
        while (!session.Finished() && reader.Next(body, skipped)) {
            if (!skipped.empty()) io.err << "tolvar-cli dap: skipped " << skipped << '\n';
            session.HandleText(body);
        }
        if (!skipped.empty()) io.err << "tolvar-cli dap: skipped " << skipped << '\n';
        if (session.Finished() || !open) break;
        if (session.Running()) {
            open = ReadInput(inputFd, reader, false);
            session.Advance();
        } else {
            open = ReadInput(inputFd, reader, true);
        }
    }
    return kExitOk;
}

void Setup(CLI::App& app, std::function<int(Io&)>& run) {
    CLI::App* cmd = app.add_subcommand(
        "dap", "Serve the Debug Adapter Protocol on standard input and output (for an editor's debugger)");
    cmd->callback([&run] { run = [](Io& io) { return RunDap(io, 0); }; });
}

}  // namespace

TOLVAR_CLI_COMMAND(60, "dap", Setup);

}  // namespace tolvar::cli
