// Breakpoint conditions read every register, flag and memory form the
// grammar names, with every operator, and leave an OR group at its first
// failing test: checked against the values set in the machine.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>

#include "core/flags.h"
#include "disasm/annotation.h"
#include "workbench/debugger.h"

namespace tolvar {
namespace {

bool Holds(const Machine& m, const std::string& text) {
    AnnotationTable symbols;
    std::string error;
    const std::optional<BreakCondition> cond = BreakCondition::Parse(text, symbols, error);
    EXPECT_TRUE(cond) << text << ": " << error;
    return cond && cond->Evaluate(m);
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

}  // namespace
}  // namespace tolvar
