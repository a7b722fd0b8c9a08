/*
 * Debugs one Z80 program over the Debug Adapter Protocol. HandleText parses a message, Handle
 * checks that it is a request and turns exceptions into failed responses, and Dispatch picks the
 * method that answers it. Launch loads or assembles the program; after that Advance runs it in
 * slices and hands its stops to Stopped, which ends the run with an event or begins it again.
 * mode_ names the run in progress, waiting_ says that it is parked for console input, and ended_
 * that the program is over. Requests that start a run are refused unless mode_ is Idle and ended_
 * is false.
 */
#include "cli/dap_session.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "asm/file_assembly.h"
#include "cli/cpm_run.h"
#include "cli/dap_protocol.h"
#include "cli/image_arg.h"
#include "common/file_io.h"
#include "common/hex.h"
#include "common/message_quote.h"
#include "common/number_grammar.h"
#include "core/isa.h"
#include "core/registers.h"
#include "disasm/disassembler.h"

namespace tolvar::cli::dap {

namespace fs = std::filesystem;

namespace {

// A request's argument of the wrong type, or one that is missing.
struct BadArgument : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Missing and null arguments both read as an empty object, so callers can look up optional members
// without a test of their own. The static object keeps the returned reference valid.
const Json& Arguments(const Json& request) {
    static const Json kEmpty = Json::object();
    const auto it = request.find("arguments");
    if (it == request.end() || it->is_null()) return kEmpty;
    if (!it->is_object()) throw BadArgument("the arguments are not an object");
    return *it;
}

// A null counts as left out, as it does in the other readers below. A present value of another
// type throws, and Handle makes a failed response of it.
std::optional<std::string> OptString(const Json& args, const char* name) {
    const auto it = args.find(name);
    if (it == args.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw BadArgument(fmt::format("'{}' must be a string", name));
    return it->get<std::string>();
}

// Since OptString does the reading, a null is reported as missing too; an empty string is
// accepted.
std::string NeedString(const Json& args, const char* name) {
    std::optional<std::string> s = OptString(args, name);
    if (!s) throw BadArgument(fmt::format("'{}' is missing", name));
    return *s;
}

bool OptBool(const Json& args, const char* name, bool otherwise) {
    const auto it = args.find(name);
    if (it == args.end() || it->is_null()) return otherwise;
    if (!it->is_boolean()) throw BadArgument(fmt::format("'{}' must be true or false", name));
    return it->get<bool>();
}

std::int64_t OptInt(const Json& args, const char* name, std::int64_t otherwise) {
    const auto it = args.find(name);
    if (it == args.end() || it->is_null()) return otherwise;
    // The JSON library keeps 3.0 as a floating-point number, so it is refused although its value
    // is whole.
    if (!it->is_number_integer()) throw BadArgument(fmt::format("'{}' must be a whole number", name));
    return it->get<std::int64_t>();
}

const Json& OptArray(const Json& args, const char* name) {
    static const Json kEmpty = Json::array();
    const auto it = args.find(name);
    if (it == args.end() || it->is_null()) return kEmpty;
    if (!it->is_array()) throw BadArgument(fmt::format("'{}' must be an array", name));
    return *it;
}

// A list of words given as an array of strings or as one string of words.
std::vector<std::string> Words(const Json& args, const char* name) {
    // One string is split at spaces alone, without quoting, so two spaces in a row add no empty
    // word. An argument that contains a space needs the array form, where each string is taken as
    // it is.
    std::vector<std::string> words;
    const auto it = args.find(name);
    if (it == args.end() || it->is_null()) return words;
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        std::size_t at = 0;
        while (at < text.size()) {
            while (at < text.size() && text[at] == ' ') ++at;
            const std::size_t end = std::min(text.find(' ', at), text.size());
            if (end > at) words.push_back(text.substr(at, end - at));
            at = end;
        }
        return words;
    }
    if (!it->is_array()) throw BadArgument(fmt::format("'{}' must be an array of strings", name));
    for (const Json& w : *it) {
        if (!w.is_string()) throw BadArgument(fmt::format("'{}' must be an array of strings", name));
        words.push_back(w.get<std::string>());
    }
    return words;
}

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string AddressRef(std::uint16_t address) { return fmt::format("0x{:04X}", address); }

// A path as the line table and the breakpoints compare it.
std::string CanonicalPath(const std::string& path) {
    // weakly_canonical accepts a path whose last parts do not exist. If the lookup fails, the text
    // is used as given, and two spellings of such a path then compare as different.
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? path : p.string();
}

// Registers by name, as `evaluate` and `setVariable` read them.
const RegisterInfo* RegisterNamed(std::string_view name) {
    // Only the name asked for is folded to upper case, so a table name with a lower-case letter
    // would not be found.
    const std::string upper = Upper(name);
    for (const RegisterInfo& info : kRegisterTable)
        if (upper == info.name || upper == info.shortName) return &info;
    return nullptr;
}

std::string RegisterText(const RegisterInfo& info, const MachineState& s) {
    // The table's digit count sets the width: four or two hex digits, or else a single 0 or 1.
    const unsigned v = info.get(s);
    return info.digits == 4 ? Hex4(v) : info.digits == 2 ? Hex2(v) : std::string(1, v ? '1' : '0');
}

// "N", ">= N", "== N", "> N", "% N": whether the hit count meets it.
// Empty text always holds; text that is no such form never does.
bool HitConditionHolds(std::string_view text, std::uint64_t hits) {
    std::string t = Trim(text);
    if (t.empty()) return true;
    std::string op;
    while (!t.empty() && (t[0] == '>' || t[0] == '<' || t[0] == '=' || t[0] == '%' || t[0] == '!')) op += t[0], t.erase(0, 1);
    const std::optional<std::uint64_t> n = ParseCountText(Trim(t));
    if (!n) return false;
    // A bare number means from that hit on: "3" holds at the third hit and at later ones. "% 4"
    // holds at 4, 8 and 12, and the zero test there comes before the division. An operator that is
    // not listed, such as "!=", never holds.
    if (op.empty() || op == ">=") return hits >= *n;
    if (op == "==" || op == "=") return hits == *n;
    if (op == ">") return hits > *n;
    if (op == "<") return hits < *n;
    if (op == "<=") return hits <= *n;
    if (op == "%") return *n != 0 && hits % *n == 0;
    return false;
}

// Scopes sends these numbers as variablesReference values, and Variables and SetVariable get them
// back. They start at 1 because 0 means "no children" in the protocol.
enum VariablesRef : int { kRegisters = 1, kPairs = 2, kAlternates = 3, kFlags = 4 };

// Sorts the one register table into the four groups. A reference outside them matches nothing, so
// Variables answers with an empty list and SetVariable refuses the name.
bool InScope(int ref, const RegisterInfo& info) {
    switch (ref) {
        case kRegisters: return !info.alternate && (info.kind == RegisterKind::Byte || info.kind == RegisterKind::Word);
        case kPairs: return info.kind == RegisterKind::Pair;
        case kAlternates: return info.alternate && info.kind == RegisterKind::Byte;
        case kFlags: return info.kind == RegisterKind::Flag;
        default: return false;
    }
}

}  // namespace

// The CP/M console of the session: output collected for `output` events,
// input from the lines typed in the debug console.
class Session::Console final : public CpmConsole {
public:
    // Bytes gather here until FlushConsole sends them, so a run of single-character writes becomes
    // one event.
    void Write(std::uint8_t byte) override { out.push_back(static_cast<char>(byte)); }
    // Read does not block, because waiting here would keep the session from handling the very
    // message that brings the input. A program in need of a key shows up in Stopped as
    // CpmStop::NeedInput instead.
    std::optional<std::uint8_t> Read() override { return Poll(); }
    std::optional<std::uint8_t> Poll() override {
        if (in.empty()) return std::nullopt;
        const std::uint8_t c = in.front();
        in.pop_front();
        return c;
    }
    bool Ready() override { return !in.empty(); }

    std::string out;
    std::deque<std::uint8_t> in;
};

Session::Session(Sender send) : send_(std::move(send)) {}
Session::~Session() = default;

// The counter seq_ is shared with Fail and Event, so outgoing messages are numbered in one rising
// series. Handle lets through only requests with a whole seq and a string command; value() relies
// on that, since it throws on a member of another type.
void Session::Respond(const Json& request, Json body) {
    Json m;
    m["seq"] = seq_++;
    m["type"] = "response";
    m["request_seq"] = request.value("seq", 0);
    m["success"] = true;
    m["command"] = request.value("command", "");
    m["body"] = std::move(body);
    send_(m);
}

// The text goes out twice: as the plain message and in the structured error, where showUser asks
// the client to display it.
void Session::Fail(const Json& request, const std::string& message) {
    Json m;
    m["seq"] = seq_++;
    m["type"] = "response";
    m["request_seq"] = request.value("seq", 0);
    m["success"] = false;
    m["command"] = request.value("command", "");
    m["message"] = message;
    m["body"] = {{"error", {{"id", 1}, {"format", message}, {"showUser", true}}}};
    send_(m);
}

void Session::Event(std::string_view name, Json body) {
    Json m;
    m["seq"] = seq_++;
    m["type"] = "event";
    m["event"] = name;
    // An event without details, such as "terminated", goes out with no body member at all.
    if (!body.empty()) m["body"] = std::move(body);
    send_(m);
}

void Session::Output(std::string_view category, std::string text) {
    Event("output", {{"category", category}, {"output", std::move(text)}});
}

// CP/M text ends its lines with CR and LF; the CR is dropped, so "OK\r\n" goes out as "OK\n".
// Output made up of CRs alone sends no event.
void Session::FlushConsole() {
    if (!console_ || console_->out.empty()) return;
    std::string text;
    text.reserve(console_->out.size());
    for (const char c : console_->out)
        if (c != '\r') text.push_back(c);
    console_->out.clear();
    if (!text.empty()) Output("stdout", std::move(text));
}

void Session::HandleText(std::string_view body) {
    // The last argument turns exceptions off, so bad text comes back as a discarded value. It has
    // no request number to answer to, which leaves an output event as the only way to report it.
    Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        Output("stderr", "tolvar-cli dap: a message that is not JSON was skipped\n");
        return;
    }
    Handle(message);
}

void Session::Handle(const Json& message) {
    if (!message.is_object()) {
        Output("stderr", "tolvar-cli dap: a message that is not a JSON object was skipped\n");
        return;
    }
    const auto type = message.find("type");
    const auto command = message.find("command");
    const auto seq = message.find("seq");
    // These members are checked before the try block because even a failed response has to name
    // the command and the request's number.
    if (type == message.end() || *type != "request" || command == message.end() || !command->is_string() ||
        seq == message.end() || !seq->is_number_integer()) {
        Output("stderr", "tolvar-cli dap: a message that is not a request was skipped\n");
        return;
    }
    try {
        Dispatch(message);
    } catch (const BadArgument& e) {
        Fail(message, fmt::format("{}: {}", command->get<std::string>(), e.what()));
    } catch (const std::exception& e) {
        Fail(message, fmt::format("{}: {}", command->get<std::string>(), e.what()));
    }
}

// Throws instead of answering, so the calling method ends at once and Handle sends the failure. It
// has to run before machine_ is used, which Launch sets.
void Session::RequireProgram() const {
    if (!launched_) throw std::runtime_error("no program is loaded");
}

void Session::Dispatch(const Json& request) {
    const std::string command = request["command"].get<std::string>();
    if (command == "initialize") return Initialize(request);
    if (command == "launch") return Launch(request);
    if (command == "configurationDone") return ConfigurationDone(request);
    // Disconnecting marks the whole session as finished, while "terminate" further down ends the
    // program alone and leaves the session able to answer.
    if (command == "disconnect") {
        Respond(request);
        finished_ = true;
        mode_ = Mode::Idle;
        return;
    }
    if (command == "terminate") {
        Respond(request);
        mode_ = Mode::Idle;
        // The test keeps "exited" and "terminated" from being sent a second time for a program
        // that is already over.
        if (!ended_) ProgramEnded("the program was terminated");
        return;
    }
    if (command == "setBreakpoints") return SetBreakpoints(request);
    if (command == "setInstructionBreakpoints") return SetInstructionBreakpoints(request);
    if (command == "dataBreakpointInfo") return DataBreakpointInfo(request);
    if (command == "setDataBreakpoints") return SetDataBreakpoints(request);
    if (command == "setExceptionBreakpoints") return Respond(request, {{"breakpoints", Json::array()}});
    // There is one thread, and its id is the one SendStopped names in its events.
    if (command == "threads") return Respond(request, {{"threads", Json::array({{{"id", 1}, {"name", "Z80"}}})}});
    if (command == "stackTrace") return StackTrace(request);
    if (command == "scopes") return Scopes(request);
    if (command == "variables") return Variables(request);
    if (command == "setVariable") return SetVariable(request);
    if (command == "evaluate") return Evaluate(request);
    if (command == "readMemory") return ReadMemory(request);
    if (command == "writeMemory") return WriteMemory(request);
    if (command == "disassemble") return Disassemble(request);
    if (command == "continue") return StartRun(request, Mode::Continue);
    if (command == "next") return StartRun(request, Mode::Next);
    if (command == "stepIn") return StartRun(request, Mode::StepIn);
    if (command == "stepOut") return StartRun(request, Mode::StepOut);
    if (command == "stepBack") return StepBack(request);
    if (command == "reverseContinue") return ReverseContinue(request);
    if (command == "pause") {
        RequireProgram();
        Respond(request);
        // A run in progress is only asked to stop, and Stopped sends the event once the debugger
        // reports it. A run parked for input is not executing and would report nothing, so its
        // wait is dropped and the event sent right here.
        if (mode_ != Mode::Idle) {
            dbg_.RequestStop();
            if (waiting_) {
                waiting_ = false;
                mode_ = Mode::Idle;
                dbg_.DropWaiting();
                SendStopped("pause");
            }
        } else if (!ended_) {
            // The program already stands still, but the event is sent all the same, so a client
            // that waits for a stop after its pause gets one.
            SendStopped("pause");
        }
        return;
    }
    Fail(request, fmt::format("unknown request '{}'", QuoteForMessage(command)));
}

void Session::Initialize(const Json& request) {
    // The "initialized" event, which invites the client to send its breakpoints, does not follow
    // here: it waits until Launch has a line table to place them on.
    Respond(request, {
                         {"supportsConfigurationDoneRequest", true},
                         {"supportsConditionalBreakpoints", true},
                         {"supportsHitConditionalBreakpoints", true},
                         {"supportsEvaluateForHovers", true},
                         {"supportsSetVariable", true},
                         {"supportsReadMemoryRequest", true},
                         {"supportsWriteMemoryRequest", true},
                         {"supportsDisassembleRequest", true},
                         {"supportsInstructionBreakpoints", true},
                         {"supportsDataBreakpoints", true},
                         {"supportsSteppingGranularity", true},
                         {"supportsTerminateRequest", true},
                         {"supportsStepBack", true},
                     });
}

void Session::Launch(const Json& request) {
    // launched_ is set only after everything has loaded, so a launch that failed can be tried
    // again in the same session.
    if (launched_) return Fail(request, "launch: a program is already loaded; one session runs one program");
    const Json& args = Arguments(request);
    const std::string program = NeedString(args, "program");
    // The kind of file gives only the default; an explicit "cpm" value overrides it either way.
    const bool cpm = OptBool(args, "cpm", ImageKindOf(program) == ImageKind::Cpm);
    stopOnEntry_ = OptBool(args, "stopOnEntry", false);
    const bool history = OptBool(args, "history", false);
    std::uint64_t historyLength = History::kDefaultLength;
    if (const auto length = args.find("historyLength"); length != args.end() && !length->is_null()) {
        // is_number_unsigned turns away negative numbers as well as fractions, so the conversion
        // below cannot wrap to a huge length.
        if (!length->is_number_unsigned() || length->get<std::uint64_t>() == 0)
            throw BadArgument("'historyLength' must be a whole number of instructions, 1 or more");
        historyLength = length->get<std::uint64_t>();
    }
    const std::vector<std::string> tail = Words(args, "args");
    const std::vector<std::string> symbolFiles = Words(args, "symbols");
    const auto budget = args.find("maxSteps");
    if (budget != args.end() && !budget->is_null()) {
        if (budget->is_number_unsigned()) budget_ = budget->get<std::uint64_t>();
        else if (budget->is_string() && ParseCountText(budget->get<std::string>()))
            budget_ = *ParseCountText(budget->get<std::string>());
        else throw BadArgument("'maxSteps' must be a whole number of instructions");
    }

    // Machine and symbols are built in local variables and moved into the session after the last
    // check that returns early, so a failed launch leaves those two members as they were.
    auto machine = std::make_unique<Machine>();
    AnnotationTable symbols;
    std::ostringstream warnings;
    if (const Result read = LoadSymbolFiles(symbolFiles, symbols, warnings, "tolvar-cli dap: "); !read.Ok)
        return Fail(request, "launch: " + read.Error);
    if (!warnings.str().empty()) Output("stderr", warnings.str());

    std::uint16_t pc = 0;
    const ImageKind kind = ImageKindOf(program);
    if (kind == ImageKind::Unknown) {
        // An assembly source, assembled in memory.
        const TextResult text = ReadWholeFile(program, kMaxCliSourceBytes);
        if (!text.Ok) return Fail(request, "launch: " + text.Error);
        Assembler assembler;
        // CP/M enters a program at 0100, above page zero, so its source is assembled from there;
        // other sources begin at 0000.
        const std::int32_t origin = cpm ? 0x0100 : 0x0000;
        const AssembledProgram assembled = AssembleSource(assembler, text.Text, origin);
        if (assembled.TooLarge)
            return Fail(request, fmt::format("launch: {}: line {} takes the code past {} MiB", program,
                                             assembled.TooLargeLine, kMaxProgramBytes / (1024 * 1024)));
        if (!assembled.Messages.empty()) {
            std::string listing;
            for (const AssemblyMessage& m : assembled.Messages)
                listing += fmt::format("{}:{}: {}\n", program, m.LineNumber, QuoteAssemblyMessage(m.Text));
            Output("stderr", listing);
            return Fail(request, fmt::format("launch: {} does not assemble: {} message{} (see the debug console)",
                                             program, assembled.Messages.size(),
                                             assembled.Messages.size() == 1 ? "" : "s"));
        }
        ApplyProgram(assembled, assembler, machine->Mem, symbols);
        lines_ = MakeLineTable(assembled, CanonicalPath(program));
        // A start address from the source wins. Without one, a CP/M program starts at its origin
        // and another program at its first line span: if that lies at 8000, PC becomes 8000 and
        // not 0000. The Empty test also guards front().
        pc = assembled.StartAddress.value_or(cpm || lines_.Empty() ? static_cast<std::uint16_t>(origin)
                                                                   : lines_.Spans.front().Address);
    } else {
        const LoadImageResult loaded = LoadImageArg(program, std::nullopt, *machine, symbols);
        if (!loaded.Ok) return Fail(request, "launch: " + loaded.Error);
        if (!loaded.Warning.empty()) Output("stderr", "tolvar-cli dap: warning: " + loaded.Warning + "\n");
        if (cpm) {
            if (const Result fits = CheckCpmImage(program, loaded); !fits.Ok) return Fail(request, "launch: " + fits.Error);
        }
        // A CP/M program is entered at the start of the TPA, whatever entry address its file
        // gives.
        pc = cpm ? kCpmTpa : loaded.Entry;
    }
    machine_ = std::move(machine);
    symbols_ = std::move(symbols);
    index_.Build(lines_);
    if (cpm) {
        // The console has to exist before the environment that takes a reference to it. SetUp
        // works on machine_, so it comes after the move above, and PC is assigned after SetUp so
        // that the start address holds.
        console_ = std::make_unique<Console>();
        cpm_ = std::make_unique<CpmEnvironment>(*console_);
        cpm_->SetUp(*machine_, tail);
        dbg_.SetCpm(cpm_.get());
    }
    machine_->State.PC = pc;
    dbg_.budget = budget_;
    calls_.Clear();
    // Without history the observer gets a null pointer, and CanGoBack refuses the backward
    // requests. The call record is attached in either case, since StackTrace is built on it.
    if (history) history_ = std::make_unique<History>(historyLength);
    dbg_.SetObserver({.history = history_.get(), .calls = &calls_});
    // ApplyBreakpoints does nothing until this flag is set. It then installs the instruction
    // breakpoints that were verified before the launch.
    launched_ = true;
    ApplyBreakpoints();
    Respond(request);
    Event("initialized");
    // When the client finished its configuration before the launch, the program is started here.
    // The null request tells ConfigurationDone that there is nothing to answer.
    if (configured_) ConfigurationDone(Json());
}

void Session::ConfigurationDone(const Json& request) {
    if (!request.is_null()) Respond(request);
    // Configuration may be done before or after the launch. If it comes first, it only sets
    // configured_, and Launch then calls again with null, which counts as the first time and
    // starts the program. A repeated request is answered and otherwise ignored.
    const bool first = !configured_ || request.is_null();
    configured_ = true;
    if (!launched_ || !first || ended_ || mode_ != Mode::Idle) return;
    if (stopOnEntry_) {
        SendStopped("entry");
    } else {
        // The mode is set before Stopped can be called below, because Stopped reads it to choose
        // how the run goes on.
        mode_ = Mode::Continue;
        dbg_.budget = budget_;
        dbg_.Begin(*machine_, RunKind::Run);
        // A run never stops before its first instruction: a breakpoint at
        // the entry is checked here.
        if (dbg_.HasBreakpoint(machine_->State.PC)) {
            // A result made up here sends the entry down the same path as a later breakpoint:
            // Stopped counts the hit and, if no condition holds, begins the run again.
            RunResult atEntry;
            atEntry.Reason = StopReason::Breakpoint;
            Stopped(atEntry);
        }
    }
}

// --- Breakpoints -------------------------------------------------------------

void Session::ApplyBreakpoints() {
    // Several entries of breakpoints_ may share an address, while the debugger is given one
    // condition for each address, so they are merged first. The merged condition is just a first
    // filter: Stopped evaluates the entries again to learn which of them were hit.
    if (!launched_) return;
    dbg_.ClearBreakpoints();
    // Conditions joined by OR keep their meaning: OR binds loosest.
    std::map<std::uint16_t, std::optional<std::string>> joined;  // nothing: always
    for (const SessionBreakpoint& b : breakpoints_) {
        if (!b.verified) continue;
        auto [it, fresh] = joined.try_emplace(b.address, b.condition);
        // With "x", "y" and an empty condition at one address, the first two become "x OR y" and
        // the third clears the value. Later ones leave it cleared, since a breakpoint without a
        // condition covers them all.
        if (!fresh && it->second) {
            if (b.condition.empty()) it->second.reset();
            else *it->second += " OR " + b.condition;
        }
        if (fresh && b.condition.empty()) it->second.reset();
    }
    for (const auto& [address, condition] : joined) {
        const Result set = dbg_.SetBreakpoint(address, condition.value_or(std::string()), symbols_);
        // If the merged text is refused, the address is set without a condition. This costs extra
        // stops inside the debugger, but Stopped still applies each breakpoint's own condition
        // before the client hears of one.
        if (!set.Ok) static_cast<void>(dbg_.SetBreakpoint(address, "", symbols_));
    }
}

void Session::SetBreakpoints(const Json& request) {
    const Json& args = Arguments(request);
    const auto sourceIt = args.find("source");
    if (sourceIt == args.end() || !sourceIt->is_object()) throw BadArgument("'source' is missing");
    const std::optional<std::string> path = OptString(*sourceIt, "path");
    // Before a launch the index is -1, so each breakpoint is answered as unverified, with the
    // reason.
    const int file = path && launched_ ? lines_.FileIndex(CanonicalPath(*path)) : -1;
    // The lines are checked in a pass of their own before the old breakpoints are erased, so a
    // request with a bad line changes nothing.
    const Json& wanted = OptArray(args, "breakpoints");
    for (const Json& w : wanted)
        if (!w.is_object() || !w.contains("line") || !w["line"].is_number_integer())
            throw BadArgument("each breakpoint needs a whole 'line'");

    // The source's breakpoints are replaced; others stay.
    const std::string key = path ? CanonicalPath(*path) : NeedString(*sourceIt, "name");
    std::erase_if(breakpoints_, [&](const SessionBreakpoint& b) { return !b.instruction && b.source == key; });
    Json out = Json::array();
    // Each wanted breakpoint gets an answer in the order of the request, verified or not, because
    // clients match the answers by position.
    for (const Json& w : wanted) {
        SessionBreakpoint b;
        b.id = nextId_++;
        b.source = key;
        const std::int64_t line = w["line"].get<std::int64_t>();
        b.condition = OptString(w, "condition").value_or("");
        b.hitCondition = OptString(w, "hitCondition").value_or("");
        const LineSpan* span =
            file >= 0 && line > 0 ? lines_.FirstAtOrAfter(static_cast<std::uint32_t>(file), static_cast<std::uint32_t>(line))
                                  : nullptr;
        if (!launched_) b.message = "no program is loaded yet";
        else if (file < 0) b.message = "this file is not the program's source";
        else if (!span) b.message = "no line from here on emits code";
        if (span) {
            b.address = span->Address;
            b.line = span->Line;
            // Even an empty condition is parsed, because Stopped evaluates the compiled form of
            // each verified breakpoint at the address.
            const ValueResult<BreakCondition> parsed = BreakCondition::Parse(b.condition, symbols_);
            if (parsed.Ok) b.compiled = parsed.Value, b.verified = true;
            else b.message = "condition: " + parsed.Error;
        }
        Json r = {{"id", b.id}, {"verified", b.verified}};
        if (b.verified) r["line"] = b.line, r["source"] = SourceOf(static_cast<std::uint32_t>(file));
        else r["message"] = b.message;
        out.push_back(std::move(r));
        breakpoints_.push_back(std::move(b));
    }
    ApplyBreakpoints();
    Respond(request, {{"breakpoints", std::move(out)}});
}

void Session::SetInstructionBreakpoints(const Json& request) {
    const Json& args = Arguments(request);
    const Json& wanted = OptArray(args, "breakpoints");
    // Source breakpoints live in the same list and are kept; only the instruction breakpoints are
    // replaced.
    std::erase_if(breakpoints_, [](const SessionBreakpoint& b) { return b.instruction; });
    Json out = Json::array();
    for (const Json& w : wanted) {
        if (!w.is_object()) throw BadArgument("each breakpoint must be an object");
        SessionBreakpoint b;
        b.id = nextId_++;
        b.instruction = true;
        b.condition = OptString(w, "condition").value_or("");
        b.hitCondition = OptString(w, "hitCondition").value_or("");
        const std::string reference = NeedString(w, "instructionReference");
        const std::int64_t offset = OptInt(w, "offset", 0);
        // No program is needed for this, so plain addresses can be set before a launch. Symbols
        // cannot be found until Launch has filled the table.
        const std::optional<std::uint16_t> at = Reference(reference);
        if (!at) {
            b.message = fmt::format("\"{}\" is no address", QuoteForMessage(reference));
        } else {
            // The sum is cut to 16 bits and wraps round the address space: FFFF plus 2 is 0001,
            // and 0000 minus 1 is FFFF.
            b.address = static_cast<std::uint16_t>(*at + offset);
            const ValueResult<BreakCondition> parsed = BreakCondition::Parse(b.condition, symbols_);
            if (parsed.Ok) b.compiled = parsed.Value, b.verified = true;
            else b.message = "condition: " + parsed.Error;
        }
        Json r = {{"id", b.id}, {"verified", b.verified}};
        if (b.verified) r["instructionReference"] = AddressRef(b.address);
        else r["message"] = b.message;
        out.push_back(std::move(r));
        breakpoints_.push_back(std::move(b));
    }
    ApplyBreakpoints();
    Respond(request, {{"breakpoints", std::move(out)}});
}

void Session::DataBreakpointInfo(const Json& request) {
    const Json& args = Arguments(request);
    std::string name = Trim(NeedString(args, "name"));
    // Brackets are optional, so "(4000)" and "4000" both lead to the dataId "4000".
    if (name.size() >= 2 && name.front() == '(' && name.back() == ')') name = Trim(name.substr(1, name.size() - 2));
    const ValueResult<std::uint16_t> at = ParseAddressOrSymbol(name, symbols_);
    // A name that is no address is still a successful answer: the null dataId tells the client
    // that no data breakpoint can be set on it.
    if (!at.Ok) return Respond(request, {{"dataId", nullptr}, {"description", "not a memory address: " + at.Error}});
    Respond(request, {{"dataId", Hex4(at.Value)},
                      {"description", fmt::format("the byte at {:04X}", at.Value)},
                      {"accessTypes", Json::array({"read", "write", "readWrite"})},
                      {"canPersist", false}});
}

void Session::SetDataBreakpoints(const Json& request) {
    const Json& args = Arguments(request);
    const Json& wanted = OptArray(args, "breakpoints");
    // New watchpoints are gathered here and swapped in after the loop, so a request that throws
    // part way leaves the old ones in force.
    std::vector<Watchpoint> watches;
    Json out = Json::array();
    for (const Json& w : wanted) {
        if (!w.is_object()) throw BadArgument("each breakpoint must be an object");
        const std::string id = NeedString(w, "dataId");
        const std::string access = OptString(w, "accessType").value_or("write");
        // The dataId is the four hex digits that DataBreakpointInfo gave out. The access type is
        // added to it to form a watch spec, such as "4000:rw".
        std::string spec = id;
        if (access == "read") spec += ":r";
        else if (access == "readWrite") spec += ":rw";
        else if (access == "write") spec += ":w";
        else throw BadArgument("'accessType' must be read, write or readWrite");
        const ValueResult<Watchpoint> parsed = ParseWatchSpec(spec, symbols_);
        Json r = {{"id", nextId_++}, {"verified", parsed.Ok}};
        if (parsed.Ok) watches.push_back(parsed.Value);
        else r["message"] = parsed.Error;
        out.push_back(std::move(r));
    }
    // Removing from the back keeps the remaining indexes valid.
    for (std::size_t k = dbg_.Watchpoints().size(); k > 0; --k) dbg_.RemoveWatchpoint(k - 1);
    for (const Watchpoint& w : watches) dbg_.AddWatchpoint(w);
    Respond(request, {{"breakpoints", std::move(out)}});
}

// --- State -------------------------------------------------------------------

Json Session::SourceOf(std::uint32_t file) const {
    const std::string& path = lines_.Files.at(file);
    return {{"name", fs::path(path).filename().string()}, {"path", path}};
}

std::string Session::NameNear(std::uint16_t address) const {
    // The nearest name at or below the address, within 4 KiB.
    for (unsigned back = 0; back < 4096 && back <= address; ++back) {
        // With START at 0200, the address 0210 becomes "START+16", the distance being decimal. The
        // loop's second test keeps the search from wrapping below 0000.
        const auto a = static_cast<std::uint16_t>(address - back);
        if (symbols_.HasName(a)) return back == 0 ? symbols_.Name(a) : fmt::format("{}+{}", symbols_.Name(a), back);
    }
    return Hex4(address);
}

void Session::StackTrace(const Json& request) {
    RequireProgram();
    const Json& args = Arguments(request);
    // A negative start is read as the top frame, and a levels value of 0 or less asks for the
    // whole stack.
    const std::int64_t startFrame = std::max<std::int64_t>(0, OptInt(args, "startFrame", 0));
    const std::int64_t levels = OptInt(args, "levels", 0);
    const Machine& m = *machine_;

    // PC, then the call site of every call in progress, the newest first,
    // as the runs followed them: the instruction that ends at the return
    // address (a CALL, an RST, or in chip mode a CALL behind a prefix).
    // Each frame is named by the routine it is in: the target of the call
    // that entered it, the outermost by the nearest name.
    std::vector<std::uint16_t> pcs{m.State.PC};
    const std::vector<CallStack::Frame> live = calls_.Live(m);
    for (const CallStack::Frame& f : live) {
        // The return address lies low byte first at the frame's sp. The mask lets the high byte
        // wrap from FFFF to 0000.
        const auto ret = static_cast<std::uint16_t>(m.Mem[f.sp] | m.Mem[(f.sp + 1) & 0xFFFF] << 8);
        std::uint16_t site = ret;
        // For a return address of 0203 the first try is 0200. The decoded length has to equal the
        // distance, so a call that does not end exactly at the return address is passed over. If
        // none of the three fits, the frame shows the return address itself.
        for (unsigned back : {3u, 1u, 4u}) {
            const auto at = static_cast<std::uint16_t>(ret - back);
            if (IsCallInstruction(m.Mem, at) && isa::Decode(m.Mem, at).In->Length == back) {
                site = at;
                break;
            }
        }
        pcs.push_back(site);
    }
    Json frames = Json::array();
    for (std::size_t k = static_cast<std::size_t>(startFrame); k < pcs.size(); ++k) {
        if (levels > 0 && frames.size() >= static_cast<std::size_t>(levels)) break;
        const std::uint16_t pc = pcs[k];
        // pcs holds one entry more than live. Frame k is inside the routine that live[k] entered,
        // and the last frame has no such call, so it is named by NameNear.
        const std::string name = k < live.size() ? (symbols_.HasName(live[k].routine) ? symbols_.Name(live[k].routine)
                                                                                       : Hex4(live[k].routine))
                                                 : NameNear(pc);
        // The id is the frame's place in the whole stack and not in the page asked for, so it is
        // the same whatever startFrame was.
        Json f = {{"id", k}, {"name", name}, {"instructionPointerReference", AddressRef(pc)}};
        if (const LineSpan* span = index_.AtAddress(pc)) {
            f["source"] = SourceOf(span->File);
            f["line"] = span->Line;
            f["column"] = 1;
        } else {
            // Without a source line the client has only the instruction pointer reference to go
            // by, and the hint asks it to show the frame less prominently.
            f["line"] = 0;
            f["column"] = 0;
            f["presentationHint"] = "subtle";
        }
        frames.push_back(std::move(f));
    }
    Respond(request, {{"stackFrames", std::move(frames)}, {"totalFrames", pcs.size()}});
}

void Session::Scopes(const Json& request) {
    RequireProgram();
    Json scopes = Json::array();
    // The frame in the request is not read: the registers are those of the machine now, so each
    // frame gets the same four scopes.
    const std::pair<int, const char*> list[] = {
        {kRegisters, "Registers"}, {kPairs, "Pairs"}, {kFlags, "Flags"}, {kAlternates, "Alternates"}};
    for (const auto& [ref, name] : list)
        scopes.push_back({{"name", name}, {"variablesReference", ref}, {"expensive", false},
                          {"presentationHint", "registers"}});
    Respond(request, {{"scopes", std::move(scopes)}});
}

void Session::Variables(const Json& request) {
    RequireProgram();
    const int ref = static_cast<int>(OptInt(Arguments(request), "variablesReference", 0));
    Json vars = Json::array();
    for (const RegisterInfo& info : kRegisterTable) {
        if (!InScope(ref, info)) continue;
        // The value is offered as a memory reference too, so a client can open memory at the
        // address a register holds.
        vars.push_back({{"name", info.name},
                        {"value", RegisterText(info, machine_->State)},
                        {"variablesReference", 0},
                        {"memoryReference", AddressRef(static_cast<std::uint16_t>(info.get(machine_->State)))}});
    }
    Respond(request, {{"variables", std::move(vars)}});
}

void Session::SetVariable(const Json& request) {
    RequireProgram();
    const Json& args = Arguments(request);
    const int ref = static_cast<int>(OptInt(args, "variablesReference", 0));
    const std::string name = NeedString(args, "name");
    const std::string value = Trim(NeedString(args, "value"));
    const RegisterInfo* info = RegisterNamed(name);
    // The register has to belong to the scope asked for as well as exist, so a flag cannot be set
    // through the reference of the pairs.
    if (!info || !InScope(ref, *info)) return Fail(request, fmt::format("setVariable: no register \"{}\"", QuoteForMessage(name)));
    const std::optional<std::uint16_t> v = ParseAddressText(value);
    // The limit comes from the register's own entry, so a value too wide for it is refused and not
    // cut to fit.
    if (!v || *v > info->max)
        return Fail(request, fmt::format("setVariable: \"{}\" is not a hex value of {} at most {}", QuoteForMessage(value),
                                         info->name, info->digits == 4 ? Hex4(info->max) : Hex2(info->max)));
    info->set(machine_->State, *v);
    Respond(request, {{"value", RegisterText(*info, machine_->State)}});
}

void Session::Evaluate(const Json& request) {
    const Json& args = Arguments(request);
    const std::string raw = NeedString(args, "expression");
    const std::string context = OptString(args, "context").value_or("");
    // Lines typed while a CP/M program waits (or after '>') are its input.
    if (launched_ && console_ && context == "repl" && (waiting_ || (!raw.empty() && raw[0] == '>'))) {
        // The '>' is removed; it lets a line be typed ahead while the program is still busy.
        // ">DIR" queues D, I, R and a CR, and an empty line during a wait queues the CR alone.
        const std::string_view line = !raw.empty() && raw[0] == '>' ? std::string_view(raw).substr(1) : raw;
        for (const char c : line) console_->in.push_back(static_cast<std::uint8_t>(c));
        console_->in.push_back(0x0D);
        Respond(request, {{"result", ""}, {"variablesReference", 0}});
        // A parked run needs waking, and mode_ still names it, so after Resume it goes on as the
        // same kind of run in the next Advance. When Resume returns false, the session becomes
        // idle and tells the client so.
        if (waiting_) {
            waiting_ = false;
            if (!dbg_.Resume(*machine_)) {
                mode_ = Mode::Idle;
                SendStopped("pause");
            }
        }
        return;
    }
    RequireProgram();
    const std::string e = Trim(raw);
    if (e.empty()) return Fail(request, "evaluate: nothing to evaluate");
    const MachineState& s = machine_->State;
    // The readings are tried in a fixed order: register, bracketed address, address or symbol,
    // condition. Registers come first because names such as A and BC could be read as hex numbers
    // too.
    if (const RegisterInfo* info = RegisterNamed(e))
        return Respond(request, {{"result", RegisterText(*info, s)}, {"variablesReference", 0}});
    if (e.size() >= 2 && e.front() == '(' && e.back() == ')') {
        const std::string inner = Trim(e.substr(1, e.size() - 2));
        std::optional<std::uint16_t> at;
        // "(HL)" gives the byte that HL points at. An 8-bit register is not used as a pointer; its
        // name is tried as an address or symbol instead. If neither reading works, the whole text
        // goes on to the attempts below, brackets included.
        if (const RegisterInfo* info = RegisterNamed(inner); info && info->bits == 16)
            at = static_cast<std::uint16_t>(info->get(s));
        else if (const ValueResult<std::uint16_t> a = ParseAddressOrSymbol(inner, symbols_); a.Ok)
            at = a.Value;
        if (at)
            return Respond(request, {{"result", Hex2(machine_->Mem[*at])},
                                     {"variablesReference", 0},
                                     {"memoryReference", AddressRef(*at)}});
    }
    if (const ValueResult<std::uint16_t> a = ParseAddressOrSymbol(e, symbols_); a.Ok)
        return Respond(request, {{"result", Hex4(a.Value)}, {"variablesReference", 0}, {"memoryReference", AddressRef(a.Value)}});
    const ValueResult<BreakCondition> c = BreakCondition::Parse(e, symbols_);
    // The condition is evaluated once, against the machine as it is now, and sets no breakpoint.
    if (c.Ok) return Respond(request, {{"result", c.Value.Evaluate(*machine_) ? "true" : "false"}, {"variablesReference", 0}});
    Fail(request, fmt::format("evaluate: \"{}\": {}", QuoteForMessage(e), c.Error));
}

std::optional<std::uint16_t> Session::Reference(const std::string& text) const {
    // Text that reads as a plain address wins over a symbol spelled the same way.
    if (const std::optional<std::uint16_t> a = ParseAddressText(text)) return a;
    if (const ValueResult<std::uint16_t> a = ParseAddressOrSymbol(text, symbols_); a.Ok) return a.Value;
    return std::nullopt;
}

void Session::ReadMemory(const Json& request) {
    RequireProgram();
    const Json& args = Arguments(request);
    const std::string reference = NeedString(args, "memoryReference");
    const std::optional<std::uint16_t> base = Reference(reference);
    if (!base) return Fail(request, fmt::format("readMemory: \"{}\" is no address", QuoteForMessage(reference)));
    const std::int64_t offset = OptInt(args, "offset", 0);
    // 65536 bytes are the whole address space, so a larger count adds nothing. The addresses wrap:
    // four bytes from FFFE come from FFFE, FFFF, 0000 and 0001.
    const std::int64_t count = std::clamp<std::int64_t>(OptInt(args, "count", 0), 0, 65536);
    const auto at = static_cast<std::uint16_t>(*base + offset);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = machine_->Mem[static_cast<std::uint16_t>(at + i)];
    // The address in the answer already includes the offset, so it is where the first byte was
    // read.
    Respond(request, {{"address", AddressRef(at)}, {"data", Base64Encode(bytes.data(), bytes.size())}});
}

void Session::WriteMemory(const Json& request) {
    RequireProgram();
    const Json& args = Arguments(request);
    const std::string reference = NeedString(args, "memoryReference");
    const std::optional<std::uint16_t> base = Reference(reference);
    if (!base) return Fail(request, fmt::format("writeMemory: \"{}\" is no address", QuoteForMessage(reference)));
    const std::optional<std::vector<std::uint8_t>> data = Base64Decode(NeedString(args, "data"));
    if (!data) return Fail(request, "writeMemory: 'data' is not base64");
    // A longer block would wrap round and overwrite bytes that the same request had just written.
    if (data->size() > 65536) return Fail(request, "writeMemory: more than 65536 bytes");
    // This is the last argument read, and a wrong type throws here, so a request that fails its
    // checks has not changed any memory.
    const auto at = static_cast<std::uint16_t>(*base + OptInt(args, "offset", 0));
    for (std::size_t i = 0; i < data->size(); ++i) machine_->Mem[static_cast<std::uint16_t>(at + i)] = (*data)[i];
    Respond(request, {{"offset", 0}, {"bytesWritten", data->size()}});
    // The event tells the client that views of this stretch of memory are out of date.
    Event("memory", {{"memoryReference", AddressRef(at)}, {"offset", 0}, {"count", data->size()}});
}

void Session::Disassemble(const Json& request) {
    RequireProgram();
    const Json& args = Arguments(request);
    const std::string reference = NeedString(args, "memoryReference");
    const std::optional<std::uint16_t> base = Reference(reference);
    if (!base) return Fail(request, fmt::format("disassemble: \"{}\" is no address", QuoteForMessage(reference)));
    const std::int64_t count = std::clamp<std::int64_t>(OptInt(args, "instructionCount", 0), 0, 4096);
    // The lower limit bounds the backward search: 256 instructions at up to 4 bytes start it no
    // more than 1024 bytes before the address.
    const std::int64_t skip = std::clamp<std::int64_t>(OptInt(args, "instructionOffset", 0), -256, 4096);
    const auto at = static_cast<std::uint16_t>(*base + OptInt(args, "offset", 0));

    // Names are made on a copy: operands get "Lxxxx" names as they go.
    AnnotationTable names = symbols_;
    Disassembler dis(machine_->Mem, names);
    // The length is how far the disassembler moves its cursor. Using the same disassembler for the
    // walk and for the listing keeps them agreed on where an instruction ends.
    const auto lengthAt = [&](std::uint16_t a) {
        std::int32_t cursor = a;
        std::string bytes, text;
        dis.DisassembleInstruction(cursor, bytes, text);
        return static_cast<std::uint16_t>(cursor - a);
    };
    std::int32_t start = at;
    if (skip < 0) {
        // Back: from the farthest address up to 4 bytes an instruction
        // before that lands on `at`, counting the instructions it takes.
        const auto want = static_cast<std::uint32_t>(-skip);
        std::uint16_t best = at;
        std::uint32_t bestCount = 0;
        // Z80 code cannot be decoded backwards, so forward walks are tried from ever nearer
        // starts. A walk counts if it ends exactly on the address and not beyond it, and has taken
        // at least the number of instructions wanted.
        for (std::uint32_t back = 4 * want; back > 0; --back) {
            auto a = static_cast<std::uint16_t>(at - back);
            std::uint32_t n = 0, walked = 0;
            while (walked < back) {
                const std::uint16_t len = lengthAt(a);
                a = static_cast<std::uint16_t>(a + len), walked += len, ++n;
            }
            if (walked == back && n >= want) {
                best = static_cast<std::uint16_t>(at - back);
                bestCount = n;
                break;
            }
        }
        // Drop the extra instructions at the front.
        auto a = best;
        // For 2 instructions before 0110 in code of one-byte instructions, the walk from 0108 is
        // accepted with a count of 8. Skipping 6 of them puts the start at 010E.
        for (std::uint32_t k = 0; bestCount > want && k < bestCount - want; ++k) a = static_cast<std::uint16_t>(a + lengthAt(a));
        // If no walk was accepted, bestCount is 0 and the listing starts one byte back for each
        // instruction wanted.
        start = bestCount >= want ? a : static_cast<std::int32_t>(static_cast<std::uint16_t>(at - (want - bestCount)));
    } else {
        for (std::int64_t k = 0; k < skip; ++k) start = static_cast<std::uint16_t>(start + lengthAt(static_cast<std::uint16_t>(start)));
    }
    Json out = Json::array();
    std::int32_t cursor = start;
    for (std::int64_t k = 0; k < count; ++k) {
        // The cursor is wider than an address, and the cast lets the addresses of a listing that
        // passes FFFF go on at 0000.
        const auto a = static_cast<std::uint16_t>(cursor);
        std::string bytes, text;
        dis.DisassembleInstruction(cursor, bytes, text);
        Json ins = {{"address", AddressRef(a)}, {"instructionBytes", bytes}, {"instruction", text}};
        // The name is looked up in the session's own table and not in the copy, so generated names
        // are not reported as symbols.
        if (symbols_.HasName(a)) ins["symbol"] = symbols_.Name(a);
        if (const LineSpan* span = index_.AtAddress(a)) ins["location"] = SourceOf(span->File), ins["line"] = span->Line;
        out.push_back(std::move(ins));
    }
    Respond(request, {{"instructions", std::move(out)}});
}

// --- Runs --------------------------------------------------------------------

void Session::StartRun(const Json& request, Mode mode) {
    RequireProgram();
    const Json& args = Arguments(request);
    if (ended_) return Fail(request, "the program has ended");
    if (mode_ != Mode::Idle) return Fail(request, "the program is running; pause it first");
    const std::string granularity = OptString(args, "granularity").value_or("statement");
    // The answer goes out before the run begins, so it reaches the client ahead of the "stopped"
    // event. The code below only sets the run up; Advance carries it out.
    Respond(request, mode == Mode::Continue ? Json{{"allThreadsContinued", true}} : Json::object());
    mode_ = mode;
    stepSpent_ = 0;
    // A program without a line table, such as a loaded image, has no lines to step by, so its
    // steps are single instructions.
    instructionStep_ = granularity == "instruction" || lines_.Empty();
    // Stopped compares this line with the one reached to see whether the step has left it. If PC
    // starts outside the line table it is null, and the step ends after one instruction or
    // stepped-over call.
    stepFrom_ = index_.AtAddress(machine_->State.PC);
    dbg_.DropWaiting();
    dbg_.budget = budget_;
    if (mode == Mode::Continue) dbg_.Begin(*machine_, RunKind::Run);
    else if (mode == Mode::StepOut) dbg_.Begin(*machine_, RunKind::StepOut);
    else BeginStep();
}

// On false the failure has already been sent, so the caller must return without answering. A
// missing program throws instead.
bool Session::CanGoBack(const Json& request) {
    RequireProgram();
    if (ended_) {
        Fail(request, "the program has ended");
        return false;
    }
    if (mode_ != Mode::Idle) {
        Fail(request, "the program is running; pause it first");
        return false;
    }
    if (!history_) {
        Fail(request, "history is off: launch with \"history\": true to step back");
        return false;
    }
    return true;
}

void Session::StepBack(const Json& request) {
    if (!CanGoBack(request)) return;
    const Json& args = Arguments(request);
    const bool instruction = OptString(args, "granularity").value_or("statement") == "instruction" || lines_.Empty();
    Respond(request);
    Machine& m = *machine_;
    std::uint64_t moved = 0;
    if (instruction) {
        moved = history_->StepBack(m);
    } else {
        // Back over calls, to the start of the line before (a line of its
        // own, not the one the step left).
        const LineSpan* from = index_.AtAddress(m.State.PC);
        for (;;) {
            const std::uint64_t n = history_->StepBackOver(m);
            moved += n;
            // Zero means that nothing more could be undone; without this exit the loop would not
            // end at the start of the history.
            if (n == 0) break;
            const LineSpan* at = index_.AtAddress(m.State.PC);
            // Lines are compared by pointer into the line table, and PC has to be at the line's
            // first address. From the middle of a line the loop therefore passes that line's own
            // start and stops at the start of one before it.
            if (at != nullptr && at->Address == m.State.PC && at != from) break;
        }
    }
    SendStopped("step", moved == 0 ? "the start of the history" : std::string());
}

void Session::ReverseContinue(const Json& request) {
    if (!CanGoBack(request)) return;
    Respond(request);
    // Hits count going backwards as going forward: each breakpoint the
    // reverse run comes back to whose condition holds counts one, and the
    // run stops at the first whose hit condition then holds.
    Json hit = Json::array();
    // The callback returns true to keep going back. The list is emptied on each call, so the event
    // names the breakpoints of the final stop and not those passed on the way.
    const History::ReverseResult r = history_->ReverseRun(*machine_, dbg_, [&](const Machine& m) {
        hit = Json::array();
        for (SessionBreakpoint& b : breakpoints_) {
            if (!b.verified || b.address != m.State.PC || !b.compiled.Evaluate(m)) continue;
            ++b.hits;
            if (HitConditionHolds(b.hitCondition, b.hits)) hit.push_back(b.id);
        }
        return hit.empty();
    });
    switch (r.Reason) {
        case History::Stop::Breakpoint: return SendStopped("breakpoint", {}, std::move(hit));
        case History::Stop::Watch:
            return SendStopped("data breakpoint", fmt::format("{} {:04X}", r.Write ? "write" : "read", r.Address));
        case History::Stop::Start: break;
    }
    // Running out of history is a normal stop, not a failure, and leaves the program at the oldest
    // state that can be reached.
    SendStopped("step", "the start of the history");
}

void Session::BeginStep() {
    if (mode_ == Mode::Next) {
        // What earlier parts of this step have used is taken off, so a line that loops through
        // many calls is limited as a whole. The comparison keeps the unsigned difference from
        // wrapping.
        dbg_.budget = budget_ > stepSpent_ ? budget_ - stepSpent_ : 0;
        const Memory& mem = machine_->Mem;
        const std::uint16_t pc = machine_->State.PC;
        stepReturn_.reset();
        // A CALL has the opcode CDh, or low bits 4 if conditional, and takes 3 bytes; an RST takes
        // 1. A CALL at 0200 thus returns to 0203. Stopped runs on to this address after a
        // breakpoint inside the call that did not count.
        if (IsCallInstruction(mem, pc))
            stepReturn_ = static_cast<std::uint16_t>(pc + (mem[pc] == 0xCD || (mem[pc] & 7) == 4 ? 3 : 1));
        dbg_.Begin(*machine_, RunKind::StepOver);
    } else {
        // A budget of one makes the debugger stop after a single instruction. Stopped then sees
        // StopReason::Budget and uses stepSpent_ to tell this from the session's real limit.
        dbg_.budget = 1;
        dbg_.Begin(*machine_, RunKind::Run);
    }
}

void Session::Advance() {
    if (!Running()) return;
    std::uint64_t spent = 0;
    // Working in slices lets control return to the caller while a long run is under way; the run
    // stays begun and the next call continues it. A source step may begin several short runs
    // within one slice, and they all count towards it.
    while (Running() && spent < chunk) {
        const RunResult r = dbg_.Continue(*machine_, chunk);
        spent += r.Executed;
        // The run used up its slice without reaching a stop, so there is nothing to report.
        if (r.Reason == StopReason::Running) break;
        Stopped(r);
        if (r.Executed == 0) ++spent;  // a stop before any instruction still counts
    }
    FlushConsole();
}

void Session::SendStopped(std::string_view reason, std::string description, Json hitIds) {
    // Output goes out first, so the client shows what the program wrote before it shows the stop.
    FlushConsole();
    Json body = {{"reason", reason}, {"threadId", 1}, {"allThreadsStopped", true}};
    if (!description.empty()) body["description"] = std::move(description);
    // Only breakpoint stops pass ids; for the others the value stays null and the member is left
    // out.
    if (!hitIds.is_null()) body["hitBreakpointIds"] = std::move(hitIds);
    Event("stopped", std::move(body));
}

void Session::ProgramEnded(std::string_view why) {
    FlushConsole();
    // From here on StartRun and CanGoBack refuse, while registers and memory can still be read
    // because the program stays loaded. The exit code is 0 whatever ended it.
    ended_ = true;
    mode_ = Mode::Idle;
    waiting_ = false;
    Output("console", fmt::format("{}\n", why));
    Event("exited", {{"exitCode", 0}});
    Event("terminated");
}

void Session::Stopped(const RunResult& r) {
    const Mode mode = mode_;
    const bool stepping = mode == Mode::Next || mode == Mode::StepIn;
    // This is added before the reason is looked at, so the limit tests below and in BeginStep
    // already include the run that just stopped.
    if (stepping) stepSpent_ += r.Executed;
    switch (r.Reason) {
        case StopReason::Running: return;
        case StopReason::Breakpoint: {
            const std::uint16_t pc = machine_->State.PC;
            Json hit = Json::array();
            for (SessionBreakpoint& b : breakpoints_) {
                // The debugger stops once for an address where several breakpoints may lie, so
                // each is tested and counted by itself. One whose condition fails is not counted.
                // With the hit condition "3", two passes leave the list empty and the third one
                // stops.
                if (!b.verified || b.address != pc || !b.compiled.Evaluate(*machine_)) continue;
                ++b.hits;
                if (HitConditionHolds(b.hitCondition, b.hits)) hit.push_back(b.id);
            }
            // Each kind of run is begun again in its own way. A step over that was stopped inside
            // a call runs on to the call's return address; stepping over from here would follow
            // the called routine and end the step inside it.
            if (hit.empty()) {
                // Every hit condition still waits (or no condition holds,
                // as at the first instruction): the run goes on.
                if (mode == Mode::Continue) dbg_.Begin(*machine_, RunKind::Run);
                else if (mode == Mode::Next && stepReturn_) dbg_.Begin(*machine_, RunKind::RunTo, *stepReturn_);
                else if (stepping) BeginStep();
                else dbg_.Begin(*machine_, RunKind::StepOut);
                return;
            }
            mode_ = Mode::Idle;
            return SendStopped("breakpoint", {}, std::move(hit));
        }
        case StopReason::Watch:
            mode_ = Mode::Idle;
            return SendStopped("data breakpoint",
                               fmt::format("{} {:04X}: {:02X} -> {:02X}", r.Watch.Write ? "write" : "read",
                                           r.Watch.Address, r.Watch.OldValue, r.Watch.NewValue));
        case StopReason::Halt: return ProgramEnded("The program halted.");
        case StopReason::Ended: return ProgramEnded("The program ended (warm boot).");
        case StopReason::Cpm:
            if (r.Cpm == CpmStop::NeedInput) {
                // mode_ is left as it is, so Evaluate can resume this very run once a line has
                // been typed. The flush shows the program's own prompt before the request for
                // input.
                waiting_ = true;
                FlushConsole();
                Output("console", "The program waits for console input: type a line in the debug console.\n");
                return;
            }
            mode_ = Mode::Idle;
            return SendStopped("exception", r.CpmMessage);
        case StopReason::Stopped: mode_ = Mode::Idle; return SendStopped("pause");
        case StopReason::Budget:
            // A step in runs with a budget of one, so this is the usual end of one instruction and
            // the line test below decides what follows. It is a real limit only when the whole
            // step has used up budget_.
            if (stepping && mode == Mode::StepIn && stepSpent_ < budget_) break;  // one instruction done
            mode_ = Mode::Idle;
            return SendStopped("pause", "the instruction budget is spent");
        case StopReason::Done:
            // For a step over, Done means that the instruction or call is finished, and the line
            // test below decides. A step out has reached its goal and stops at once.
            if (mode == Mode::StepOut) {
                mode_ = Mode::Idle;
                return SendStopped("step");
            }
            break;
        case StopReason::Until:  // the return of a call a step over ran through
            if (!stepping) {
                mode_ = Mode::Idle;
                return SendStopped("step");
            }
            break;
    }
    // A step's instruction (or call) is done: stop on a new line, or go on.
    const LineSpan* now = index_.AtAddress(machine_->State.PC);
    // Take a line with instructions at 0100 and 0102. After the first, PC is still in the same
    // span, so another step begins; after the second, the next line's span ends the step. An
    // address without a line also ends it, so a step into code without source stops there.
    if (instructionStep_ || now == nullptr || now != stepFrom_) {
        mode_ = Mode::Idle;
        return SendStopped("step");
    }
    // A line that keeps jumping to itself never reaches another span, so the steps are limited
    // here as well.
    if (stepSpent_ >= budget_) {
        mode_ = Mode::Idle;
        return SendStopped("pause", "the instruction budget is spent");
    }
    // Only the next piece is set up; the loop in Advance, or a later call of it, carries it out.
    BeginStep();
}

}  // namespace tolvar::cli::dap
