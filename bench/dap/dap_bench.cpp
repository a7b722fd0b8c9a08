// tolvar-cli dap's costs beside the debugger's:
//
//   BM_DebuggerToBreakpoint  the debugger alone runs a loop of about 200,000
//                            instructions to a breakpoint, again and again
//   BM_DapToBreakpoint       the same through a session's continue (the
//                            request, the chunks, the stopped event)
//   BM_DapAfterStop          stackTrace, scopes and variables of every scope,
//                            as a client asks after each stop
//
//   tolvar_bench_dap --count MODE N   N continues to the breakpoint once, for
//                                     valgrind --tool=callgrind; MODE: dap (the
//                                     adapter's defaults), history (launched
//                                     with "history": true), nohistory
//                                     ("history": false), debugger (the
//                                     debugger alone, as BM_DebuggerToBreakpoint),
//                                     plain (the first to the breakpoint, then
//                                     the plain loop over as many instructions)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "asm/file_assembly.h"
#include "cli/dap_session.h"
#include "core/multi_step.h"
#include "debugger/debugger.h"
#include "disasm/annotation.h"

namespace {

using tolvar::cli::dap::Json;

// Two nested loops of 256 x 256 DJNZ steps, a call, then the breakpoint line (9).
const char* const kSource =
    "START:  LD C,0\n"          // 1
    "OUTER:  LD B,0\n"          // 2
    "INNER:  INC A\n"           // 3
    "        DJNZ INNER\n"      // 4
    "        CALL SUB\n"        // 5
    "        DEC C\n"           // 6
    "        JR NZ,OUTER\n"     // 7
    "        NOP\n"             // 8
    "STOP:   JR START\n"        // 9
    "SUB:    PUSH HL\n"         // 10
    "        POP HL\n"          // 11
    "        RET\n"             // 12
    "        END START\n";

std::string SourcePath() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() /
                               ("tolvar_bench_dap_" + std::to_string(::getpid()) + ".asm")).string();
        std::ofstream(p) << kSource;
        return p;
    }();
    return path;
}

struct Client {
    tolvar::cli::dap::Session session{[this](const Json& m) { last = m; }};
    Json last;
    int seq = 1;
    void Request(const char* command, Json args = Json::object()) {
        session.Handle({{"seq", seq++}, {"type", "request"}, {"command", command}, {"arguments", std::move(args)}});
        while (session.Running()) session.Advance();
    }
};

std::unique_ptr<Client> Stopped(Json extra = Json::object()) {
    auto c = std::make_unique<Client>();
    c->Request("initialize");
    Json launch = {{"program", SourcePath()}, {"stopOnEntry", true}};
    launch.update(extra);
    c->Request("launch", launch);
    c->Request("setBreakpoints", {{"source", {{"path", SourcePath()}}}, {"breakpoints", {{{"line", 9}}}}});
    c->Request("configurationDone");
    return c;
}

struct ToBreakpoint {
    std::unique_ptr<tolvar::Machine> machine = std::make_unique<tolvar::Machine>();
    std::unique_ptr<tolvar::Debugger> dbg = std::make_unique<tolvar::Debugger>();
    bool ok = true;
    ToBreakpoint() {
        tolvar::Assembler assembler;
        const tolvar::AssembledProgram program = tolvar::AssembleSource(assembler, kSource, 0);
        tolvar::AnnotationTable table;
        tolvar::ApplyProgram(program, assembler, machine->Mem, table);
        const tolvar::LineTable lines = tolvar::MakeLineTable(program, "x");
        ok = dbg->SetBreakpoint(lines.FirstAtOrAfter(0, 9)->Address, "", table).Ok;
    }
    std::uint64_t Run() {
        dbg->Begin(*machine, tolvar::RunKind::Run);
        tolvar::RunResult r;
        do r = dbg->Continue(*machine, tolvar::kRunChunk);
        while (r.Reason == tolvar::StopReason::Running);
        return r.Executed;
    }
};

void BM_DebuggerToBreakpoint(benchmark::State& state) {
    ToBreakpoint run;
    if (!run.ok) state.SkipWithError("breakpoint");
    for (auto _ : state) benchmark::DoNotOptimize(run.Run());
}
BENCHMARK(BM_DebuggerToBreakpoint)->Unit(benchmark::kMillisecond);

void BM_DapToBreakpoint(benchmark::State& state) {
    const std::unique_ptr<Client> c = Stopped();
    for (auto _ : state) {
        c->Request("continue", {{"threadId", 1}});
        benchmark::DoNotOptimize(c->last);
    }
}
BENCHMARK(BM_DapToBreakpoint)->Unit(benchmark::kMillisecond);

void BM_DapAfterStop(benchmark::State& state) {
    const std::unique_ptr<Client> c = Stopped();
    c->Request("continue", {{"threadId", 1}});
    for (auto _ : state) {
        c->Request("stackTrace", {{"threadId", 1}});
        c->Request("scopes", {{"frameId", 0}});
        for (int ref = 1; ref <= 4; ++ref) c->Request("variables", {{"variablesReference", ref}});
        benchmark::DoNotOptimize(c->last);
    }
}
BENCHMARK(BM_DapAfterStop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--count") {
        const std::string mode = argv[2];
        const long n = std::strtol(argv[3], nullptr, 10);
        if (mode == "debugger") {
            ToBreakpoint run;
            for (long k = 0; k < n; ++k) run.Run();
        } else if (mode == "plain") {
            // The plain loop over the same instructions: one run to the
            // breakpoint says how many a continue takes, and the machine
            // comes back to it after that many.
            ToBreakpoint run;
            const std::uint64_t each = run.Run();
            for (long k = 1; k < n; ++k) tolvar::RunInstructions(*run.machine, each);
        } else {
            const std::unique_ptr<Client> c =
                Stopped(mode == "history"     ? Json{{"history", true}}
                        : mode == "nohistory" ? Json{{"history", false}}
                                              : Json::object());
            for (long k = 0; k < n; ++k) c->Request("continue", {{"threadId", 1}});
        }
        std::printf("%s: %ld continues\n", mode.c_str(), n);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
