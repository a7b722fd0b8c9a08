// tolvar-cli dap's wire and requests: the input is what a client writes to
// the adapter's standard input, fed in pieces to the framing reader, and
// every message is handed to a session with a small CP/M program loaded.
// Runs go on for a bounded number of chunks. Every message the session
// sends must be a JSON object with a seq and a type.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <string>
#include <string_view>

#include "cli/dap_protocol.h"
#include "cli/dap_session.h"
#include "cli/json_text.h"

namespace {

std::string gProgram;

const char* const kSource =
    "START: LD A,0\n"
    "       LD B,3\n"
    "LOOP:  CALL BUMP\n"
    "       DJNZ LOOP\n"
    "       LD C,1\n"
    "       CALL 5\n"
    "       LD (0200H),A\n"
    "       JR START\n"
    "BUMP:  INC A\n"
    "       RET\n"
    "       END START\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gProgram = "/tmp/tolvar_fuzz_dap_" + std::to_string(::getpid()) + ".asm";
    std::ofstream(gProgram) << kSource;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tolvar::cli::dap::Json;
    tolvar::cli::dap::Session session([](const Json& m) {
        if (!m.is_object() || !m.contains("seq") || !m.contains("type")) __builtin_trap();
        static_cast<void>(tolvar::cli::JsonText(m));
    });
    session.chunk = 256;
    const Json launch = {{"seq", 1}, {"type", "request"}, {"command", "launch"},
                         {"arguments", {{"program", gProgram}, {"cpm", true}, {"stopOnEntry", true}}}};
    session.Handle(launch);

    tolvar::cli::dap::MessageReader reader;
    std::string body, skipped;
    // The first byte sets the piece size, so messages split anywhere.
    const std::size_t piece = size ? 1 + data[0] % 64 : 1;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = size ? 1 : 0; at < size && !session.Finished(); at += piece) {
        reader.Feed(input.substr(at, piece));
        while (!session.Finished() && reader.Next(body, skipped)) {
            session.HandleText(body);
            for (int k = 0; k < 16 && session.Running(); ++k) session.Advance();
        }
    }
    return 0;
}
