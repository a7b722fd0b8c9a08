#pragma once
// One Debug Adapter Protocol session of `tolvar-cli dap`: the requests of
// an editor's debugger answered from a machine, the debugger engine
// (debugger/debugger.h) and, for an assembly source, the assembler's line
// table (asm/line_table.h).
//
// The session never blocks: a request is answered at once, and a run
// (continue, a step) goes on in chunks, one per Advance call, so that the
// caller can read the next request (a pause) between chunks.
//
//   Session session([](const nlohmann::ordered_json& m) { write Frame(JsonText(m)); });
//   session.HandleText(body);                 // each message's body
//   while (session.Running()) session.Advance();
//
// Anything wrong with a message (not JSON, not a request, an unknown
// command, an argument of the wrong type) gets an error response when it
// carries a seq and a command, and is otherwise reported on the `output`
// event's stderr category and skipped.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "asm/line_table.h"
#include "core/cpm.h"
#include "core/machine.h"
#include "debugger/call_stack.h"
#include "debugger/debugger.h"
#include "debugger/history.h"
#include "disasm/annotation.h"

namespace tolvar::cli::dap {

using Json = nlohmann::ordered_json;

class Session {
public:
    using Sender = std::function<void(const Json&)>;
    explicit Session(Sender send);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // One message's body as it came off the wire.
    void HandleText(std::string_view body);
    void Handle(const Json& message);

    // A run is going on: call Advance.
    bool Running() const { return mode_ != Mode::Idle && !waiting_; }
    // One chunk of the run in progress; sends the stop's events when it ends.
    void Advance();
    // The client disconnected: the process may end.
    bool Finished() const { return finished_; }

    // Instructions per Advance (tests make it small).
    std::uint64_t chunk = kRunChunk;

private:
    enum class Mode : std::uint8_t { Idle, Continue, Next, StepIn, StepOut };
    struct SessionBreakpoint {
        int id = 0;
        bool instruction = false;  // from setInstructionBreakpoints
        std::string source;        // a source breakpoint's file
        bool verified = false;
        std::uint16_t address = 0;
        std::uint32_t line = 0;    // a source breakpoint's verified line
        std::string condition;
        BreakCondition compiled;
        std::string hitCondition;
        std::uint64_t hits = 0;
        std::string message;       // why it is not verified
    };
    class Console;

    void Respond(const Json& request, Json body = Json::object());
    void Fail(const Json& request, const std::string& message);
    void Event(std::string_view name, Json body = Json::object());
    void Output(std::string_view category, std::string text);
    void FlushConsole();
    void Dispatch(const Json& request);

    void Initialize(const Json& request);
    void Launch(const Json& request);
    void ConfigurationDone(const Json& request);
    void SetBreakpoints(const Json& request);
    void SetInstructionBreakpoints(const Json& request);
    void DataBreakpointInfo(const Json& request);
    void SetDataBreakpoints(const Json& request);
    void StackTrace(const Json& request);
    void Scopes(const Json& request);
    void Variables(const Json& request);
    void SetVariable(const Json& request);
    void Evaluate(const Json& request);
    void ReadMemory(const Json& request);
    void WriteMemory(const Json& request);
    void Disassemble(const Json& request);
    void StartRun(const Json& request, Mode mode);
    // stepBack and reverseContinue: back through the history of the
    // session's runs and steps (on unless launched with "history": false).
    void StepBack(const Json& request);
    void ReverseContinue(const Json& request);
    bool CanGoBack(const Json& request);

    // Puts every session breakpoint into the debugger, conditions of one
    // address joined by OR.
    void ApplyBreakpoints();
    void BeginStep();
    // After a run stopped: stop, go on (a hit condition not met, a step not
    // yet off its line) or end.
    void Stopped(const RunResult& result);
    void SendStopped(std::string_view reason, std::string description = {}, Json hitIds = nullptr);
    void ProgramEnded(std::string_view why);
    // An address from a memory or instruction reference ("0x0100", a symbol).
    std::optional<std::uint16_t> Reference(const std::string& text) const;
    Json SourceOf(std::uint32_t file) const;
    std::string NameNear(std::uint16_t address) const;
    void RequireProgram() const;

    Sender send_;
    int seq_ = 1;
    bool finished_ = false;
    bool launched_ = false;
    bool configured_ = false;
    bool ended_ = false;
    bool stopOnEntry_ = false;

    std::unique_ptr<Machine> machine_;
    AnnotationTable symbols_;
    Debugger dbg_;
    CallStack calls_;  // followed through every run, for the stack trace
    std::unique_ptr<History> history_;
    std::unique_ptr<Console> console_;
    std::unique_ptr<CpmEnvironment> cpm_;
    std::uint64_t budget_ = kDefaultBudget;
    LineTable lines_;
    LineIndex index_;

    std::vector<SessionBreakpoint> breakpoints_;
    int nextId_ = 1;

    Mode mode_ = Mode::Idle;
    bool waiting_ = false;             // a CP/M program waits for console input
    bool instructionStep_ = false;     // the step's granularity is one instruction
    const LineSpan* stepFrom_ = nullptr;  // the line a source step leaves
    std::uint64_t stepSpent_ = 0;      // instructions of the step so far
    std::optional<std::uint16_t> stepReturn_;  // where a step over's call returns to
};

}  // namespace tolvar::cli::dap
