// The CP/M environment on the machine: page zero, the BDOS functions and
// how a call counts, with a scripted console.

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>

#include "core/cpm.h"
#include "core/cpu.h"

namespace tolvar {
namespace {

class ScriptedConsole final : public CpmConsole {
public:
    void Write(std::uint8_t byte) override { out += static_cast<char>(byte); }
    void Flush() override { ++flushes; }
    std::optional<std::uint8_t> Read() override { return Poll(); }
    std::optional<std::uint8_t> Poll() override {
        if (in.empty()) return std::nullopt;
        const auto c = static_cast<std::uint8_t>(in.front());
        in.pop_front();
        return c;
    }
    bool Ready() override { return !in.empty(); }

    std::string out;
    std::deque<char> in;
    int flushes = 0;
};

class CpmTest : public testing::Test {
protected:
    // The bytes at 0100, page zero set up, PC at 0100.
    void Load(std::initializer_list<std::uint8_t> code, const std::vector<std::string>& args = {}) {
        std::uint16_t at = kCpmTpa;
        for (std::uint8_t b : code) m.Mem[at++] = b;
        env.SetUp(m, args);
        m.State.PC = kCpmTpa;
    }
    // LD C,fn / CALL 5 / HALT at 0100; the HALT is at 0105.
    void LoadCall(std::uint8_t fn) { Load({0x0E, fn, 0xCD, 0x05, 0x00, 0x76}); }
    std::string Bytes(std::uint16_t at, std::size_t n) const {
        return std::string(reinterpret_cast<const char*>(&m.Mem[at]), n);
    }

    Machine m;
    ScriptedConsole console;
    CpmEnvironment env{console};
};

TEST_F(CpmTest, PageZeroFcbsAndTail) {
    Load({}, {"b:foo.txt", "*.c", "third"});
    EXPECT_EQ(Bytes(0, 8), std::string("\xC3\x03\xFF\x00\x00\xC3\x06\xFE", 8));
    EXPECT_EQ(m.State.SP, 0xFE04);
    EXPECT_EQ(Bytes(0xFE04, 3), std::string("\x00\x00\x76", 3));  // 0000 to return to, then the BDOS HALT
    EXPECT_EQ(Bytes(0x5C, 12), std::string("\x02" "FOO     TXT", 12));
    EXPECT_EQ(Bytes(0x6C, 12), std::string("\x00" "????????C  ", 12));
    EXPECT_EQ(m.Mem[0x80], 20);
    EXPECT_EQ(Bytes(0x81, 20), " B:FOO.TXT *.C THIRD");

    Load({});  // no arguments: blank FCBs, empty tail
    EXPECT_EQ(Bytes(0x5C, 12), std::string("\x00" "           ", 12));
    EXPECT_EQ(Bytes(0x6C, 12), std::string("\x00" "           ", 12));
    EXPECT_EQ(m.Mem[0x80], 0);
}

TEST_F(CpmTest, LongTailIsCut) {
    Load({}, {std::string(200, 'a')});
    EXPECT_EQ(m.Mem[0x80], 127);
    EXPECT_EQ(Bytes(0x5D, 8), "AAAAAAAA");
}

// A console call is one instruction: R + 1, PC back after the CALL, and
// every register but the results as it was.
TEST_F(CpmTest, CallCountsAsOneInstructionAndKeepsRegisters) {
    Load({0x0E, 0x02, 0x1E, 'x', 0xCD, 0x05, 0x00, 0x76});  // LD C,2 / LD E,'x' / CALL 5 / HALT
    m.State.A = 0x5A;
    m.State.FlagC = m.State.FlagZ = true;
    m.State.R = 0;
    const CpmRunResult r = env.Run(m, 100);
    EXPECT_EQ(console.out, "x");
    EXPECT_EQ(console.flushes, 1);
    EXPECT_EQ(r.Stop, CpmStop::None);
    EXPECT_TRUE(r.Halted);
    EXPECT_EQ(r.Executed, 5u);  // LD, LD, CALL, the call, HALT
    EXPECT_EQ(m.State.R, 5);
    EXPECT_EQ(m.State.TStates, 7 + 7 + 17 + 10 + 4u);  // the call costs the JP's 10
    EXPECT_EQ(m.State.PC, 0x0107);
    EXPECT_EQ(m.State.SP, 0xFE04);
    EXPECT_EQ(m.State.E, 'x');
    EXPECT_EQ(m.State.C, 0x02);
    EXPECT_EQ(m.State.A, 0x5A);
    EXPECT_TRUE(m.State.FlagC && m.State.FlagZ);
}

TEST_F(CpmTest, ServiceBeforeStepMatchesTheRunLoop) {
    LoadCall(12);
    Cpu(m).Run(2);  // LD C / CALL
    ASSERT_EQ(m.State.PC, kCpmBdosCall);
    const std::uint8_t r = m.State.R;
    const std::uint64_t t = m.State.TStates;
    EXPECT_EQ(env.ServiceBeforeStep(m), CpmStop::None);
    EXPECT_EQ(m.State.PC, 0x0105);
    EXPECT_EQ(m.State.R, (r + 1) & 0x7F);
    EXPECT_EQ(m.State.TStates, t + 10);
    EXPECT_EQ(m.State.H, 0x00);
    EXPECT_EQ(m.State.L, 0x22);
}

struct ResultCase {
    std::uint8_t fn, e;
    std::string input;
    std::uint8_t a;  // also L; B and H are 0
    std::string out;
};

TEST_F(CpmTest, ByteResults) {
    const ResultCase cases[] = {
        {1, 0, "q", 'q', "q"},       // console input, echoed
        {6, 0xFF, "k", 'k', ""},     // direct input, no echo
        {6, 0xFF, "", 0x00, ""},     // direct input, nothing there
        {6, '*', "", 0xEE, "*"},     // direct output keeps A (0xEE below)
        {11, 0, "z", 0x01, ""},      // status: a key is waiting
        {11, 0, "", 0x00, ""},
        {12, 0, "", 0x22, ""},       // version 2.2
        {25, 0, "", 0x00, ""},       // drive A
        {32, 0xFF, "", 0x00, ""},    // user code 0
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << int(c.fn) << " E=" << int(c.e));
        LoadCall(c.fn);
        console = ScriptedConsole();
        console.in.assign(c.input.begin(), c.input.end());
        m.State.E = c.e;
        m.State.A = 0xEE;
        m.State.B = m.State.H = 0x77;
        m.State.L = 0x66;
        const CpmRunResult r = env.Run(m, 10);
        EXPECT_EQ(r.Stop, CpmStop::None);
        EXPECT_EQ(m.State.PC, 0x0105);
        EXPECT_EQ(console.out, c.out);
        EXPECT_EQ(m.State.A, c.a);
        if (c.fn != 6 || c.e == 0xFF) {
            EXPECT_EQ(m.State.L, c.a);
            EXPECT_EQ(m.State.B, 0);
            EXPECT_EQ(m.State.H, 0);
        }
    }
}

TEST_F(CpmTest, UserCodeIsKept) {
    Load({0x0E, 0x20, 0x1E, 0x07, 0xCD, 0x05, 0x00,   // set user 7
          0x1E, 0xFF, 0xCD, 0x05, 0x00, 0x76});       // get it back
    env.Run(m, 100);
    EXPECT_EQ(m.State.A, 7);
}

TEST_F(CpmTest, PrintStringStopsAtDollarAndWithoutOne) {
    Load({0x0E, 0x09, 0x11, 0x00, 0x02, 0xCD, 0x05, 0x00, 0x76});  // LD DE,0200
    const char text[] = "ab\tc$def";
    std::copy(text, text + 8, m.Mem.begin() + 0x200);
    env.Run(m, 100);
    EXPECT_EQ(console.out, "ab\tc");

    // No '$' anywhere: one lap of memory, and the call still returns.
    Load({0x0E, 0x09, 0x11, 0x00, 0x02, 0xCD, 0x05, 0x00, 0x76});
    for (auto& b : m.Mem)
        if (b == '$') b = 0;
    console.out.clear();
    const CpmRunResult r = env.Run(m, 100);
    EXPECT_EQ(console.out.size(), 0x10000u);
    EXPECT_TRUE(r.Halted);
}

// Function 10 with the buffer at 0200: line editing, the maximum, and a
// line that runs out of input part-way and goes on when more comes.
TEST_F(CpmTest, ReadLine) {
    struct Case {
        std::uint8_t max;
        std::string input, stored, echo;
    };
    const Case cases[] = {
        {10, "abc\r", "abc", "abc\r"},
        {10, "abc\n", "abc", "abc\r"},
        {10, "ab\bc\r", "ac", "ab\b \bc\r"},
        {10, "ab\x7F\x7F\x7Fx\r", "x", "ab\b \b\b \bx\r"},
        {10, "abc\x18z\r", "z", "abc\b \b\b \b\b \bz\r"},
        {3, "abcdef", "abc", "abc"},  // full: returns without a CR
        {0, "abc", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Load({0x0E, 0x0A, 0x11, 0x00, 0x02, 0xCD, 0x05, 0x00, 0x76});
        m.Mem[0x200] = c.max;
        console = ScriptedConsole();
        console.in.assign(c.input.begin(), c.input.end());
        const CpmRunResult r = env.Run(m, 100);
        EXPECT_EQ(r.Stop, CpmStop::None);
        EXPECT_EQ(m.Mem[0x201], c.stored.size());
        EXPECT_EQ(Bytes(0x202, c.stored.size()), c.stored);
        EXPECT_EQ(console.out, c.echo);
    }
}

TEST_F(CpmTest, MissingInputWaitsAtTheCallAndResumes) {
    Load({0x0E, 0x0A, 0x11, 0x00, 0x02, 0xCD, 0x05, 0x00, 0x76});
    m.Mem[0x200] = 10;
    console.in = {'h', 'i'};
    m.State.R = 0;
    CpmRunResult r = env.Run(m, 100);
    EXPECT_EQ(r.Stop, CpmStop::NeedInput);
    EXPECT_EQ(r.Message, "Waiting for console input");
    EXPECT_EQ(r.Executed, 3u);  // LD, LD, CALL: the call itself has not run
    EXPECT_EQ(m.State.PC, kCpmBdosCall);
    EXPECT_EQ(m.State.R, 3);
    EXPECT_EQ(m.State.SP, 0xFE02);
    EXPECT_EQ(console.out, "hi");

    console.in = {'!', '\r'};
    r = env.Run(m, 100);
    EXPECT_EQ(r.Stop, CpmStop::None);
    EXPECT_EQ(r.Executed, 2u);  // the call, the HALT
    EXPECT_EQ(m.State.R, 5);
    EXPECT_EQ(Bytes(0x201, 4), "\x03hi!");
    EXPECT_EQ(console.out, "hi!\r");
}

TEST_F(CpmTest, Endings) {
    struct Case {
        const char* what;
        std::initializer_list<std::uint8_t> code;
        CpmStop stop;
        std::string message;
    };
    const Case cases[] = {
        {"RET from the top", {0xC9}, CpmStop::WarmBoot, ""},
        {"JP 0000", {0xC3, 0x00, 0x00}, CpmStop::WarmBoot, ""},
        {"function 0", {0x0E, 0x00, 0xCD, 0x05, 0x00}, CpmStop::SystemReset, ""},
        {"unsupported function", {0x00, 0x0E, 0x0F, 0xCD, 0x05, 0x00},
         CpmStop::Unsupported, "BDOS function 15 (0FH) is not supported; called from 0103"},
        {"BIOS HOME", {0x2A, 0x01, 0x00, 0x11, 0x15, 0x00, 0x19, 0xE9},  // LD HL,(1) / ADD HL,15H / JP (HL)
         CpmStop::Unsupported, "BIOS entry HOME (FF18) is not supported"},
        {"Ctrl+C on an empty line", {0x0E, 0x0A, 0x11, 0x00, 0x02, 0xCD, 0x05, 0x00}, CpmStop::WarmBoot, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(c.code);
        m.Mem[0x200] = 10;
        console.in = {'\x03'};
        const CpmRunResult r = env.Run(m, 100);
        EXPECT_EQ(r.Stop, c.stop);
        EXPECT_EQ(r.Message, c.message);
        EXPECT_FALSE(r.Halted);
        EXPECT_FALSE(m.State.StopRequested);
    }
}

// The budget counts the call as one instruction: a budget that ends on the
// JP at 0005 still completes the call; a budget of 0 runs nothing.
TEST_F(CpmTest, BudgetEdges) {
    LoadCall(2);
    m.State.E = 'y';
    CpmRunResult r = env.Run(m, 0);
    EXPECT_EQ(r.Executed, 0u);
    EXPECT_EQ(m.State.PC, 0x0100);

    r = env.Run(m, 3);  // LD, CALL, the call
    EXPECT_EQ(r.Executed, 3u);
    EXPECT_EQ(console.out, "y");
    EXPECT_EQ(m.State.PC, 0x0105);
    EXPECT_EQ(r.Stop, CpmStop::None);
    EXPECT_FALSE(r.Halted);

    Load({0x18, 0xFE});  // JR $
    r = env.Run(m, 1000);
    EXPECT_EQ(r.Executed, 1000u);
    EXPECT_EQ(r.Stop, CpmStop::None);
    EXPECT_FALSE(r.Halted);
}

}  // namespace
}  // namespace tolvar
