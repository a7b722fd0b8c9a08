// Debugger runs with the CP/M environment serving BDOS calls: the call
// counts as the JP at 0005 exactly as in the plain CP/M run, breakpoints
// and step over work around it, a run waiting for input resumes with its
// state, and the window's console session wires it up.

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/cpm.h"
#include "workbench/console.h"
#include "debugger/debugger.h"
#include "workbench/workbench.h"
#include "tests/support/test_console.h"

namespace tolvar {
namespace {

using TestConsole = testing_support::TestConsole;

// At 0100: print 'A' and 'B' with function 2, read a key with function 1,
// then RET (to 0000: the warm boot).
//   0100 LD C,2 / LD E,'A' / CALL 5 / LD C,2 / LD E,'B' / CALL 5
//   010E LD C,1 / CALL 5 / RET
constexpr std::initializer_list<int> kProgram = {0x0E, 0x02, 0x1E, 0x41, 0xCD, 0x05, 0x00, 0x0E, 0x02, 0x1E,
                                                 0x42, 0xCD, 0x05, 0x00, 0x0E, 0x01, 0xCD, 0x05, 0x00, 0xC9};

struct CpmFixture {
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
    TestConsole console;
    CpmEnvironment env{console};
    Debugger dbg;

    explicit CpmFixture(std::initializer_list<int> program = kProgram) {
        env.SetUp(*m, {});
        std::uint16_t at = kCpmTpa;
        for (int b : program) m->Mem[at++] = static_cast<std::uint8_t>(b);
        m->State.PC = kCpmTpa;
        dbg.SetCpm(&env);
    }
    RunResult Run(RunKind kind = RunKind::Run, std::uint16_t target = 0) {
        dbg.Begin(*m, kind, target);
        return dbg.RunToStop(*m);
    }
};

// The same program through CpmEnvironment::Run and through the debugger,
// whole and one instruction per Continue: the same output, count, R,
// T-states and registers at every stop.
TEST(DebuggerCpm, CountsTheCallAsThePlainCpmRunDoes) {
    for (std::uint64_t chunk : {std::uint64_t{1}, std::uint64_t{3}, kRunChunk}) {
        SCOPED_TRACE(chunk);
        CpmFixture plain, debugged;
        plain.console.input = {'x'};
        debugged.console.input = {'x'};
        const CpmRunResult p = plain.env.Run(*plain.m, 1000);
        debugged.dbg.Begin(*debugged.m, RunKind::Run);
        RunResult d;
        do d = debugged.dbg.Continue(*debugged.m, chunk);
        while (d.Reason == StopReason::Running);
        EXPECT_EQ(p.Stop, CpmStop::WarmBoot);
        EXPECT_EQ(d.Reason, StopReason::Ended);
        EXPECT_EQ(d.Cpm, CpmStop::WarmBoot);
        EXPECT_EQ(StopReasonName(d.Reason), "warmboot");
        EXPECT_EQ(debugged.console.out, "ABx");
        EXPECT_EQ(d.Executed, p.Executed);
        EXPECT_EQ(d.Executed, 13u);  // 3 x (2 or 1 loads, CALL, the call) + RET + JP FF03
        EXPECT_EQ(debugged.m->State.TStates, plain.m->State.TStates);
        EXPECT_EQ(d.TStates, plain.m->State.TStates);
        EXPECT_EQ(debugged.m->State.R, plain.m->State.R);
        EXPECT_EQ(debugged.m->State.PC, plain.m->State.PC);
        EXPECT_EQ(debugged.m->State.SP, plain.m->State.SP);
        EXPECT_EQ(debugged.m->State.A, plain.m->State.A);
    }
}

TEST(DebuggerCpm, BreakpointAtTheEntryStopsBeforeTheCallAndStepOverRunsIt) {
    CpmFixture f;
    f.console.input = {'x'};
    f.dbg.ToggleBreakpoint(kCpmBdosCall);
    RunResult r = f.Run();
    EXPECT_EQ(r.Reason, StopReason::Breakpoint);
    EXPECT_EQ(f.m->State.PC, kCpmBdosCall);
    EXPECT_EQ(f.console.out, "");
    r = f.Run();  // the run's first instruction runs: the call, then on to the next CALL 5
    EXPECT_EQ(r.Reason, StopReason::Breakpoint);
    EXPECT_EQ(f.console.out, "A");
    EXPECT_EQ(r.Executed, 4u);  // the call, LD, LD, CALL

    // A step over of CALL 5: the whole call, stopping after it.
    f.dbg.ClearBreakpoints();
    f.m->State.PC = 0x010B;
    r = f.Run(RunKind::StepOver);
    EXPECT_EQ(r.Reason, StopReason::Done);
    EXPECT_EQ(f.m->State.PC, 0x010E);
    EXPECT_EQ(r.Executed, 2u);
    EXPECT_EQ(r.TStates, 17u + 10u);  // CALL, then the call as one JP
    EXPECT_EQ(f.console.out, "AB");

    // F10 on the JP at 0005 itself: a single step, and the call is its work.
    f.m->State.C = 2;
    f.m->State.E = 'C';
    f.m->State.SP = static_cast<std::uint16_t>(f.m->State.SP - 2);
    f.m->Mem[f.m->State.SP] = 0x07;
    f.m->Mem[f.m->State.SP + 1] = 0x01;
    f.m->State.PC = kCpmBdosCall;
    r = f.Run(RunKind::StepOver);
    EXPECT_EQ(r.Reason, StopReason::Done);
    EXPECT_EQ(r.Executed, 1u);
    EXPECT_EQ(f.m->State.PC, 0x0107);
    EXPECT_EQ(f.console.out, "ABC");
}

// The budget running out on the JP at 0005: the call is served (the run
// never stops inside it), as in the plain CP/M run.
TEST(DebuggerCpm, BudgetEndingOnTheJumpServesTheCall) {
    CpmFixture f, plain;
    f.dbg.budget = 4;
    const RunResult r = f.Run();
    EXPECT_EQ(r.Reason, StopReason::Budget);
    EXPECT_EQ(f.m->State.PC, 0x0107);
    EXPECT_EQ(f.console.out, "A");
    const CpmRunResult p = plain.env.Run(*plain.m, 4);
    EXPECT_EQ(p.Executed, r.Executed);
    EXPECT_EQ(plain.m->State.TStates, f.m->State.TStates);
}

// Function 1 with no key: the run stops with PC back at 0005, the JP not
// counted; a key and Resume go on with the run's state: the step over's
// target, and no second stop at a breakpoint on 0005.
TEST(DebuggerCpm, WaitingForInputResumesTheSameRun) {
    CpmFixture f;
    f.m->State.PC = 0x010E;  // LD C,1 / CALL 5 / RET
    f.dbg.ToggleBreakpoint(kCpmBdosCall);
    RunResult r = f.Run();
    EXPECT_EQ(r.Reason, StopReason::Breakpoint);
    const std::uint64_t t0 = f.m->State.TStates;
    const std::uint8_t r0 = f.m->State.R;
    r = f.Run();  // the JP runs as the run's first instruction, then waits
    EXPECT_EQ(r.Reason, StopReason::Cpm);
    EXPECT_EQ(r.Cpm, CpmStop::NeedInput);
    EXPECT_EQ(StopReasonName(r.Reason), "cpm");
    EXPECT_EQ(r.Executed, 0u);
    EXPECT_EQ(f.m->State.PC, kCpmBdosCall);
    EXPECT_EQ(f.m->State.TStates, t0);
    EXPECT_EQ(f.m->State.R, r0);
    EXPECT_EQ(Debugger::Describe(r, *f.m), "Waiting for console input");
    EXPECT_TRUE(f.dbg.WaitingForInput());

    f.console.input = {'q'};
    ASSERT_TRUE(f.dbg.Resume(*f.m));
    r = f.dbg.RunToStop(*f.m);
    EXPECT_EQ(r.Reason, StopReason::Ended);  // not stopped again at 0005: on to the warm boot
    EXPECT_EQ(r.Executed, 3u);               // the call, RET, JP FF03
    EXPECT_EQ(f.m->State.TStates, t0 + 10 + 10 + 10);
    EXPECT_EQ(f.console.out, "q");
    EXPECT_FALSE(f.dbg.Resume(*f.m));  // nothing waits now
}

// The BIOS's CONIN with no key: the run waits on the vector with the CALL
// counted, and a key resumes it there.
TEST(DebuggerCpm, WaitingAtBiosConinResumes) {
    CpmFixture f({0xCD, 0x09, 0xFF, 0xC9});  // CALL CONIN / RET
    RunResult r = f.Run();
    EXPECT_EQ(r.Cpm, CpmStop::NeedInput);
    EXPECT_EQ(r.Executed, 1u);
    EXPECT_EQ(f.m->State.PC, 0xFF09);
    EXPECT_TRUE(f.dbg.WaitingForInput());

    f.console.input = {'k'};
    ASSERT_TRUE(f.dbg.Resume(*f.m));
    r = f.dbg.RunToStop(*f.m);
    EXPECT_EQ(r.Reason, StopReason::Ended);
    EXPECT_EQ(f.m->State.A, 'k');
}

TEST(DebuggerCpm, StepOverKeepsItsTargetWhileWaiting) {
    CpmFixture f;
    f.m->State.PC = 0x0110;  // CALL 5 with C = 1 below
    f.m->State.C = 1;
    const std::uint16_t sp = f.m->State.SP;
    RunResult r = f.Run(RunKind::StepOver);
    EXPECT_EQ(r.Cpm, CpmStop::NeedInput);
    EXPECT_EQ(r.Executed, 1u);  // the CALL
    f.console.input = {'k'};
    ASSERT_TRUE(f.dbg.Resume(*f.m));
    r = f.dbg.RunToStop(*f.m);
    EXPECT_EQ(r.Reason, StopReason::Done);
    EXPECT_EQ(r.Executed, 2u);
    EXPECT_EQ(f.m->State.PC, 0x0113);
    EXPECT_EQ(f.m->State.SP, sp);
    EXPECT_EQ(f.m->State.A, 'k');

    // Moved away from 0005 meanwhile: Resume refuses and drops the run.
    f.m->State.PC = 0x0110;
    r = f.Run(RunKind::StepOver);
    ASSERT_TRUE(f.dbg.WaitingForInput());
    f.m->State.PC = 0x0100;
    EXPECT_FALSE(f.dbg.Resume(*f.m));
    EXPECT_FALSE(f.dbg.WaitingForInput());
}

// Function 10's buffer is written by the BDOS, not by an instruction: not
// watched. The program's own read of it is.
TEST(DebuggerCpm, BdosWritesAreNotWatched) {
    // LD C,10 / LD DE,0200 / CALL 5 / LD A,(0201) / RET
    CpmFixture f({0x0E, 0x0A, 0x11, 0x00, 0x02, 0xCD, 0x05, 0x00, 0x3A, 0x01, 0x02, 0xC9});
    f.m->Mem[0x0200] = 4;
    f.console.input = {'h', 'i', '\r'};
    f.dbg.AddWatchpoint({0x0201, 3, kWatchReadWrite, true});
    const RunResult r = f.Run();
    EXPECT_EQ(r.Reason, StopReason::Watch);
    EXPECT_EQ(f.m->State.PC, 0x010B);
    EXPECT_FALSE(r.Watch.Write);
    EXPECT_EQ(r.Watch.Address, 0x0201);
    EXPECT_EQ(r.Watch.NewValue, 2);
    EXPECT_EQ(f.m->Mem[0x0202], 'h');
}

TEST(DebuggerCpm, UnsupportedCallsAndFunctionZero) {
    CpmFixture f({0x0E, 0x0F, 0xCD, 0x05, 0x00});  // function 15: open file
    RunResult r = f.Run();
    EXPECT_EQ(r.Reason, StopReason::Cpm);
    EXPECT_EQ(r.Cpm, CpmStop::Unsupported);
    EXPECT_NE(r.CpmMessage.find("BDOS function 15"), std::string::npos) << r.CpmMessage;
    EXPECT_NE(Debugger::Describe(r, *f.m).find("BDOS function 15 (0FH) is not supported"), std::string::npos);

    CpmFixture zero({0x0E, 0x00, 0xCD, 0x05, 0x00});
    r = zero.Run();
    EXPECT_EQ(r.Reason, StopReason::Ended);
    EXPECT_EQ(r.Cpm, CpmStop::SystemReset);
    EXPECT_EQ(r.Executed, 3u);
    EXPECT_EQ(Debugger::Describe(r, *zero.m), "Program ended (BDOS function 0) after 3 instructions, 34 T-states");

    // Without an environment the HALT at FE06 is a HALT.
    CpmFixture bare;
    bare.dbg.SetCpm(nullptr);
    r = bare.Run();
    EXPECT_EQ(r.Reason, StopReason::Halt);
    EXPECT_EQ(bare.m->State.PC, kCpmBdos);
    EXPECT_EQ(bare.console.out, "");
}

// The window's session: the box hands the environment to the debugger; a
// key typed into the console resumes a debugger run that waits.
TEST(DebuggerCpm, ConsoleSessionServesDebuggerRunsAndResumesThem) {
    auto bench = std::make_unique<Workbench>();
    std::uint16_t at = kCpmTpa;
    for (int b : kProgram) bench->machine.Mem[at++] = static_cast<std::uint8_t>(b);
    bench->machine.State.PC = kCpmTpa;
    SetCpmEnabled(*bench, true);
    EXPECT_EQ(bench->debugger.Cpm(), &bench->cpm.environment);
    bench->debugger.Begin(bench->machine, RunKind::Run);
    RunResult r = bench->debugger.RunToStop(bench->machine);
    EXPECT_EQ(r.Cpm, CpmStop::NeedInput);
    EXPECT_EQ(bench->cpm.console.screen.Text().substr(0, 2), u"AB");

    const CpmStepResult report = TypeConsoleKey(*bench, 'z');
    EXPECT_TRUE(report.ResumeDebugRun);
    EXPECT_FALSE(report.Ran);
    r = bench->debugger.RunToStop(bench->machine);
    EXPECT_EQ(r.Reason, StopReason::Ended);
    EXPECT_EQ(bench->cpm.console.screen.Text().substr(0, 3), u"ABz");

    // A Single Step meanwhile takes over from a waiting run.
    bench->machine.State.PC = 0x010E;
    bench->debugger.Begin(bench->machine, RunKind::Run);
    bench->debugger.RunToStop(bench->machine);
    ASSERT_TRUE(bench->debugger.WaitingForInput());
    CpmSingleStep(*bench);
    EXPECT_FALSE(bench->debugger.WaitingForInput());

    SetCpmEnabled(*bench, false);
    EXPECT_EQ(bench->debugger.Cpm(), nullptr);
}

}  // namespace
}  // namespace tolvar
