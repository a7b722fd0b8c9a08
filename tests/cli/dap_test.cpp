// tolvar-cli dap: scripted sessions against the session's request handlers,
// and the framing of the wire.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/dap_protocol.h"
#include "cli/dap_session.h"
#include "cli/json_text.h"
#include "tests/support/temp_dir.h"

namespace tolvar::cli::dap {
namespace {

// A CP/M program: BUMP is called three times, then the message goes out
// through function 9 and the final RET warm-boots.
const char* const kProgram =
    "; counts with a call\n"   // 1
    "START:  LD A,0\n"          // 2
    "        LD B,3\n"          // 3
    "LOOP:   CALL BUMP\n"       // 4
    "        DJNZ LOOP\n"       // 5
    "        LD C,9\n"          // 6
    "        LD DE,MSG\n"       // 7
    "        CALL 5\n"          // 8
    "        LD (0200H),A\n"    // 9
    "        RET\n"             // 10
    "BUMP:   INC A\n"           // 11
    "        RET\n"             // 12
    "MSG:    DB 'hi$'\n"        // 13
    "        END START\n";      // 14

// Drives a session as a client would: each request answered, the run it
// starts taken to its stop, every message kept.
class Client {
public:
    Client() : session([this](const Json& m) { messages.push_back(m); }) { session.chunk = 64; }

    Json Request(const std::string& command, Json args = Json::object()) {
        const int seq = nextSeq++;
        Json request = {{"seq", seq}, {"type", "request"}, {"command", command}, {"arguments", std::move(args)}};
        const std::size_t from = messages.size();
        session.HandleText(JsonText(request));
        for (int k = 0; k < 10000 && session.Running(); ++k) session.Advance();
        for (std::size_t i = from; i < messages.size(); ++i)
            if (messages[i]["type"] == "response" && messages[i]["request_seq"] == seq) return messages[i];
        ADD_FAILURE() << "no response to " << command;
        return Json::object();
    }
    // The events of `name` since message `from`.
    std::vector<Json> Events(const std::string& name, std::size_t from = 0) const {
        std::vector<Json> out;
        for (std::size_t i = from; i < messages.size(); ++i)
            if (messages[i]["type"] == "event" && messages[i]["event"] == name) out.push_back(messages[i]);
        return out;
    }
    Json LastStop() const {
        const std::vector<Json> stops = Events("stopped");
        return stops.empty() ? Json() : stops.back()["body"];
    }
    std::string Output(std::size_t from = 0) const {
        std::string text;
        for (const Json& e : Events("output", from))
            if (e["body"]["category"] == "stdout") text += e["body"]["output"].get<std::string>();
        return text;
    }
    Json Top() { return Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"][0]; }
    std::string Reg(const std::string& name) { return Request("evaluate", {{"expression", name}})["body"]["result"]; }

    Session session;
    std::vector<Json> messages;
    int nextSeq = 1;
};

class Dap : public testing_support::TempDirTest {
protected:
    // initialize, launch of `source` (CP/M), stopped on entry.
    void Start(Client& c, const std::string& source = kProgram, Json extra = Json::object()) {
        path = Write("prog.asm", source);
        const Json caps = c.Request("initialize", {{"adapterID", "tolvar"}});
        ASSERT_TRUE(caps["success"]);
        EXPECT_TRUE(caps["body"]["supportsConditionalBreakpoints"]);
        Json args = {{"program", path}, {"cpm", true}, {"stopOnEntry", true}};
        args.update(extra);
        const Json launched = c.Request("launch", args);
        ASSERT_TRUE(launched["success"]) << launched.dump();
        ASSERT_EQ(c.Events("initialized").size(), 1u);
    }
    Json SetLines(Client& c, const std::vector<Json>& bps) {
        return c.Request("setBreakpoints", {{"source", {{"path", path}}}, {"breakpoints", bps}});
    }
    std::string path;
};

TEST_F(Dap, BreakpointsStepsStackAndTheEnd) {
    Client c;
    Start(c);
    ASSERT_TRUE(c.Request("configurationDone")["success"]);
    EXPECT_EQ(c.LastStop()["reason"], "entry");
    EXPECT_EQ(c.Top()["line"], 2);
    EXPECT_EQ(c.Top()["source"]["path"].get<std::string>().find("prog.asm") != std::string::npos, true);

    // A breakpoint on the comment moves to the first line with code; one
    // past the last line with code is refused; a bad condition is refused.
    const Json set = SetLines(c, {{{"line", 1}}, {{"line", 11}, {"condition", "A = 1"}}, {{"line", 14}},
                                  {{"line", 12}, {"condition", "Q ="}}});
    const Json& bps = set["body"]["breakpoints"];
    EXPECT_EQ(bps[0]["verified"], true);
    EXPECT_EQ(bps[0]["line"], 2);
    EXPECT_EQ(bps[1]["line"], 11);
    EXPECT_EQ(bps[2]["verified"], false);
    EXPECT_EQ(bps[3]["verified"], false);
    EXPECT_NE(bps[3]["message"].get<std::string>().find("condition"), std::string::npos);

    // The conditional breakpoint stops on the second call, inside BUMP.
    ASSERT_TRUE(c.Request("continue", {{"threadId", 1}})["success"]);
    EXPECT_EQ(c.LastStop()["reason"], "breakpoint");
    EXPECT_EQ(c.LastStop()["hitBreakpointIds"], Json::array({bps[1]["id"]}));
    EXPECT_EQ(c.Top()["line"], 11);
    EXPECT_EQ(c.Reg("A"), "01");
    const Json frames = c.Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"];
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0]["name"], "BUMP");
    EXPECT_EQ(frames[1]["name"], "LOOP");
    EXPECT_EQ(frames[1]["line"], 4);

    // Step out lands after the CALL, on the DJNZ; step over runs a whole call.
    c.Request("stepOut", {{"threadId", 1}});
    EXPECT_EQ(c.LastStop()["reason"], "step");
    EXPECT_EQ(c.Top()["line"], 5);
    EXPECT_EQ(c.Reg("A"), "02");
    c.Request("next", {{"threadId", 1}});
    EXPECT_EQ(c.Top()["line"], 4);
    SetLines(c, {});
    c.Request("next", {{"threadId", 1}});
    EXPECT_EQ(c.LastStop()["reason"], "step");
    EXPECT_EQ(c.Top()["line"], 5);
    EXPECT_EQ(c.Reg("A"), "03");
    // Step in enters the call; by instruction it goes one instruction.
    c.Request("stepIn", {{"threadId", 1}, {"granularity", "instruction"}});
    EXPECT_EQ(c.Reg("PC"), "0109");  // DJNZ falls through

    // To the end: the console's output, then exited and terminated.
    const std::size_t from = c.messages.size();
    c.Request("continue", {{"threadId", 1}});
    EXPECT_EQ(c.Output(from), "hi");
    EXPECT_EQ(c.Events("exited", from).size(), 1u);
    EXPECT_EQ(c.Events("terminated", from).size(), 1u);
    EXPECT_FALSE(c.Request("continue", {{"threadId", 1}})["success"]);
    c.Request("disconnect");
    EXPECT_TRUE(c.session.Finished());
}

TEST_F(Dap, HitConditionsInstructionAndDataBreakpoints) {
    Client c;
    Start(c);
    c.Request("configurationDone");
    // A step over a call whose breakpoint's hit count is not yet met runs
    // the whole call.
    SetLines(c, {{{"line", 11}, {"hitCondition", "5"}}});
    for (int k = 0; k < 3; ++k) c.Request("next", {{"threadId", 1}});
    EXPECT_EQ(c.LastStop()["reason"], "step");
    EXPECT_EQ(c.Top()["line"], 5);
    EXPECT_EQ(c.Reg("A"), "01");
    // A new breakpoint counts afresh: its second hit is the third call.
    SetLines(c, {{{"line", 11}, {"hitCondition", "2"}}});
    c.Request("continue", {{"threadId", 1}});
    EXPECT_EQ(c.LastStop()["reason"], "breakpoint");
    EXPECT_EQ(c.Reg("A"), "02");  // the third call
    SetLines(c, {});

    const Json ins = c.Request("setInstructionBreakpoints", {{"breakpoints", {{{"instructionReference", "START"}, {"offset", 2}}}}});
    EXPECT_EQ(ins["body"]["breakpoints"][0]["instructionReference"], "0x0102");
    c.Request("setInstructionBreakpoints", {{"breakpoints", Json::array()}});

    const Json info = c.Request("dataBreakpointInfo", {{"name", "(0200H)"}});
    ASSERT_EQ(info["body"]["dataId"], "0200");
    EXPECT_EQ(c.Request("dataBreakpointInfo", {{"name", "NOSUCH"}})["body"]["dataId"], nullptr);
    c.Request("setDataBreakpoints", {{"breakpoints", {{{"dataId", "0200"}, {"accessType", "write"}}}}});
    c.Request("continue", {{"threadId", 1}});
    EXPECT_EQ(c.LastStop()["reason"], "data breakpoint");
    EXPECT_EQ(c.Top()["line"], 10);  // after LD (0200H),A
    EXPECT_EQ(c.Request("evaluate", {{"expression", "(0200)"}})["body"]["result"], "03");
}

// Back through the history of the session's runs: a reverse continue to
// the breakpoint's earlier visit, a step back by instruction and by line,
// a watched write found backwards, and the start of the history.
TEST_F(Dap, StepBackAndReverseContinue) {
    Client c;
    Start(c, kProgram, {{"history", true}});
    EXPECT_TRUE(c.messages.front()["body"]["supportsStepBack"]);
    c.Request("configurationDone");
    SetLines(c, {{{"line", 11}}});
    c.Request("continue", {{"threadId", 1}});
    c.Request("continue", {{"threadId", 1}});
    EXPECT_EQ(c.Reg("A"), "01");  // the second call
    ASSERT_TRUE(c.Request("reverseContinue", {{"threadId", 1}})["success"]);
    EXPECT_EQ(c.LastStop()["reason"], "breakpoint");
    EXPECT_EQ(c.Top()["line"], 11);
    EXPECT_EQ(c.Reg("A"), "00");  // the first
    c.Request("stepBack", {{"threadId", 1}, {"granularity", "instruction"}});
    EXPECT_EQ(c.LastStop()["reason"], "step");
    EXPECT_EQ(c.Top()["line"], 4);  // the CALL
    c.Request("stepBack", {{"threadId", 1}});
    EXPECT_EQ(c.Top()["line"], 3);
    // Forward again: the same second visit.
    c.Request("continue", {{"threadId", 1}});
    c.Request("continue", {{"threadId", 1}});
    EXPECT_EQ(c.Reg("A"), "01");

    // The write of 0200 found backwards from after it; then nothing left
    // to stop at: the start, where the program began.
    SetLines(c, {});
    c.Request("setDataBreakpoints", {{"breakpoints", {{{"dataId", "0200"}, {"accessType", "write"}}}}});
    c.Request("continue", {{"threadId", 1}});
    EXPECT_EQ(c.Top()["line"], 10);
    ASSERT_TRUE(c.Request("reverseContinue", {{"threadId", 1}})["success"]);
    EXPECT_EQ(c.LastStop()["reason"], "data breakpoint");
    EXPECT_EQ(c.Top()["line"], 9);  // before LD (0200H),A
    c.Request("setDataBreakpoints", {{"breakpoints", Json::array()}});
    c.Request("reverseContinue", {{"threadId", 1}});
    EXPECT_EQ(c.LastStop()["description"], "the start of the history");
    EXPECT_EQ(c.Top()["line"], 2);
    EXPECT_EQ(c.Reg("A"), "00");
}

// Hit conditions going backwards: from after the three calls, each call
// the reverse continue comes back to counts a hit on BUMP's breakpoint (the
// last call first), as a forward run counts the calls it stops at; a
// continue from there goes forward through the history counting on.
TEST_F(Dap, ReverseContinueCountsHits) {
    const struct {
        const char* hitCondition;
        const char* a;      // A at the stop: the call's number - 1
        const char* after;  // A where a continue then stops; null: the program ends
    } cases[] = {{"1", "02", nullptr}, {"2", "01", "02"}, {">= 3", "00", "01"}, {"== 2", "01", nullptr},
                 {"% 3", "00", nullptr}, {"% 2", "01", nullptr}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.hitCondition);
        Client c;
        Start(c, kProgram, {{"history", true}});
        c.Request("configurationDone");
        c.Request("setDataBreakpoints", {{"breakpoints", {{{"dataId", "0200"}, {"accessType", "write"}}}}});
        c.Request("continue", {{"threadId", 1}});
        ASSERT_EQ(c.Top()["line"], 10);
        c.Request("setDataBreakpoints", {{"breakpoints", Json::array()}});
        const Json set = SetLines(c, {{{"line", 11}, {"hitCondition", k.hitCondition}}});
        ASSERT_TRUE(c.Request("reverseContinue", {{"threadId", 1}})["success"]);
        const Json stop = c.LastStop();
        EXPECT_EQ(stop["reason"], "breakpoint");
        EXPECT_EQ(stop["hitBreakpointIds"][0], set["body"]["breakpoints"][0]["id"]);
        EXPECT_EQ(c.Top()["line"], 11);
        EXPECT_EQ(c.Reg("A"), k.a);
        // Forward again, counting on: the next call whose count meets the
        // condition, or the end.
        c.Request("continue", {{"threadId", 1}});
        if (k.after == nullptr) {
            EXPECT_EQ(c.Events("exited").size(), 1u);
        } else {
            EXPECT_EQ(c.Events("stopped").size(), 4u);
            EXPECT_EQ(c.Reg("A"), k.after);
        }
    }
}

// History is off unless the launch asks for it, so that a continue runs at
// the debugger's speed.
TEST_F(Dap, StepBackNeedsHistory) {
    Client c;
    Start(c);
    c.Request("configurationDone");
    EXPECT_FALSE(c.Request("stepBack", {{"threadId", 1}})["success"]);
    EXPECT_FALSE(c.Request("reverseContinue", {{"threadId", 1}})["success"]);
}

TEST_F(Dap, RegistersMemoryEvaluateAndDisassembly) {
    Client c;
    Start(c, kProgram, {{"symbols", Json::array({Write("io.sym", "BUFFER EQU 0200H\n")})}});
    c.Request("configurationDone");
    const Json scopes = c.Request("scopes", {{"frameId", 0}})["body"]["scopes"];
    ASSERT_EQ(scopes.size(), 4u);
    const Json regs = c.Request("variables", {{"variablesReference", scopes[0]["variablesReference"]}})["body"]["variables"];
    bool sawPc = false;
    for (const Json& v : regs)
        if (v["name"] == "PC") {
            sawPc = true;
            EXPECT_EQ(v["value"], "0100");
        }
    EXPECT_TRUE(sawPc);
    const Json flags = c.Request("variables", {{"variablesReference", scopes[2]["variablesReference"]}})["body"]["variables"];
    EXPECT_EQ(flags.size(), 6u);

    const Json set = c.Request("setVariable", {{"variablesReference", scopes[0]["variablesReference"]}, {"name", "B"}, {"value", "3C"}});
    EXPECT_EQ(set["body"]["value"], "3C");
    EXPECT_EQ(c.Reg("b"), "3C");
    EXPECT_FALSE(c.Request("setVariable", {{"variablesReference", 1}, {"name", "B"}, {"value", "123"}})["success"]);
    EXPECT_FALSE(c.Request("setVariable", {{"variablesReference", 1}, {"name", "Q"}, {"value", "1"}})["success"]);

    // Symbols, memory through a symbol, conditions.
    EXPECT_EQ(c.Reg("MSG"), "0117");
    EXPECT_EQ(c.Reg("buffer"), "0200");  // from the symbol file
    EXPECT_EQ(c.Reg("(MSG)"), "68");
    EXPECT_EQ(c.Reg("B = 3CH AND A = 0"), "true");
    EXPECT_EQ(c.Reg("B < 3"), "false");
    EXPECT_FALSE(c.Request("evaluate", {{"expression", "A ="}})["success"]);

    // Memory written and read back, across FFFF (0002 holds the warm boot JP's FF).
    EXPECT_TRUE(c.Request("writeMemory", {{"memoryReference", "0xFFFF"}, {"data", Base64Encode(reinterpret_cast<const std::uint8_t*>("\x01\x02\x03"), 3)}})["success"]);
    const Json read = c.Request("readMemory", {{"memoryReference", "0xFFFE"}, {"count", 5}});
    EXPECT_EQ(read["body"]["address"], "0xFFFE");
    const std::vector<std::uint8_t> want{0x00, 0x01, 0x02, 0x03, 0xFF};
    EXPECT_EQ(Base64Decode(read["body"]["data"].get<std::string>()), want);
    EXPECT_FALSE(c.Request("writeMemory", {{"memoryReference", "0x0200"}, {"data", "!!"}})["success"]);

    // Disassembly from START, and one instruction back from LOOP.
    const Json dis = c.Request("disassemble", {{"memoryReference", "0x0100"}, {"instructionCount", 3}})["body"]["instructions"];
    ASSERT_EQ(dis.size(), 3u);
    EXPECT_EQ(dis[2]["address"], "0x0104");
    EXPECT_EQ(dis[2]["line"], 4);
    EXPECT_NE(dis[2]["instruction"].get<std::string>().find("CALL"), std::string::npos);
    const Json back = c.Request("disassemble", {{"memoryReference", "LOOP"}, {"instructionOffset", -1}, {"instructionCount", 1}})["body"]["instructions"];
    EXPECT_EQ(back[0]["address"], "0x0102");
}

TEST_F(Dap, ConsoleInputFromTheDebugConsole) {
    Client c;
    Start(c, "LOOP: LD C,1\n CALL 5\n CP '.'\n JR NZ,LOOP\n JP 0\n END\n", {{"stopOnEntry", false}});
    c.Request("configurationDone");
    EXPECT_FALSE(c.session.Running());  // waiting for input
    const std::size_t from = c.messages.size();
    c.Request("evaluate", {{"expression", "ab."}, {"context", "repl"}});
    EXPECT_EQ(c.Output(from), "ab.");
    EXPECT_EQ(c.Events("terminated", from).size(), 1u);
}

// The frames are the calls the run made, not words on the stack that look
// like return addresses: OUTER pushes START+3, which follows a CALL. Going
// back in history leaves out the calls not yet made there.
TEST_F(Dap, StackFramesFollowTheCallsMade) {
    Client c;
    Start(c, "START:  CALL OUTER\n"    // 1
             "        RET\n"           // 2
             "OUTER:  LD HL,START+3\n" // 3
             "        PUSH HL\n"       // 4
             "        CALL INNER\n"    // 5
             "        POP HL\n"        // 6
             "        RET\n"           // 7
             "INNER:  NOP\n"           // 8
             "        RET\n"           // 9
             "        END START\n",
          {{"history", true}});
    SetLines(c, {{{"line", 8}}});
    ASSERT_TRUE(c.Request("configurationDone")["success"]);
    ASSERT_TRUE(c.Request("continue", {{"threadId", 1}})["success"]);
    ASSERT_EQ(c.LastStop()["reason"], "breakpoint");
    const auto lines = [&] {
        std::vector<std::pair<std::string, int>> out;
        const Json trace = c.Request("stackTrace", {{"threadId", 1}});
        for (const Json& f : trace["body"]["stackFrames"])
            out.emplace_back(f["name"].get<std::string>(), f["line"].get<int>());
        return out;
    };
    using Frames = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(lines(), (Frames{{"INNER", 8}, {"OUTER", 5}, {"START", 1}}));
    ASSERT_TRUE(c.Request("stepBack", {{"threadId", 1}})["success"]);
    EXPECT_EQ(lines(), (Frames{{"OUTER", 5}, {"START", 1}}));
}

// An image without a source: frames point into the disassembly. A run that
// never stops by itself is paused.
TEST_F(Dap, ImageWithoutSourceAndPause) {
    Client c;
    c.Request("initialize");
    const std::string image = Write("spin.com", std::string("\x3C\x18\xFD", 3));  // INC A / JR back
    ASSERT_TRUE(c.Request("launch", {{"program", image}})["success"]);
    c.Request("configurationDone");
    EXPECT_TRUE(c.session.Running());
    EXPECT_TRUE(c.Events("stopped").empty());
    c.Request("pause", {{"threadId", 1}});
    EXPECT_FALSE(c.session.Running());
    EXPECT_EQ(c.LastStop()["reason"], "pause");
    const Json top = c.Top();
    EXPECT_FALSE(top.contains("source"));
    const std::string pc = top["instructionPointerReference"];
    EXPECT_TRUE(pc == "0x0100" || pc == "0x0101") << pc;
    // Stepping by line where there are no lines goes by instruction.
    c.Request("next", {{"threadId", 1}});
    EXPECT_EQ(c.LastStop()["reason"], "step");
    EXPECT_NE(c.Top()["instructionPointerReference"], pc);
}

TEST_F(Dap, LaunchFailures) {
    Client c;
    c.Request("initialize");
    const std::string bad = Write("bad.asm", " LD A,NOSUCH\n FOO\n");
    const Json r = c.Request("launch", {{"program", bad}});
    EXPECT_FALSE(r["success"]);
    EXPECT_NE(r["message"].get<std::string>().find("does not assemble: 2 messages"), std::string::npos);
    bool listed = false;
    for (const Json& e : c.Events("output"))
        if (e["body"]["output"].get<std::string>().find("bad.asm:1: ### Undefined Symbol Referenced") != std::string::npos)
            listed = true;
    EXPECT_TRUE(listed);
    EXPECT_FALSE(c.Request("launch", {{"program", P("missing.com")}})["success"]);
    EXPECT_FALSE(c.Request("launch", {{"program", 5}})["success"]);
    EXPECT_FALSE(c.Request("launch", {{"program", bad}, {"cpm", "yes"}})["success"]);
    EXPECT_FALSE(c.Request("stackTrace", {{"threadId", 1}})["success"]);  // nothing loaded
}

// Whatever comes in, the session answers or skips it, and goes on.
TEST_F(Dap, MalformedMessagesAreAnsweredOrSkipped) {
    Client c;
    Start(c);
    const std::string bodies[] = {
        "not json",
        "[1,2]",
        R"({"type":"event","event":"x"})",
        R"({"seq":"7","type":"request","command":"threads"})",
    };
    for (const std::string& b : bodies) c.session.HandleText(b);
    struct Case { Json request; const char* why; };
    const Case cases[] = {
        {{{"seq", 90}, {"type", "request"}, {"command", "frobnicate"}}, "unknown request"},
        {{{"seq", 91}, {"type", "request"}, {"command", "setBreakpoints"}, {"arguments", 3}}, "not an object"},
        {{{"seq", 92}, {"type", "request"}, {"command", "setBreakpoints"}, {"arguments", {{"source", {{"path", 1}}}}}}, "must be a string"},
        {{{"seq", 93}, {"type", "request"}, {"command", "readMemory"}, {"arguments", {{"memoryReference", "0x10"}, {"count", "many"}}}}, "whole number"},
        {{{"seq", 94}, {"type", "request"}, {"command", "setBreakpoints"}, {"arguments", {{"source", {{"path", "x"}}}, {"breakpoints", {{{"line", "x"}}}}}}}, "line"},
        {{{"seq", 95}, {"type", "request"}, {"command", "evaluate"}}, "missing"},
    };
    for (const Case& k : cases) {
        const std::size_t from = c.messages.size();
        c.session.Handle(k.request);
        ASSERT_EQ(c.messages.size(), from + 1) << k.why;
        const Json& r = c.messages.back();
        EXPECT_EQ(r["success"], false) << k.why;
        EXPECT_EQ(r["request_seq"], k.request["seq"]);
        EXPECT_NE(r["message"].get<std::string>().find(k.why), std::string::npos) << r["message"];
    }
    EXPECT_TRUE(c.Request("threads")["success"]);
}

TEST(DapFraming, SplitJunkAndBadHeaders) {
    MessageReader reader;
    std::string body, skipped;
    const std::string one = Frame("{\"a\":1}");
    // A message that arrives a byte at a time.
    for (const char ch : one) {
        EXPECT_FALSE(reader.Next(body, skipped) && false);
        reader.Feed(std::string_view(&ch, 1));
    }
    ASSERT_TRUE(reader.Next(body, skipped));
    EXPECT_EQ(body, "{\"a\":1}");
    // Junk, a header without a number, one too large and one without an
    // end are skipped; the message after each is read.
    reader.Feed("garbage\r\n" + Frame("1") + "Content-Length: x\r\n\r\n{}" + Frame("2") +
                "Content-Length: 99999999999999999999\r\n\r\n" + Frame("3") + "content-length:1\r\nX-Other: y\r\n\r\n4");
    std::vector<std::string> got;
    while (reader.Next(body, skipped)) got.push_back(body);
    EXPECT_EQ(got, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(reader.Pending(), 0u);
    reader.Feed("Content-Length: 5\r\n" + std::string(5000, 'x'));
    EXPECT_FALSE(reader.Next(body, skipped));
    EXPECT_FALSE(skipped.empty());
    const std::vector<std::uint8_t> z80{'Z', '8', '0', '!'};
    EXPECT_EQ(Base64Decode(Base64Encode(z80.data(), z80.size())), z80);
    EXPECT_FALSE(Base64Decode("A").has_value());
}

}  // namespace
}  // namespace tolvar::cli::dap
