// tolvar-cli run IMAGE [--steps N] [--pc ADDR] [--trace] [--json] [--raw ADDR]
//
// Loads the image, sets PC (the image's entry unless --pc), runs N
// instructions (default 1) or up to and including the first HALT, and
// prints the machine:
//
//   A=08 F=00 B=13 C=27 D=31 E=43 H=55 L=66 IX=0000 IY=0000
//   A'=00 F'=00 B'=00 C'=00 D'=00 E'=00 H'=00 L'=00
//   PC=0104 SP=7FFF I=13 R=05 S=0 Z=0 H=0 P=0 N=0 C=0
//   steps=3 halted=0 stop=steps tstates=19
//
// --trace prints, for every instruction, "ADDR  BYTES  STATEMENT" and the
// three register lines as they are after it. --json prints one object
// instead (flags under "flags", since H and C also name registers).
// The debugger options (--break, --until, --watch, --step-over,
// --max-steps) are read and run in run_debug.cpp.
//
// Ctrl+C (SIGINT) stops the run after the instruction at hand: the machine
// is printed as usual, with the steps run so far, and the exit status is 130.
//
// tolvar-cli run PROGRAM.com --cpm [--steps N] [--regs] [ARGS...] runs a
// CP/M program with its console on standard input and output (exit 0 at its
// end, 3 when --steps ran out, 4 for an unsupported call or ended input).
// With the debugger options, the profile options or --json as well, the same console is served
// by the debugger's run, and the output ends as a debugger run's does: the
// registers and the final line (or the JSON object) on lines of their own
// after the program's output, stop=warmboot or stop=cpm at the program's
// end. --trace does not combine with --cpm: both would write to standard
// output.
//
// --chip runs in Z80 chip mode (MachineState::Chip): the final line ends
// " chip=1" and the JSON object has "chip": 1 after "tstates"; without it
// both are as they were.
//
// --profile, --profile-calls and --coverage (cli/run_profile.h) run it
// through the debugger with a profiler and write their files after the
// output, which stays as it is without them.
//
// A run stopped by a watchpoint names the hit before the final line:
//   watch=1234 written 00->41
// (with --json, a "watch" object after "tstates").

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "cli/cpm_run.h"
#include "cli/image_arg.h"
#include "cli/json_text.h"
#include "cli/run_debug.h"
#include "cli/run_profile.h"
#include "common/hex.h"
#include "common/message_quote.h"
#include "common/number_grammar.h"
#include "core/cpu.h"
#include "core/flags.h"
#include "core/instruction_length.h"
#include "core/multi_step.h"
#include "core/registers.h"
#include "debugger/profiler.h"
#include "disasm/disassembler.h"
#include "workbench/execution.h"

namespace tolvar::cli {

namespace {

// Set by SIGINT (or InterruptRun) while a run is going on.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

void OnInterrupt(int) { gInterrupted.store(true, std::memory_order_relaxed); }

// Catches SIGINT for as long as it lives, then puts back what was there.
class InterruptCatcher {
public:
    InterruptCatcher() {
        gInterrupted.store(false);
        struct sigaction ours {};
        ours.sa_handler = &OnInterrupt;
        sigemptyset(&ours.sa_mask);
        installed_ = ::sigaction(SIGINT, &ours, &previous_) == 0;
    }
    ~InterruptCatcher() {
        if (installed_) ::sigaction(SIGINT, &previous_, nullptr);
    }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

// Instructions run between two looks at the interrupt flag: a few
// milliseconds of emulation, so Ctrl+C answers at once and costs nothing.
constexpr std::uint64_t kInterruptCheckEvery = 1u << 16;

struct RunOptions {
    std::string image;
    std::string steps = "1";
    std::string pc, raw;
    bool trace = false;
    bool json = false;
    bool cpm = false, regs = false, stepsGiven = false;
    bool chip = false;
    std::vector<std::string> args;  // the CP/M command tail
    std::vector<std::string> drives;  // --drive D:DIR
    RunDebugOptions debug;
    RunProfileOptions profile;
};

// The dumps' registers in print order (core/registers.h gives their
// names, digits and values): the main set with IX and IY, the alternates,
// then PC, SP, I, R and the flags, one line each in the text.
constexpr Register kDumpOrder[] = {
    Register::A,     Register::F,     Register::B,      Register::C,     Register::D,     Register::E,
    Register::H,     Register::L,     Register::IX,     Register::IY,    Register::AltA,  Register::AltF,
    Register::AltB,  Register::AltC,  Register::AltD,   Register::AltE,  Register::AltH,  Register::AltL,
    Register::PC,    Register::SP,    Register::I,      Register::R,     Register::FlagS, Register::FlagZ,
    Register::FlagH, Register::FlagPV, Register::FlagN, Register::FlagC,
};
// The text's lines end after these many registers.
constexpr std::size_t kDumpLineEnds[] = {10, 18, 28};

void AppendValue(std::string& out, const RegisterInfo& r, unsigned v) {
    if (r.digits == 4) AppendHex4(out, v);
    else if (r.digits == 2) AppendHex2(out, v);
    else out.push_back(v != 0 ? '1' : '0');
}

std::string RegisterLines(const MachineState& s) {
    std::string out;
    out.reserve(128);
    std::size_t line = 0;
    for (std::size_t i = 0; i < std::size(kDumpOrder); ++i) {
        const RegisterInfo& r = RegisterInfoOf(kDumpOrder[i]);
        out += r.shortName;
        out.push_back('=');
        AppendValue(out, r, r.get(s));
        const bool ends = i + 1 == kDumpLineEnds[line];
        out.push_back(ends ? '\n' : ' ');
        if (ends) ++line;
    }
    return out;
}

// The same registers; the flags in an object of their own under "flags",
// as numbers, since H and C also name registers.
nlohmann::ordered_json RegisterJson(const MachineState& s) {
    nlohmann::ordered_json j;
    nlohmann::ordered_json flags;
    std::string text;
    for (const Register id : kDumpOrder) {
        const RegisterInfo& r = RegisterInfoOf(id);
        const std::string name(r.shortName);
        if (r.kind == RegisterKind::Flag) {
            flags[name] = r.get(s) != 0 ? 1 : 0;
            continue;
        }
        text.clear();
        AppendValue(text, r, r.get(s));
        j[name] = text;
    }
    j["flags"] = std::move(flags);
    return j;
}

int RunCpm(const RunOptions& opt, Io& io);

// --trace: one entry per instruction, "ADDR  BYTES  STATEMENT" and the
// registers after it (or a JSON object in the "trace" array).
class Tracer {
public:
    Tracer(Io& io, const Machine& machine, AnnotationTable& table, bool json, bool chip = false)
        : io_(io), machine_(machine), table_(table), json_(json), chip_(chip) {}

    void Open() {
        if (json_) io_.out << "{\"trace\":[";
    }
    // Before the instruction at PC runs: its address, bytes and statement.
    void Before() {
        at_ = machine_.State.PC;
        statement_.clear();
        const std::size_t shown = DisassembleOne(machine_.Mem, table_, at_, statement_, nullptr, chip_);
        bytes_.clear();
        const unsigned length = InstructionLength(machine_.Mem, at_, chip_);
        // Chip mode: a DD or FD that changes nothing runs with the
        // instruction after it, which the statement shows.
        if (shown < length)
            DisassembleOne(machine_.Mem, table_, static_cast<std::uint16_t>(at_ + shown), statement_, nullptr, chip_);
        for (unsigned k = 0; k < length; ++k) {
            if (k) bytes_.push_back(' ');
            AppendHex2(bytes_, machine_.Mem[static_cast<std::uint16_t>(at_ + k)]);
        }
    }
    // After it ran: the entry with the registers; false once a write failed.
    bool After() {
        if (json_) {
            nlohmann::ordered_json entry;
            entry["address"] = Hex4(at_);
            entry["bytes"] = bytes_;
            entry["statement"] = statement_;
            entry["registers"] = RegisterJson(machine_.State);
            io_.out << (first_ ? "" : ",") << JsonText(std::move(entry));
        } else {
            io_.out << fmt::format("{:04X}  {:<11}  {}\n", at_, bytes_, statement_) << RegisterLines(machine_.State);
        }
        first_ = false;
        return static_cast<bool>(io_.out);
    }

private:
    Io& io_;
    const Machine& machine_;
    AnnotationTable& table_;  // the trace names what it refers to
    bool json_;
    bool chip_;  // chip mode's statements and lengths
    bool first_ = true;
    std::uint16_t at_ = 0;
    std::string statement_, bytes_;
};

int RunRun(const RunOptions& opt, Io& io) {
    // --cpm with the debugger's options or --json runs here, with the
    // debugger serving the BDOS; a plain --cpm run in cpm_run.cpp.
    const bool profiling = RunProfileRequested(opt.profile);
    const bool cpm = opt.cpm && (RunDebugRequested(opt.debug) || opt.json || profiling) && !opt.trace;
    if (const std::string split = SplitConditionProblem(opt.debug, opt.args); !split.empty()) {
        io.err << "tolvar-cli run: " << split << '\n';
        return kExitUsage;
    }
    if ((opt.cpm || opt.regs || !opt.args.empty() || !opt.drives.empty()) && !cpm) return RunCpm(opt, io);
    const auto addresses = ReadAddressOptions({{opt.pc, "--pc"}, {opt.raw, "--raw"}});
    if (!addresses.Ok) {
        io.err << "tolvar-cli run: " << addresses.Error << '\n';
        return kExitUsage;
    }
    const auto [pc, raw] = addresses.Value;
    const std::optional<std::uint64_t> steps = ParseCountText(opt.steps);
    if (!steps) {
        io.err << fmt::format(
            "tolvar-cli run: --steps \"{}\" is not a whole number of instructions (0 to 18446744073709551615)\n",
            QuoteForMessage(opt.steps));
        return kExitUsage;
    }
    if (profiling) {
        if (const Result ok = CheckRunProfileOutputs(opt.profile, opt.image); !ok.Ok) {
            io.err << "tolvar-cli run: " << ok.Error << '\n';
            return kExitUsage;
        }
    }

    auto machine = std::make_unique<Machine>();
    AnnotationTable table;
    const LoadImageResult loaded = LoadImageArg(opt.image, raw, *machine, table);
    if (!loaded.Ok) {
        io.err << "tolvar-cli run: " << loaded.Error << '\n';
        return kExitUsage;
    }
    if (!loaded.Warning.empty()) io.err << "tolvar-cli run: warning: " << loaded.Warning << '\n';
    if (cpm) {
        if (const Result fits = CheckCpmImage(opt.image, loaded); !fits.Ok) {
            io.err << "tolvar-cli run: " << fits.Error << '\n';
            return kExitUsage;
        }
    }
    if (const Result named = LoadSymbolFiles(opt.debug.symbols, table, io.err, "tolvar-cli run: "); !named.Ok) {
        io.err << "tolvar-cli run: " << named.Error << '\n';
        return kExitUsage;
    }
    MultiStepResult result;
    InterruptCatcher catcher;
    const auto interrupted = [] { return gInterrupted.load(std::memory_order_relaxed); };
    std::optional<StreamConsole> console;
    std::optional<CpmEnvironment> environment;
    CpmFiles files;
    if (cpm) {
        if (const Result mapped = MapCpmDrives(opt.drives, files); !mapped.Ok) {
            io.err << "tolvar-cli run: " << mapped.Error << '\n';
            return kExitUsage;
        }
        console.emplace(io.out, 0, interrupted);
        console->SetErrors(io.err);
        environment.emplace(*console);
        environment->SetFiles(&files);
        environment->SetUp(*machine, opt.args);
    }
    MachineState& s = machine->State;
    s.PC = pc.value_or(loaded.Entry);
    s.StopRequested = false;
    s.Chip = opt.chip;
    const std::uint64_t startTStates = s.TStates;

    std::string_view stop;
    RunDebugResult debugRun;
    Tracer tracer(io, *machine, table, opt.json, opt.chip);
    std::unique_ptr<Profiler> profiler;
    if (RunDebugRequested(opt.debug) || cpm || profiling) {
        Debugger dbg;
        if (profiling) {
            profiler = std::make_unique<Profiler>();
            profiler->Attach(machine.get());
            dbg.SetObserver({.profiler = profiler.get()});
        }
        if (environment) dbg.SetCpm(&*environment);
        RunDebugOptions debugOptions = opt.debug;
        debugOptions.cpm = cpm;
        const ValueResult<RunDebugPlan> prepared = PrepareRunDebug(debugOptions, *steps, table, dbg);
        if (!prepared.Ok) {
            io.err << "tolvar-cli run: " << prepared.Error << '\n';
            return kExitUsage;
        }
        const RunDebugPlan& plan = prepared.Value;
        std::function<void(bool)> trace;
        if (opt.trace) {
            tracer.Open();
            trace = [&](bool before) {
                if (before) tracer.Before();
                else tracer.After();
            };
        }
        // A trace to a full device ends the run at the first write that fails.
        debugRun = RunWithDebugger(*machine, dbg, plan, trace, [&] { return interrupted() || !io.out; });
        result.Executed = debugRun.Steps;
        result.Halted = debugRun.Halted;
        stop = debugRun.Stop;
        // Ctrl+C while the program waited for a key.
        if (stop == "cpm" && interrupted()) stop = "interrupt";
    } else if (!opt.trace) {
        Cpu cpu(*machine);
        while (result.Executed < *steps && !s.StopRequested && !interrupted())
            result.Executed += cpu.Run(std::min(*steps - result.Executed, kInterruptCheckEvery));
        result.Halted = result.Executed > 0 && s.StopRequested;
    } else {
        // One entry per instruction, written as it runs: nothing is kept.
        Cpu cpu(*machine);
        tracer.Open();
        while (result.Executed < *steps && !s.StopRequested && !interrupted()) {
            tracer.Before();
            cpu.ExecuteInstruction();
            ++result.Executed;
            // A trace to a full device ends at the first write that fails.
            if (!tracer.After()) break;
        }
        result.Halted = s.StopRequested;
    }
    if (!io.out) {
        io.err << "tolvar-cli run: standard output: write failed\n";
        return kExitUsage;
    }
    if (stop.empty()) stop = result.Halted ? "halt" : interrupted() ? "interrupt" : "steps";
    const std::uint64_t tstates = s.TStates - startTStates;
    const bool watchHit = stop == "watch";
    const WatchHit& hit = debugRun.Last.Watch;
    // What follows the program's output starts a line of its own.
    if (console && !console->AtLineStart()) io.out << '\n';

    if (opt.json) {
        nlohmann::ordered_json j = RegisterJson(s);
        j["steps"] = result.Executed;
        j["halted"] = result.Halted ? 1 : 0;
        j["stop"] = stop;
        j["tstates"] = tstates;
        if (opt.chip) j["chip"] = 1;
        if (watchHit)
            j["watch"] = {{"address", Hex4(hit.Address)},
                          {"access", hit.Write ? "written" : "read"},
                          {"old", Hex2(hit.OldValue)},
                          {"new", Hex2(hit.NewValue)}};
        std::string text = JsonText(std::move(j));
        if (opt.trace) text.replace(0, 1, "],");  // continue the object opened by the trace
        io.out << text << '\n';
    } else {
        io.out << RegisterLines(s);
        if (watchHit)
            io.out << fmt::format("watch={:04X} {} {:02X}->{:02X}\n", hit.Address, hit.Write ? "written" : "read",
                                  hit.OldValue, hit.NewValue);
        io.out << fmt::format("steps={} halted={:d} stop={} tstates={}{}\n", result.Executed, result.Halted, stop,
                              tstates, opt.chip ? " chip=1" : "");
    }
    io.out.flush();
    if (!io.out) {
        io.err << "tolvar-cli run: standard output: write failed\n";
        return kExitUsage;
    }
    // The profile of what ran, after the run's own output, which stays.
    if (profiler) {
        if (const Result saved = WriteRunProfile(opt.profile, *profiler, *machine, table); !saved.Ok) {
            io.err << "tolvar-cli run: " << saved.Error << '\n';
            return kExitUsage;
        }
    }
    if (interrupted()) {
        io.err << fmt::format("tolvar-cli run: interrupted after {} steps\n", result.Executed);
        return kExitInterrupted;
    }
    if (stop == "cpm") {
        io.err << "tolvar-cli run: "
               << (debugRun.Last.Cpm == CpmStop::NeedInput
                       ? "the program asks for console input and " + console->InputEndText()
                       : debugRun.Last.CpmMessage)
               << '\n';
    }
    return RunDebugRequested(opt.debug) || cpm ? RunDebugExit(debugRun) : kExitOk;
}

// --cpm: the program runs with page zero and a BDOS console on standard
// input and output, until it ends (cli/cpm_run.cpp).
int RunCpm(const RunOptions& opt, Io& io) {
    if (!opt.cpm) {
        io.err << "tolvar-cli run: " << (opt.drives.empty() ? "--regs and program arguments go" : "--drive goes")
               << " with --cpm\n";
        return kExitUsage;
    }
    if (opt.trace) {
        // The trace and the program's console would share standard output.
        io.err << "tolvar-cli run: --trace does not combine with --cpm (the trace and the program's console would "
                  "both go to standard output)\n";
        return kExitUsage;
    }
    CpmRunRequest request;
    const auto addresses = ReadAddressOptions({{opt.pc, "--pc"}, {opt.raw, "--raw"}});
    if (!addresses.Ok) {
        io.err << "tolvar-cli run: " << addresses.Error << '\n';
        return kExitUsage;
    }
    request.pc = addresses.Value[0];
    request.raw = addresses.Value[1];
    if (opt.stepsGiven) {
        request.steps = ParseCountText(opt.steps);
        if (!request.steps) {
            io.err << fmt::format(
                "tolvar-cli run: --steps \"{}\" is not a whole number of instructions (0 to 18446744073709551615)\n",
                QuoteForMessage(opt.steps));
            return kExitUsage;
        }
    }
    request.image = opt.image;
    request.args = opt.args;
    request.drives = opt.drives;
    request.symbols = opt.debug.symbols;
    request.regs = opt.regs;
    request.chip = opt.chip;
    request.registerLines = RegisterLines;
    InterruptCatcher catcher;
    request.interrupted = [] { return gInterrupted.load(std::memory_order_relaxed); };
    return RunCpmProgram(request, io);
}

void SetupRun(CLI::App& app, std::function<int(Io&)>& run) {
    auto opt = std::make_shared<RunOptions>();
    CLI::App* cmd = app.add_subcommand("run", "Run an image on the Z80 and print the registers");
    cmd->add_option("IMAGE", opt->image, "Image file to run (.bin, .com, .hex, or raw with --raw)")->required();
    cmd->add_option("--steps", opt->steps, "Instructions to run, stopping after a HALT (default 1)")
        ->option_text("N");
    cmd->add_option("--pc", opt->pc, "Start address, hex (default: the image's entry)")->option_text("ADDR");
    cmd->add_flag("--trace", opt->trace, "Show every instruction and the registers after it");
    cmd->add_flag("--json", opt->json, "Print the result as one JSON object");
    cmd->add_option("--raw", opt->raw, "Load the file as raw bytes at this hex address")->option_text("ADDR");
    cmd->add_flag("--cpm", opt->cpm,
                  "Run a CP/M program: page zero, BDOS console on standard input and output, until it ends");
    cmd->add_flag("--regs", opt->regs, "With --cpm: print the registers at the end");
    cmd->add_option("--drive", opt->drives,
                    "With --cpm: map a CP/M drive onto a folder, D:DIR (repeatable; A: is the current folder)")
        ->option_text("D:DIR");
    cmd->add_flag("--chip", opt->chip,
                  "Run as the Z80 chip does: signed displacements, undocumented instructions, flag bits 5 and 3");
    cmd->add_option("ARGS", opt->args, "With --cpm: the program's command tail (put -- before words that start with -)");
    AddRunDebugOptions(*cmd, opt->debug);
    AddRunProfileOptions(*cmd, opt->profile);
    cmd->callback([opt, cmd, &run]() {
        opt->stepsGiven = cmd->count("--steps") > 0;
        opt->debug.stepsGiven = opt->stepsGiven;
        run = [opt](Io& io) { return RunRun(*opt, io); };
    });
}

}  // namespace

void InterruptRun() { gInterrupted.store(true, std::memory_order_relaxed); }

TOLVAR_CLI_COMMAND(1, "run", SetupRun);

}  // namespace tolvar::cli
