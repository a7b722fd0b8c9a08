// Breakpoint conditions read every register, flag and memory form the
// grammar names, with every operator, and leave an OR group at its first
// failing test: checked against the values set in the machine.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/flags.h"
#include "disasm/annotation.h"
#include "debugger/debugger.h"

namespace tolvar {
namespace {

bool Holds(const Machine& m, const std::string& text) {
    AnnotationTable symbols;
    const ValueResult<BreakCondition> cond = BreakCondition::Parse(text, symbols);
    EXPECT_TRUE(cond.Ok) << text << ": " << cond.Error;
    return cond.Ok && cond.Value.Evaluate(m);
}

TEST(DebuggerCondition, ReadsEveryOperandWithEveryOperator) {
    auto m = std::make_unique<Machine>();
    MachineState& s = m->State;
    s.A = 0x81;
    s.B = 0x12;
    s.C = 0x34;
    s.D = 0x56;
    s.E = 0x78;
    s.H = 0x9A;
    s.L = 0xBC;
    s.I = 0x3F;
    s.R = 0x55;
    s.IX = 0xDEF0;
    s.IY = 0x0FED;
    s.SP = 0x7FFE;
    s.PC = 0x0100;
    UnpackFlags(s, 0xC5);  // S Z PV C
    const unsigned f = PackFlags(s);
    // The bytes each register (pair) addresses hold their own low byte + 1.
    const unsigned addresses[] = {0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x0FED, 0x7FFE, 0x0100, (0x81u << 8) | f};
    for (const unsigned a : addresses) m->Mem[a] = static_cast<std::uint8_t>(a + 1);
    m->Mem[0xC000] = 0x99;

    const struct {
        const char* operand;
        unsigned value;
    } operands[] = {
        {"A", 0x81},    {"B", 0x12},          {"C", 0x34},          {"D", 0x56},          {"E", 0x78},
        {"H", 0x9A},    {"L", 0xBC},          {"I", 0x3F},          {"R", 0x55},          {"F", f},
        {"AF", 0x8100u | f}, {"BC", 0x1234},  {"DE", 0x5678},       {"HL", 0x9ABC},       {"IX", 0xDEF0},
        {"IY", 0x0FED}, {"SP", 0x7FFE},       {"PC", 0x0100},       {"(BC)", 0x35},       {"(DE)", 0x79},
        {"(HL)", 0xBD}, {"(IX)", 0xF1},       {"(IY)", 0xEE},       {"(SP)", 0xFF},       {"(PC)", 0x01},
        {"(AF)", (f + 1) & 0xFF},             {"(0C000H)", 0x99},
    };
    const char* const ops[] = {"=", "<>", "<", "<=", ">", ">="};
    for (const auto& o : operands) {
        for (const int delta : {-1, 0, 1}) {
            const long k = static_cast<long>(o.value) + delta;
            if (k < 0 || k > 0xFFFF) continue;
            const auto v = static_cast<unsigned>(k);
            const bool expected[] = {o.value == v, o.value != v, o.value < v, o.value <= v, o.value > v, o.value >= v};
            for (int i = 0; i < 6; ++i) {
                const std::string text = fmt::format("{} {} {:X}H", o.operand, ops[i], v);
                if (v > 0xFF && o.operand[0] != '(' && std::string(o.operand).size() == 1) continue;
                if (v > 0xFF && o.operand[0] == '(') continue;
                EXPECT_EQ(Holds(*m, text), expected[i]) << text;
            }
        }
    }
    // A memory byte on the right, and the flag conditions.
    EXPECT_TRUE(Holds(*m, "A < (0C000H)"));
    EXPECT_TRUE(Holds(*m, "B <> (HL)"));
    EXPECT_TRUE(Holds(*m, "Z AND C AND PE AND M"));
    EXPECT_FALSE(Holds(*m, "NZ OR NC OR PO OR P"));
}

TEST(DebuggerCondition, GroupsDecideInOrder) {
    auto m = std::make_unique<Machine>();
    m->State.A = 1;
    m->State.B = 2;
    const struct {
        const char* text;
        bool holds;
    } cases[] = {
        {"A = 1 AND B = 3 OR A = 2 AND B = 2 OR A = 1 AND B = 2", true},  // the last group
        {"A = 1 AND B = 3 OR A = 2 AND B = 2 OR A = 9", false},          // every group fails
        {"A = 9 AND B = 2 OR B = 2", true},                              // a failed first test skips its group
        {"A = 1 AND B = 2 AND A = 9", false},                            // the last test of one group
        {"A = 1 OR A = 9 AND B = 9", true},                              // the first group decides
    };
    for (const auto& c : cases) EXPECT_EQ(Holds(*m, c.text), c.holds) << c.text;
}

// A run tests a breakpoint's condition on the run loop's own registers
// (nothing written back unless it holds): every operand form, on a loop
// where a breakpoint marks each instruction, must stop exactly where single
// steps that test the condition on the machine stop, with the same machine
// and the same last instruction's T-states. Each condition runs in both
// forms of the run loop: the one that tests marks per instruction and the
// wide one.
TEST(DebuggerCondition, RunStopsWhereSingleStepsSayTheConditionHolds) {
    const std::uint8_t loop[] = {
        0x3C,        // 0000 INC A
        0x05,        // 0001 DEC B (with the DJNZ, B reaches 0 after ten rounds)
        0x0D,        // 0002 DEC C
        0x13,        // 0003 INC DE
        0x23,        // 0004 INC HL
        0xDD, 0x23,  // 0005 INC IX
        0xFD, 0x2B,  // 0007 DEC IY
        0x77,        // 0009 LD (HL),A
        0x80,        // 000A ADD A,B
        0xC5,        // 000B PUSH BC
        0xED, 0x5F,  // 000C LD A,R
        0xC1,        // 000E POP BC
        0x10, 0x02,  // 000F DJNZ 0013
        0xED, 0x47,  // 0011 LD I,A
        0x18, 0xEB,  // 0013 JR 0000
    };
    const std::uint16_t starts[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x07, 0x09, 0x0A,
                                    0x0B, 0x0C, 0x0E, 0x0F, 0x11, 0x13};
    auto start = std::make_unique<Machine>();
    std::memcpy(start->Mem.data(), loop, sizeof loop);
    start->State.SP = 0xF000;
    start->State.H = 0x80;
    start->State.B = 0x14;
    start->State.IX = 0x8100;
    start->State.IY = 0x9000;
    start->State.R = 0x7D;

    // Single steps: the states before each instruction.
    constexpr std::uint64_t kSteps = 600;
    std::vector<std::unique_ptr<Machine>> ref;
    ref.push_back(std::make_unique<Machine>(*start));
    for (std::uint64_t k = 0; k < kSteps; ++k) {
        ref.push_back(std::make_unique<Machine>(*ref.back()));
        ExecuteInstruction(*ref.back());
    }

    // Conditions on values the loop reaches part way.
    const MachineState& mid = ref[237]->State;
    const MachineState& late = ref[411]->State;
    const unsigned midF = PackFlags(mid);
    const std::vector<std::string> conditions = {
        fmt::format("A = {:X}H", mid.A),      fmt::format("F = {:X}H AND B = {:X}H", midF, mid.B),
        fmt::format("AF >= {:X}H", (mid.A << 8 | midF) + 1),
        fmt::format("C = {:X}H", mid.C),      fmt::format("BC = {:X}H", (late.B << 8) | late.C),
        fmt::format("D = {:X}H OR E = {:X}H", late.D, mid.E), fmt::format("DE > {:X}H", (mid.D << 8) | mid.E),
        fmt::format("H = {:X}H AND L >= {:X}H", mid.H, mid.L), fmt::format("HL = {:X}H", (late.H << 8) | late.L),
        fmt::format("I = {:X}H", late.I),     fmt::format("R = {:X}H", mid.R), fmt::format("R < 10H AND B > 80H"),
        fmt::format("IX = {:X}H", late.IX),   fmt::format("IY <= {:X}H", mid.IY),
        fmt::format("SP <> {:X}H", start->State.SP), fmt::format("PC = 11H AND A > 40H"),
        fmt::format("(HL) = {:X}H", mid.A),   fmt::format("(IX) <> 0"), fmt::format("(8010H) <> 0"),
        "(SP) = 0 AND (SP) = 1",              "Z",  "NZ AND C", "PE AND M", "PO AND P AND NC", "",
        // Bounds of the quick range test: values no register reaches, the
        // ends of each range, and a test of memory before the register.
        "A < 0",                              "B > 0FFH", "A = 0FFH OR C = 0", "BC <= 0",
        fmt::format("C >= {:X}H AND (HL) <> 0", mid.C), fmt::format("HL < {:X}H", (late.H << 8) | late.L),
        fmt::format("(8001H) = 0 AND E > {:X}H", mid.E), fmt::format("IY > {:X}H", late.IY),
    };
    for (const std::uint64_t wideAfter : {kWideAfter, std::uint64_t{0}, std::uint64_t{5}})
    for (const std::string& text : conditions) {
        SCOPED_TRACE(fmt::format("wideAfter {}", wideAfter));
        AnnotationTable symbols;
        const ValueResult<BreakCondition> cond = BreakCondition::Parse(text, symbols);
        ASSERT_TRUE(cond.Ok) << text << ": " << cond.Error;
        const std::set<std::uint16_t> marked(std::begin(starts), std::end(starts));
        std::uint64_t expected = kSteps;  // where single steps stop (the first instruction always runs)
        for (std::uint64_t k = 1; k < kSteps; ++k) {
            if (marked.count(ref[k]->State.PC) != 0 && cond.Value.Evaluate(*ref[k])) {
                expected = k;
                break;
            }
        }

        Debugger dbg;
        for (const std::uint16_t a : starts) {
            const Result set = dbg.SetBreakpoint(a, text, symbols);
            ASSERT_TRUE(set.Ok) << set.Error;
        }
        dbg.budget = kSteps;
        dbg.wideAfter = wideAfter;
        auto m = std::make_unique<Machine>(*start);
        dbg.Begin(*m, RunKind::Run);
        const RunResult r = dbg.RunToStop(*m);
        EXPECT_EQ(r.Executed, expected) << text;
        EXPECT_EQ(r.Reason, expected < kSteps ? StopReason::Breakpoint : StopReason::Budget) << text;
        const Machine& want = *ref[expected];
        EXPECT_EQ(m->State.PC, want.State.PC) << text;
        EXPECT_EQ(m->State.A, want.State.A) << text;
        EXPECT_EQ(m->State.R, want.State.R) << text;
        EXPECT_EQ(m->State.IX, want.State.IX) << text;
        EXPECT_EQ(m->State.SP, want.State.SP) << text;
        EXPECT_EQ(PackFlags(m->State), PackFlags(want.State)) << text;
        EXPECT_EQ(m->State.TStates, want.State.TStates) << text;
        EXPECT_TRUE(m->Mem == want.Mem) << text;
        EXPECT_EQ(r.LastTStates, want.State.TStates - ref[expected - 1]->State.TStates) << text;
        const std::uint64_t hits = expected < kSteps ? 1 : 0;
        EXPECT_EQ(dbg.Breakpoints().at(want.State.PC).hits, hits) << text;
    }
}

}  // namespace
}  // namespace tolvar
