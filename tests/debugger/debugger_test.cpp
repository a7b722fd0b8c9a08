// The debugger's run logic: conditions, breakpoints, budgets, step over and
// step out, run to, watchpoints, Stop.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/flags.h"
#include "core/multi_step.h"

#include "disasm/annotation.h"
#include "debugger/debugger.h"

namespace tolvar {
namespace {

struct Fixture {
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
    AnnotationTable symbols;
    Debugger dbg;

    void Put(std::uint16_t at, std::initializer_list<int> bytes) {
        for (int b : bytes) m->Mem[at++] = static_cast<std::uint8_t>(b);
    }
    RunResult Run(RunKind kind, std::uint16_t target = 0) {
        dbg.Begin(*m, kind, target);
        return dbg.RunToStop(*m);
    }
    MachineState& S() { return m->State; }
};

TEST(DebuggerCondition, EvaluatesTable) {
    Fixture f;
    f.S().A = 5;
    f.S().B = 0x13;
    f.S().H = 0x12;
    f.S().L = 0x34;
    f.S().FlagZ = true;
    f.m->Mem[0x1234] = 0x42;
    f.m->Mem[0x4000] = 7;
    f.symbols.SetName(0x4000, "Buffer");
    const struct {
        const char* text;
        bool holds;
    } cases[] = {
        {"", true},
        {"Z", true},
        {"nz", false},
        {"NC", true},
        {"PO", true},
        {"P", true},
        {"M", false},
        {"A = 5", true},
        {"a<>5", false},
        {"A < 6 AND Z", true},
        {"A > 6 OR C", false},
        {"A >= 5 AND A <= 5", true},
        {"HL = 1234H", true},
        {"HL = $1234", true},
        {"B = &H13", true},
        // Numbers are hex as addresses are; decimal after "#".
        {"B = 13", true},
        {"B = 13h", true},
        {"B = 0x13", true},
        {"B = #13", false},
        {"B = #19", true},
        {"A = 05", true},
        {"H = 12 AND L = 34", true},
        {"HL = L1234", true},  // a generated name
        {"(HL) = 42H", true},
        {"(buffer) = 7", true},
        {"(4000H) > 7", false},
        {"A < (4000H)", true},
        {"SP = 7FFFH", true},
        {"AF = 0540H", true},
        {"C AND A = 5 OR Z", true},   // (C AND A = 5) OR Z
        {"C OR Z AND A = 9", false},  // C OR (Z AND A = 9)
        {"Z OR C AND A = 9", true},
        // The ends of the values a register holds.
        {"A < 0", false},
        {"A >= 0 AND B <= 0FFH", true},
        {"B > 0FFH", false},
        {"HL > 0FFFFH", false},
        {"HL <= 0FFFFH AND A = 5", true},
    };
    for (const auto& c : cases) {
        const ValueResult<BreakCondition> cond = BreakCondition::Parse(c.text, f.symbols);
        ASSERT_TRUE(cond.Ok) << c.text << ": " << cond.Error;
        EXPECT_EQ(cond.Value.Evaluate(*f.m), c.holds) << c.text;
    }
}

TEST(DebuggerAddresses, HexFormsAndSymbols) {
    AnnotationTable symbols;
    symbols.SetName(0x4000, "Buffer");
    symbols.SetName(0x0300, "L0200");
    const struct {
        const char* text;
        int address;  // -1: an error
    } cases[] = {
        {"1234", 0x1234}, {"0x1234", 0x1234}, {"$1234", 0x1234}, {"1234H", 0x1234}, {" ffff ", 0xFFFF},
        {"0A005H", 0xA005}, {"00001234", 0x1234}, {"buffer", 0x4000}, {"12345", -1}, {"0x", -1},
        {"", -1},         {"G1", -1},
        // Names the disassembler generates, unless a symbol has the name.
        {"L0102", 0x0102}, {"l00ff", 0x00FF}, {"L0200", 0x0300}, {"L010", -1}, {"L01020", -1}, {"LX102", -1},
    };
    for (const auto& c : cases) {
        const ValueResult<std::uint16_t> a = ParseAddressOrSymbol(c.text, symbols);
        if (c.address < 0) {
            EXPECT_FALSE(a.Ok) << c.text;
            EXPECT_FALSE(a.Error.empty()) << c.text;
        } else {
            ASSERT_TRUE(a.Ok) << c.text << ": " << a.Error;
            EXPECT_EQ(a.Value, c.address) << c.text;
        }
    }
}

TEST(DebuggerCondition, ErrorsNameTheColumnAndProblem) {
    AnnotationTable symbols;
    symbols.SetName(0x0100, "twice");
    symbols.SetName(0x0200, "TWICE");
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"A = ", "column 5: expected a number or symbol, found the end"},
        {"Q = 1", "column 1: \"Q\" is not a register"},
        {"X", "column 1: \"X\" is not a flag condition"},
        {"A == 5", "column 3: \"==\" is not a comparison: write = for equal"},
        {"A==5", "column 2: \"==\" is not a comparison"},
        {"A = 100H", "column 5: 100H is out of range (0-FFH)"},
        {"HL = 10000H", "out of range (0-FFFFH)"},
        {"A = nosuch", "column 5: unknown symbol \"nosuch\""},
        {"A = twice", "symbol \"twice\" names both 0100 and 0200"},
        {"Z AND", "column 6: expected a register, flag or (address), found the end"},
        {"Z A = 1", "column 3: expected AND, OR or the end"},
        {"A = 12G", "column 5: \"12G\" is not a number: write hex as 1F, 1FH, $1F or 0x1F, decimal as #31"},
        {"A = #1F", "\"#1F\" is not a number: # takes decimal digits (#31)"},
        {"A = 12AB", "column 5: 12AB is out of range (0-FFH)"},
        {"A = 100", "column 5: 100 is out of range (0-FFH)"},
        {"A = #256", "#256 is out of range (0-FFH)"},
        {"HL = 12345", "12345 is out of range (0-FFFFH)"},
        {"HL = DE", "column 6: \"DE\" is a register: compare a register with a number"},
        {"A = c", "\"c\" is a register"},
        {"A != 5", "column 3: \"!=\" is not a comparison: write <> for not equal"},
        {"(HL = 1", "expected \")\""},
        {"A = 1 ; x", "column 7"},
    };
    for (const auto& c : cases) {
        const ValueResult<BreakCondition> cond = BreakCondition::Parse(c.text, symbols);
        EXPECT_FALSE(cond.Ok) << c.text;
        EXPECT_NE(cond.Error.find(c.message), std::string::npos) << c.text << " gave: " << cond.Error;
    }
}

TEST(DebuggerBreakpoints, StopBeforeTheInstructionButNeverAtTheStart) {
    Fixture f;
    f.Put(0x0000, {0x3C, 0x3C, 0x3C, 0x3C, 0x76});  // INC A x4, HALT
    ASSERT_TRUE(f.dbg.SetBreakpoint(0x0000, "", f.symbols).Ok);
    ASSERT_TRUE(f.dbg.SetBreakpoint(0x0002, "", f.symbols).Ok);
    RunResult r = f.Run(RunKind::Run);  // starts on a breakpoint: it runs
    EXPECT_EQ(r.Reason, StopReason::Breakpoint);
    EXPECT_EQ(f.S().PC, 0x0002);
    EXPECT_EQ(f.S().A, 2);
    EXPECT_EQ(r.Executed, 2u);
    EXPECT_EQ(f.dbg.Breakpoints().at(0x0002).hits, 1u);

    f.dbg.EnableBreakpoint(0x0002, false);
    f.S().PC = 0;
    r = f.Run(RunKind::Run);
    EXPECT_EQ(r.Reason, StopReason::Halt);
    EXPECT_EQ(f.S().A, 6);
    EXPECT_EQ(r.Executed, 5u);

    EXPECT_FALSE(f.dbg.ToggleBreakpoint(0x0002));
    EXPECT_FALSE(f.dbg.HasBreakpoint(0x0002));
    EXPECT_TRUE(f.dbg.ToggleBreakpoint(0x0003));
}

TEST(DebuggerBreakpoints, ConditionDecidesAndBadConditionChangesNothing) {
    Fixture f;
    f.Put(0x0000, {0x3C, 0x18, 0xFD});  // loop: INC A; JR loop
    ASSERT_TRUE(f.dbg.SetBreakpoint(0x0000, "A = #10", f.symbols).Ok);
    EXPECT_FALSE(f.dbg.SetBreakpoint(0x0000, "A = ", f.symbols).Ok);
    EXPECT_EQ(f.dbg.Breakpoints().at(0x0000).conditionText, "A = #10");
    EXPECT_FALSE(f.dbg.SetBreakpoint(0x0005, "junk junk", f.symbols).Ok);
    EXPECT_FALSE(f.dbg.HasBreakpoint(0x0005));
    const RunResult r = f.Run(RunKind::Run);
    EXPECT_EQ(r.Reason, StopReason::Breakpoint);
    EXPECT_EQ(f.S().A, 10);
    EXPECT_EQ(r.Executed, 20u);
    EXPECT_EQ(f.dbg.Breakpoints().at(0x0000).hits, 1u);
}

// A second breakpoint on an address keeps the first one's condition:
// either stops, each stop counts once; one without a condition stops always.
TEST(DebuggerBreakpoints, AddingAtAnAddressCombinesTheConditions) {
    Fixture f;
    f.Put(0x0000, {0x3C, 0x18, 0xFD});  // loop: INC A; JR loop
    f.dbg.budget = 5000;
    ASSERT_TRUE(f.dbg.AddBreakpoint(0x0000, "A = 30", f.symbols).Ok);
    ASSERT_TRUE(f.dbg.AddBreakpoint(0x0000, "A = 10 AND NZ", f.symbols).Ok);
    EXPECT_FALSE(f.dbg.AddBreakpoint(0x0000, "A == 5", f.symbols).Ok);  // changes nothing
    EXPECT_EQ(f.dbg.Breakpoints().at(0x0000).conditionText, "A = 30 OR A = 10 AND NZ");
    for (const int stop : {0x10, 0x30, 0x10}) {
        const RunResult r = f.Run(RunKind::Run);
        EXPECT_EQ(r.Reason, StopReason::Breakpoint);
        EXPECT_EQ(f.S().A, stop);
    }
    EXPECT_EQ(f.dbg.Breakpoints().at(0x0000).hits, 3u);

    ASSERT_TRUE(f.dbg.AddBreakpoint(0x0000, "", f.symbols).Ok);  // always, from now on
    EXPECT_EQ(f.dbg.Breakpoints().at(0x0000).conditionText, "");
    ASSERT_TRUE(f.dbg.AddBreakpoint(0x0000, "A = 99", f.symbols).Ok);
    EXPECT_EQ(f.dbg.Breakpoints().at(0x0000).conditionText, "");
    EXPECT_EQ(f.Run(RunKind::Run).Executed, 2u);
}

// The wide loop decides most visits of a conditional breakpoint from a
// range of one register, kept in the mark bytes: every edit of the
// breakpoints, and a run target on one, must leave them right.
TEST(DebuggerBreakpoints, EditsAndTargetsKeepTheWideLoopRight) {
    Fixture f;
    f.Put(0x0000, {0x3C, 0x18, 0xFD});  // loop: INC A; JR loop
    f.dbg.wideAfter = 0;
    f.dbg.budget = 5000;
    const auto run = [&f](std::uint8_t a, RunKind kind = RunKind::Run, std::uint16_t target = 0) {
        f.S().PC = 0;
        f.S().A = a;
        return f.Run(kind, target);
    };
    ASSERT_TRUE(f.dbg.SetBreakpoint(0x0000, "A >= 0F0H", f.symbols).Ok);
    RunResult r = run(0);
    EXPECT_EQ(r.Reason, StopReason::Breakpoint);
    EXPECT_EQ(f.S().A, 0xF0);

    f.dbg.EnableBreakpoint(0x0000, false);
    EXPECT_EQ(run(0).Reason, StopReason::Budget);
    f.dbg.EnableBreakpoint(0x0000, true);
    r = run(0);
    EXPECT_EQ(r.Reason, StopReason::Breakpoint);
    EXPECT_EQ(f.S().A, 0xF0);

    ASSERT_TRUE(f.dbg.SetBreakpoint(0x0000, "A < 3 AND NZ", f.symbols).Ok);
    r = run(0x10);
    EXPECT_EQ(r.Reason, StopReason::Breakpoint);
    EXPECT_EQ(f.S().A, 1);

    // Run to the breakpoint's own address stops there, range or not; after
    // it the range applies again.
    r = run(0x10, RunKind::RunTo, 0x0000);
    EXPECT_EQ(r.Reason, StopReason::Until);
    EXPECT_EQ(r.Executed, 2u);
    r = run(0x10);
    EXPECT_EQ(r.Reason, StopReason::Breakpoint);
    EXPECT_EQ(f.S().A, 1);

    EXPECT_FALSE(f.dbg.ToggleBreakpoint(0x0000));
    EXPECT_EQ(run(0).Reason, StopReason::Budget);
    ASSERT_TRUE(f.dbg.SetBreakpoint(0x0001, "A = 7", f.symbols).Ok);
    r = run(0);
    EXPECT_EQ(r.Reason, StopReason::Breakpoint);
    EXPECT_EQ(f.S().A, 7);
    f.dbg.ClearBreakpoints();
    EXPECT_EQ(run(0).Reason, StopReason::Budget);
}

// Breakpoints set one by one keep the other slots as they are: the runs
// must match those of the same breakpoints after a full rebuild (enabling
// one refills every slot), with more ranged conditions than there are
// quick ranges, conditions replaced, and a disabled breakpoint edited.
TEST(DebuggerBreakpoints, BreakpointsSetOneByOneMatchARebuild) {
    Fixture a, b;
    for (Fixture* f : {&a, &b}) {
        for (std::uint16_t k = 0; k < 64; ++k) f->Put(k, {0x3C});  // INC A
        f->Put(64, {0x18, 0xBE});                                  // JR 0000
        f->dbg.wideAfter = 0;
        f->dbg.budget = 100000;
        ASSERT_TRUE(f->dbg.SetBreakpoint(60, "A = #99", f->symbols).Ok);
        f->dbg.EnableBreakpoint(60, false);
        for (std::uint16_t k = 0; k < 48; ++k)
            ASSERT_TRUE(f->dbg.SetBreakpoint(k, fmt::format("A = #{}", (k * 37 + 11) % 256), f->symbols).Ok);
        ASSERT_TRUE(f->dbg.SetBreakpoint(10, "", f->symbols).Ok);
        ASSERT_TRUE(f->dbg.SetBreakpoint(5, "A = 3 OR A = #200", f->symbols).Ok);
        ASSERT_TRUE(f->dbg.SetBreakpoint(30, "A >= 0F0H", f->symbols).Ok);
        ASSERT_TRUE(f->dbg.SetBreakpoint(50, "A < 2", f->symbols).Ok);
        ASSERT_TRUE(f->dbg.SetBreakpoint(60, "A = #100", f->symbols).Ok);
    }
    b.dbg.EnableBreakpoint(0, true);
    using Stop = std::tuple<StopReason, std::uint16_t, std::uint8_t, std::uint64_t>;
    std::vector<Stop> stops[2];
    for (int k = 0; k < 2; ++k) {
        Fixture& f = k == 0 ? a : b;
        for (int run = 0; run < 60; ++run) {
            const RunResult r = f.Run(RunKind::Run);
            stops[k].emplace_back(r.Reason, f.S().PC, f.S().A, r.Executed);
        }
    }
    EXPECT_EQ(stops[0], stops[1]);
    EXPECT_EQ(std::get<0>(stops[0].front()), StopReason::Breakpoint);
    EXPECT_FALSE(a.dbg.Breakpoints().at(60).enabled);
    EXPECT_EQ(a.dbg.Breakpoints().at(60).hits, 0u);
}

TEST(DebuggerRun, BudgetChunksRunToAndStop) {
    Fixture f;
    f.Put(0x0000, {0x3C, 0x18, 0xFD});
    f.dbg.budget = 1001;
    RunResult r = f.Run(RunKind::Run);
    EXPECT_EQ(r.Reason, StopReason::Budget);
    EXPECT_EQ(r.Executed, 1001u);

    // Chunks add up to the same run; Stop ends it before the next chunk.
    f.dbg.budget = kDefaultBudget;
    f.dbg.Begin(*f.m, RunKind::Run);
    r = f.dbg.Continue(*f.m, 100);
    EXPECT_EQ(r.Reason, StopReason::Running);
    r = f.dbg.Continue(*f.m, 100);
    EXPECT_EQ(r.Executed, 200u);
    f.dbg.RequestStop();
    r = f.dbg.Continue(*f.m, 100);
    EXPECT_EQ(r.Reason, StopReason::Stopped);
    EXPECT_EQ(r.Executed, 200u);
    EXPECT_FALSE(f.dbg.Active());

    f.S().PC = 0;
    r = f.Run(RunKind::RunTo, 0x0001);
    EXPECT_EQ(r.Reason, StopReason::Until);
    EXPECT_EQ(f.S().PC, 0x0001);
    EXPECT_EQ(r.Executed, 1u);
}

// A chunk goes on in the wide form of the run loop (memory, marks and
// watch bits in one array of words) once it has run `wideAfter`
// instructions. Every kind of stop must come out the same whether a run is
// all narrow, all wide or switches part way: where and why it stops, the
// machine, the memory, the T-states, the watch hit and the hit counts; and
// memory the run wrote must be back in the machine, also for a condition
// that reads it.
TEST(DebuggerRun, WideLoopStopsLikeTheNarrowOne) {
    const std::initializer_list<int> program = {
        0x31, 0x00, 0xF0,        // 0000 LD SP,F000
        0xDD, 0x21, 0x00, 0xA0,  // 0003 LD IX,A000
        0x21, 0x00, 0x80,        // 0007 LD HL,8000
        0x06, 0x00,              // 000A LD B,0
        0x7E, 0x80, 0x77, 0x23,  // 000C LD A,(HL); ADD A,B; LD (HL),A; INC HL
        0xCD, 0x40, 0x00,        // 0010 CALL 0040
        0x10, 0xF7,              // 0013 DJNZ 000C
        0x21, 0x00, 0x80,        // 0015 LD HL,8000
        0x11, 0x00, 0x90,        // 0018 LD DE,9000
        0x01, 0x00, 0x01,        // 001B LD BC,0100
        0xED, 0xB0,              // 001E LDIR
        0xDD, 0x34, 0x05,        // 0020 INC (IX+5)
        0xC3, 0x07, 0x00,        // 0023 JP 0007
    };
    struct Case {
        const char* name;
        RunKind kind;
        std::uint16_t pc, sp, target;
        std::string breakAt;  // "ADDR" or "ADDR if COND", several joined by ";", empty for none
        const char* watch;    // a watch spec, empty for none
        std::uint64_t budget;
    };
    // More conditional breakpoints than the loop has quick ranges for:
    // those past them are tested the slow way. H is never 0 here.
    std::string many = "0013 if B = 3 AND (0A005H) = 5";
    for (int at = 0x16; at < 0x40; ++at) many += fmt::format(";{:04X} if H = 0", at);
    many += ";0045 if B = 7 AND (0A005H) = 4";
    const Case cases[] = {
        {"budget", RunKind::Run, 0x0000, 0xF000, 0, "", "", 30000},
        {"many conditions", RunKind::Run, 0x0000, 0xF000, 0, many, "", kDefaultBudget},
        {"run to a breakpoint whose range fails", RunKind::RunTo, 0x0000, 0xF000, 0x000D, "000D if H = 0", "", kDefaultBudget},
        {"step over to a breakpoint whose range fails", RunKind::StepOver, 0x0060, 0xF000, 0, "0063 if A = 0FFH AND C = 0", "", kDefaultBudget},
        {"condition on memory the run wrote", RunKind::Run, 0x0000, 0xF000, 0, "000D if B = 7 AND (0A005H) = 4", "", kDefaultBudget},
        {"breakpoint", RunKind::Run, 0x0000, 0xF000, 0, "0023 if (0A005H) = 5", "", kDefaultBudget},
        {"watch write", RunKind::Run, 0x0000, 0xF000, 0, "", "A005H:1:w", kDefaultBudget},
        {"watch in a block instruction", RunKind::Run, 0x0000, 0xF000, 0, "", "9055H:2:rw", kDefaultBudget},
        {"watch read", RunKind::Run, 0x0000, 0xF000, 0, "", "80F0H:1:r", kDefaultBudget},
        {"run to", RunKind::RunTo, 0x0000, 0xF000, 0x0020, "", "", kDefaultBudget},
        {"step over a long routine", RunKind::StepOver, 0x0060, 0xF000, 0, "", "", kDefaultBudget},
        {"halt after a long routine", RunKind::Run, 0x0060, 0xF000, 0, "0013", "", kDefaultBudget},
        {"watch the first byte a push writes", RunKind::Run, 0x0000, 0xF000, 0, "", "EFFDH:1:w", kDefaultBudget},
        {"watch the first byte a return reads", RunKind::Run, 0x0000, 0xF000, 0, "", "EFFEH:1:r", kDefaultBudget},
        {"watch a push that wraps, at 0000", RunKind::Run, 0x0007, 0x0001, 0, "", "0000:1:w", kDefaultBudget},
        {"watch a push that wraps, at FFFF", RunKind::Run, 0x0007, 0x0001, 0, "", "FFFFH:1:w", kDefaultBudget},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<RunResult, std::unique_ptr<Machine>>> results;
        std::vector<std::vector<std::uint64_t>> hits;  // per form, per breakpoint
        for (const std::uint64_t wideAfter : {std::uint64_t{1} << 40, std::uint64_t{0}, std::uint64_t{1000}}) {
            Fixture f;
            f.Put(0x0000, program);
            f.Put(0x0040, {0xC5, 0x4F, 0xEE, 0x5A, 0xC1, 0xC9});  // PUSH BC; LD C,A; XOR 5AH; POP BC; RET
            f.Put(0x0060, {0xCD, 0x70, 0x00, 0x76});              // CALL 0070; HALT
            // 0070 LD B,0; LD C,40H; DJNZ $; DEC C; JR NZ,0074; RET: 16,000 instructions and more
            f.Put(0x0070, {0x06, 0x00, 0x0E, 0x40, 0x10, 0xFE, 0x0D, 0x20, 0xFB, 0xC9});
            f.S().PC = c.pc;
            f.S().SP = c.sp;
            f.S().IX = 0xA000;
            for (std::size_t from = 0; from < c.breakAt.size();) {
                std::size_t end = c.breakAt.find(';', from);
                if (end == std::string::npos) end = c.breakAt.size();
                const std::string breakAt = c.breakAt.substr(from, end - from);
                from = end + 1;
                const std::size_t cut = breakAt.find(" if ");
                const auto address = static_cast<std::uint16_t>(std::stoul(breakAt.substr(0, 4), nullptr, 16));
                const Result set =
                    f.dbg.SetBreakpoint(address, cut == std::string::npos ? "" : breakAt.substr(cut + 4), f.symbols);
                ASSERT_TRUE(set.Ok) << set.Error;
            }
            if (*c.watch != 0) {
                const ValueResult<Watchpoint> w = ParseWatchSpec(c.watch, f.symbols);
                ASSERT_TRUE(w.Ok) << w.Error;
                f.dbg.AddWatchpoint(w.Value);
            }
            f.dbg.budget = c.budget;
            f.dbg.wideAfter = wideAfter;
            results.emplace_back(f.Run(c.kind, c.target), std::move(f.m));
            hits.emplace_back();
            for (const auto& [address, bp] : f.dbg.Breakpoints()) hits.back().push_back(bp.hits);
        }
        const auto& [want, wantMachine] = results[0];
        EXPECT_NE(want.Reason, StopReason::Running) << c.name;
        for (std::size_t k = 1; k < results.size(); ++k) {
            SCOPED_TRACE(fmt::format("{}, form {}", c.name, k));
            const auto& [got, m] = results[k];
            EXPECT_EQ(got.Reason, want.Reason);
            EXPECT_EQ(got.Executed, want.Executed);
            EXPECT_EQ(got.TStates, want.TStates);
            EXPECT_EQ(got.LastTStates, want.LastTStates);
            EXPECT_EQ(got.Watch.Write, want.Watch.Write);
            EXPECT_EQ(got.Watch.Address, want.Watch.Address);
            EXPECT_EQ(got.Watch.OldValue, want.Watch.OldValue);
            EXPECT_EQ(got.Watch.NewValue, want.Watch.NewValue);
            const MachineState& a = m->State;
            const MachineState& b = wantMachine->State;
            EXPECT_EQ(std::tie(a.PC, a.SP, a.A, a.B, a.C, a.D, a.E, a.H, a.L, a.IX, a.IY, a.R, a.TStates),
                      std::tie(b.PC, b.SP, b.A, b.B, b.C, b.D, b.E, b.H, b.L, b.IX, b.IY, b.R, b.TStates));
            EXPECT_EQ(PackFlags(a), PackFlags(b));
            EXPECT_TRUE(m->Mem == wantMachine->Mem);
        }
        for (std::size_t k = 1; k < hits.size(); ++k) EXPECT_EQ(hits[k], hits[0]) << c.name;
    }

    // The budget run against the plain Multi-Step loop on the same start.
    Fixture f;
    f.Put(0x0000, program);
    f.Put(0x0040, {0xC5, 0x4F, 0xEE, 0x5A, 0xC1, 0xC9});
    Machine plain = *f.m;
    f.dbg.budget = 30000;
    f.dbg.wideAfter = 0;
    f.Run(RunKind::Run);
    RunInstructions(plain, 30000);
    EXPECT_EQ(f.S().PC, plain.State.PC);
    EXPECT_EQ(f.S().TStates, plain.State.TStates);
    EXPECT_EQ(f.S().R, plain.State.R);
    EXPECT_TRUE(f.m->Mem == plain.Mem);
}

TEST(DebuggerStepOver, NestedCallsRstAndSingleInstructions) {
    Fixture f;
    f.Put(0x0000, {0xCD, 0x10, 0x00, 0xFF, 0x76});  // CALL 0010; RST 38; HALT
    f.Put(0x0010, {0xCD, 0x20, 0x00, 0xC9});        // CALL 0020; RET
    f.Put(0x0020, {0x3E, 0x05, 0xC9});              // LD A,5; RET
    f.Put(0x0038, {0x3C, 0xC9});                    // INC A; RET
    RunResult r = f.Run(RunKind::StepOver);
    EXPECT_EQ(r.Reason, StopReason::Done);
    EXPECT_EQ(f.S().PC, 0x0003);
    EXPECT_EQ(f.S().SP, 0x7FFF);
    EXPECT_EQ(f.S().A, 5);
    EXPECT_EQ(r.Executed, 5u);
    r = f.Run(RunKind::StepOver);  // RST
    EXPECT_EQ(f.S().PC, 0x0004);
    EXPECT_EQ(f.S().A, 6);
    EXPECT_EQ(r.Executed, 3u);
    r = f.Run(RunKind::StepOver);  // not a call: one instruction
    EXPECT_EQ(r.Reason, StopReason::Halt);
    EXPECT_EQ(r.Executed, 1u);

    // A breakpoint inside the routine still stops it.
    f.S().PC = 0;
    ASSERT_TRUE(f.dbg.SetBreakpoint(0x0020, "", f.symbols).Ok);
    r = f.Run(RunKind::StepOver);
    EXPECT_EQ(r.Reason, StopReason::Breakpoint);
    EXPECT_EQ(f.S().PC, 0x0020);
    // Step out from there returns to 0013, then to 0003.
    r = f.Run(RunKind::StepOut);
    EXPECT_EQ(r.Reason, StopReason::Done);
    EXPECT_EQ(f.S().PC, 0x0013);
    r = f.Run(RunKind::StepOut);
    EXPECT_EQ(f.S().PC, 0x0003);
    EXPECT_EQ(f.S().SP, 0x7FFF);
}

// Chip mode runs DD before CALL as one instruction, the call included.
TEST(DebuggerStepOver, ChipModeCallBehindAPrefix) {
    for (const bool chip : {true, false}) {
        Fixture f;
        f.S().Chip = chip;
        f.Put(0x0000, {0xDD, 0xCD, 0x10, 0x00, 0x76});  // DD; CALL 0010; HALT
        f.Put(0x0010, {0x3E, 0x05, 0xC9});              // LD A,5; RET
        const RunResult r = f.Run(RunKind::StepOver);
        if (chip) {
            EXPECT_EQ(r.Reason, StopReason::Done);
            EXPECT_EQ(f.S().PC, 0x0004);
            EXPECT_EQ(f.S().A, 5);
            EXPECT_EQ(r.Executed, 3u);
        } else {  // DD CD is two bytes that do nothing
            EXPECT_EQ(f.S().PC, 0x0002);
            EXPECT_EQ(r.Executed, 1u);
        }
    }
}

TEST(DebuggerStepOver, RecursionWrapAndPoppedReturnAddress) {
    Fixture f;
    // 0000 LD B,3; CALL 0010; HALT. 0010 DEC B; JR Z,0016; CALL 0010; RET.
    f.Put(0x0000, {0x06, 0x03, 0xCD, 0x10, 0x00, 0x76});
    f.Put(0x0010, {0x05, 0x28, 0x03, 0xCD, 0x10, 0x00, 0xC9});
    // Into the first frame one instruction at a time.
    f.dbg.budget = 1;
    f.Run(RunKind::Run);  // LD B,3
    f.Run(RunKind::Run);  // CALL 0010
    f.Run(RunKind::Run);  // DEC B
    f.Run(RunKind::Run);  // JR Z not taken
    ASSERT_EQ(f.S().PC, 0x0013);
    f.dbg.budget = kDefaultBudget;
    // Deeper frames return to 0016 with a lower SP first: no stop there.
    RunResult r = f.Run(RunKind::StepOver);
    EXPECT_EQ(r.Reason, StopReason::Done);
    EXPECT_EQ(f.S().PC, 0x0016);
    EXPECT_EQ(f.S().SP, 0x7FFD);
    EXPECT_EQ(f.S().B, 0);

    // A call at FFFD returns to 0000.
    Fixture w;
    w.Put(0xFFFD, {0xCD, 0x10, 0x00});
    w.Put(0x0010, {0xC9});
    w.S().PC = 0xFFFD;
    r = w.Run(RunKind::StepOver);
    EXPECT_EQ(r.Reason, StopReason::Done);
    EXPECT_EQ(w.S().PC, 0x0000);
    EXPECT_EQ(r.Executed, 2u);

    // A routine that pops its return address and jumps back through it
    // stops there (same PC, same SP); one that goes elsewhere runs to the
    // budget.
    Fixture p;
    p.Put(0x0000, {0xCD, 0x10, 0x00, 0x76});
    p.Put(0x0010, {0xE1, 0xE9});  // POP HL; JP (HL)
    r = p.Run(RunKind::StepOver);
    EXPECT_EQ(r.Reason, StopReason::Done);
    EXPECT_EQ(p.S().PC, 0x0003);
    p.S().PC = 0;
    p.Put(0x0010, {0xE1, 0x18, 0xFE});  // POP HL; JR $
    p.dbg.budget = 500;
    r = p.Run(RunKind::StepOver);
    EXPECT_EQ(r.Reason, StopReason::Budget);
}

TEST(DebuggerWatch, WritesReadsAndBlockInstructions) {
    Fixture f;
    // LD HL,0100; LD DE,0200; LD BC,4; LDIR; HALT
    f.Put(0x0000, {0x21, 0x00, 0x01, 0x11, 0x00, 0x02, 0x01, 0x04, 0x00, 0xED, 0xB0, 0x76});
    f.Put(0x0100, {0x11, 0x22, 0x33, 0x44});
    ValueResult<Watchpoint> w = ParseWatchSpec("202H:2:w", f.symbols);
    ASSERT_TRUE(w.Ok) << w.Error;
    f.dbg.AddWatchpoint(w.Value);
    RunResult r = f.Run(RunKind::Run);
    EXPECT_EQ(r.Reason, StopReason::Watch);
    EXPECT_EQ(f.S().PC, 0x000B);  // after the whole LDIR
    EXPECT_EQ(f.S().C, 0);
    EXPECT_EQ(r.Watch.Address, 0x0202);
    EXPECT_EQ(r.Watch.OldValue, 0x00);
    EXPECT_EQ(r.Watch.NewValue, 0x33);
    EXPECT_TRUE(r.Watch.Write);
    f.dbg.RemoveWatchpoint(0);

    // Reads, not fetches: a read watch on the code itself never fires;
    // LD A,(nn) does. A write of the same value still counts.
    Fixture g;
    g.Put(0x0000, {0x00, 0x00, 0x3A, 0x00, 0x03, 0x32, 0x00, 0x04, 0x76});  // NOP NOP LD A,(0300) LD (0400),A
    w = ParseWatchSpec("0:5:r", g.symbols);
    ASSERT_TRUE(w.Ok);
    g.dbg.AddWatchpoint(w.Value);
    w = ParseWatchSpec("300H:1:rw", g.symbols);
    ASSERT_TRUE(w.Ok);
    g.dbg.AddWatchpoint(w.Value);
    r = g.Run(RunKind::Run);
    EXPECT_EQ(r.Reason, StopReason::Watch);
    EXPECT_FALSE(r.Watch.Write);
    EXPECT_EQ(r.Watch.Address, 0x0300);
    EXPECT_EQ(g.S().PC, 0x0005);
    w = ParseWatchSpec("400H", g.symbols);
    ASSERT_TRUE(w.Ok);
    g.dbg.AddWatchpoint(w.Value);
    r = g.Run(RunKind::Run);
    EXPECT_EQ(r.Reason, StopReason::Watch);
    EXPECT_EQ(r.Watch.Address, 0x0400);
    EXPECT_EQ(r.Watch.NewValue, 0x00);

    // The stack: CALL writes SP-1 first.
    Fixture s;
    s.Put(0x0000, {0xCD, 0x10, 0x00});
    w = ParseWatchSpec("7FFDH:2", s.symbols);
    ASSERT_TRUE(w.Ok);
    s.dbg.AddWatchpoint(w.Value);
    r = s.Run(RunKind::Run);
    EXPECT_EQ(r.Reason, StopReason::Watch);
    EXPECT_EQ(r.Watch.Address, 0x7FFE);
    EXPECT_EQ(r.Executed, 1u);
}

TEST(DebuggerWatch, SpecErrors) {
    AnnotationTable symbols;
    symbols.SetName(0x1234, "buf");
    const ValueResult<Watchpoint> w = ParseWatchSpec("buf:10H:rw", symbols);
    ASSERT_TRUE(w.Ok) << w.Error;
    EXPECT_EQ(w.Value.address, 0x1234);
    EXPECT_EQ(w.Value.length, 16u);
    EXPECT_EQ(w.Value.access, kWatchReadWrite);
    for (const char* bad : {"", "xyz", "10000H", "100H:0", "100H:10:q", "100H:1:r:w", "100H:10001H"}) {
        const ValueResult<Watchpoint> refused = ParseWatchSpec(bad, symbols);
        EXPECT_FALSE(refused.Ok) << bad;
        EXPECT_FALSE(refused.Error.empty());
        EXPECT_EQ(refused.Value.address, 0) << bad;  // nothing of what was read before the failure
    }
}

}  // namespace
}  // namespace tolvar
