// The window's operations report what they changed; both windows redraw
// from that alone, so a missing flag is a view left stale.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cpu.h"
#include "core/registers.h"
#include "workbench/operations.h"

namespace tolvar {
namespace {

// Answers both dialogs with the one path it was built with and ignores the text passed in; nullopt
// plays a user who cancels.
class OneAnswer : public FileDialogs {
public:
    explicit OneAnswer(std::optional<std::string> path) : path_(std::move(path)) {}
    std::optional<std::string> Open(std::string_view) override { return path_; }
    std::optional<std::string> Save(std::string_view) override { return path_; }

private:
    std::optional<std::string> path_;
};

// GoogleTest builds a new fixture for each test, so registers, memory, breakpoints and symbols
// changed in one test never reach the next.
class Operations : public ::testing::Test {
protected:
    void SetUp() override { bench_.StartUp(); }
    // Binary mode keeps CR LF pairs and high bytes exactly as the test spells them. The stream is
    // a temporary, so the file is flushed and closed before the path is returned. The file names
    // share one temporary directory, so a new test needs names of its own.
    std::string Write(const char* name, const std::string& text) {
        const auto path = std::filesystem::path(::testing::TempDir()) / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    Workbench bench_;
};

TEST_F(Operations, StepsRedrawEverythingAndTheHubTellsEveryListenerInOrder) {
    std::vector<int> heard;
    // Pushes 1 only if FollowPc arrives set, so the expected {1, 2} proves both the order of the
    // listeners and that the published flags reach them. It also shows that StepOnce publishes
    // nothing itself: the caller has to.
    bench_.hub.Listen([&](const Changes& c) { heard.push_back(c.FollowPc ? 1 : 0); });
    bench_.hub.Listen([&](const Changes&) { heard.push_back(2); });

    const Changes c = StepOnce(bench_);  // NOP at 0000
    EXPECT_TRUE(c.Registers && c.Memory && c.Pane && c.Marks && c.Breakpoints && c.FollowPc);
    EXPECT_EQ(c.Status, std::optional<std::string>("PC 0001"));
    EXPECT_FALSE(c.StatusError);
    EXPECT_EQ(c.LastTStates, std::optional<std::uint64_t>(4));
    EXPECT_TRUE(bench_.changes.RegisterMarked(bench_.machine.State, RegisterField::PC));
    bench_.hub.Publish(c);
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));

    const Changes bad = StepMany(bench_, "x");
    EXPECT_TRUE(bad.StatusError);
    EXPECT_FALSE(bad.LastTStates.has_value());  // Multi-Step leaves the last instruction's count
}

TEST_F(Operations, RegisterEditsAndResetRedrawWhatTheyTouch) {
    // The flags are held as separate fields, so writing the byte FF to F has to reach FlagZ as
    // well. An edit of a register other than PC neither moves the pane nor writes a status line.
    Changes c = EditRegister(bench_, RegisterField::F, 0xFF);
    EXPECT_TRUE(c.Registers && c.Marks);
    EXPECT_FALSE(c.Pane || c.FollowPc || c.Status);
    EXPECT_TRUE(bench_.machine.State.FlagZ);

    c = EditRegister(bench_, RegisterField::PC, 0x1234);  // the pane follows PC, as after a run
    EXPECT_TRUE(c.Pane && c.FollowPc);
    EXPECT_EQ(c.Status, std::optional<std::string>("PC 1234"));

    // An arbitrary count that a reset must leave alone. PC is still 1234 from the edit above, so
    // finding it at 0 shows that the reset did run.
    bench_.machine.State.TStates = 99;
    c = ResetCpu(bench_);
    EXPECT_EQ(bench_.machine.State.PC, 0);
    EXPECT_EQ(bench_.machine.State.TStates, 99u);
    EXPECT_EQ(c.Status, std::optional<std::string>("CPU reset: start-up registers, memory unchanged"));
}

// The "Z80 chip" check box: the mode shows in the Debug window's title,
// Reset CPU keeps it, and the debugger's runs (breakpoint conditions and
// watchpoints in both of its loops) end as a plain chip run does.
TEST_F(Operations, ChipModeIsKeptAndTheDebuggerRunsIt) {
    // LD IX,1000 / loop: INC (IX-01) / ADD A,IXL / BIT 3,(HL) / DJNZ loop / HALT
    const std::vector<std::uint8_t> program = {0xDD, 0x21, 0x00, 0x10, 0xDD, 0x34, 0xFF,
                                               0xDD, 0x85, 0xCB, 0x5E, 0x10, 0xF7, 0x76};
    // Chip mode goes on before the reset, since the point is that ResetCpu keeps it. The ASSERT
    // below ends the test if it does not, as the later comparison would then be run in the wrong
    // mode.
    Changes c = SetChipMode(bench_, true);
    EXPECT_TRUE(c.Registers);
    EXPECT_EQ(DebugWindowTitle(bench_.machine.State), "Debug - Z80 chip");
    ResetCpu(bench_);
    ASSERT_TRUE(bench_.machine.State.Chip);
    for (std::size_t k = 0; k < program.size(); ++k) bench_.machine.Mem[0x100 + k] = program[k];
    bench_.machine.State.PC = 0x100;
    // The reference result: a copy taken once the program and PC are in place, run by the bare Cpu
    // without a debugger.
    Machine plain = bench_.machine;
    Cpu(plain).Run(1000);

    for (const std::uint64_t wideAfter : {std::uint64_t{1000}, std::uint64_t{0}}) {
        SCOPED_TRACE(wideAfter);
        // Each round starts from a new copy of the same machine, so the second run does not begin
        // where the first one halted.
        Machine m = bench_.machine;
        Debugger& dbg = bench_.debugger;
        // The debugger belongs to the bench and outlives the round, so the previous round's
        // breakpoint is cleared here and its watchpoint is removed at the end of the loop body.
        dbg.ClearBreakpoints();
        // 0104 is the head of the loop: DJNZ ends at 010D and its F7 is -9, which leads back to
        // 0104. The condition is therefore evaluated on every pass. IXL is 00, so ADD A,IXL never
        // changes A.
        ASSERT_TRUE(dbg.SetBreakpoint(0x104, "A = 1", bench_.annotations).Ok);  // never holds
        // The program's only write is INC (IX-01), at 0FFF, so the watchpoint at 2000 is armed
        // throughout without stopping the run.
        dbg.AddWatchpoint(Watchpoint{0x2000, 1, kWatchWrite, true});  // never written
        dbg.wideAfter = wideAfter;
        dbg.Begin(m, RunKind::Run);
        const RunResult r = dbg.RunToStop(m);
        EXPECT_EQ(r.Reason, StopReason::Halt);
        for (std::size_t k = 0; k < kRegisterCount; ++k) {
            const auto id = static_cast<Register>(k);
            EXPECT_EQ(RegisterValue(m.State, id), RegisterValue(plain.State, id)) << RegisterInfoOf(id).name;
        }
        // On a Z80, BIT 3,(HL) takes flag bits 3 and 5 from the high byte of WZ, so a debugger
        // loop that lost WZ would also end with a different F.
        EXPECT_EQ(m.State.WZ, plain.State.WZ);
        EXPECT_EQ(m.State.TStates, plain.State.TStates);
        dbg.RemoveWatchpoint(0);
    }
    SetChipMode(bench_, false);
    EXPECT_EQ(DebugWindowTitle(bench_.machine.State), "Debug");
}

TEST_F(Operations, LoadsSetTheStartBoxAndSayWhatWentWrong) {
    // A cancelled dialog must come back as a Changes with nothing to redraw and no message.
    OneAnswer none(std::nullopt);
    const Changes cancelled = LoadImageFile(bench_, ImageKind::Hex, none);
    EXPECT_FALSE(cancelled.Status || cancelled.Registers || cancelled.Memory);

    // The file holds just the HEX end record. That still counts as a load, with a full redraw and
    // a count of 0 bytes.
    OneAnswer empty(Write("empty.hex", ":00000001FF\r\n"));
    Changes c = LoadImageFile(bench_, ImageKind::Hex, empty);
    EXPECT_TRUE(c.Registers && c.Memory && c.Pane && c.Marks);
    EXPECT_EQ(c.StartBox, std::optional<std::string>(""));
    EXPECT_EQ(c.Status, std::optional<std::string>("Loaded " + *empty.Open("") + ": 0 bytes"));

    // The length is passed because the text contains zero bytes, at which a plain C string would
    // end. Eight bytes are header, and its first word, 23 01 with the low byte first, becomes PC
    // 0123. That leaves AA as the 1 byte reported.
    OneAnswer bin(Write("p.bin", std::string("\x23\x01\0\0\x23\x01\0\0\xAA", 9)));
    c = LoadImageFile(bench_, ImageKind::Bin, bin);
    EXPECT_EQ(c.StartBox, std::optional<std::string>("0100"));
    EXPECT_EQ(bench_.machine.State.PC, 0x0123);
    EXPECT_EQ(c.Status, std::optional<std::string>("Loaded " + *bin.Open("") + ": 1 byte"));

    // Raw bytes read as BIN: loaded as ever, and the status line says so.
    OneAnswer raw(Write("raw.bin", std::string("\x3E\0\0\0\x06\0\0\0\x3E\x42\x76", 11)));
    c = LoadImageFile(bench_, ImageKind::Bin, raw);
    // StatusError here marks a warning, not a refusal: the registers are still redrawn, and PC is
    // 003E from the first two bytes.
    EXPECT_TRUE(c.StatusError && c.Registers);
    EXPECT_EQ(bench_.machine.State.PC, 0x003E);
    EXPECT_EQ(c.Status, std::optional<std::string>(
                            "Loaded " + *raw.Open("") +
                            "; warning: the BIN header declares no bytes but 3 follow it: if the file is raw bytes, load "
                            "it with Load CPM (at 0100) or as Intel HEX with Load Hex"));

    OneAnswer missing((std::filesystem::path(::testing::TempDir()) / "no such.com").string());
    c = LoadImageFile(bench_, ImageKind::Cpm, missing);
    EXPECT_TRUE(c.StatusError);
    EXPECT_FALSE(c.Registers || c.Memory || c.StartBox);
}

// Assemble File reads a source an editor saved with a byte-order mark as
// without it: the first line's label is defined and listed plainly.
TEST_F(Operations, AssemblySkipsAByteOrderMark) {
    FileAssemblyRequest request;
    // The \xBF escape ends at the S because S is no hex digit; a label starting with A to F would
    // be swallowed by it.
    request.SourcePath = Write("bom.z80", "\xEF\xBB\xBFSTART:  JP START\r\n        END START\r\n");
    request.ListingPath = Write("bom.lst", "");
    request.ObjectPath = Write("bom.hex", "");
    request.ShowAssembly = true;
    const FileAssemblyOutcome out = AssembleSourceFile(bench_, request);
    EXPECT_EQ(out.Label, "Assembly Complete");
    ASSERT_TRUE(out.ListingText);
    EXPECT_EQ(out.ListingText->find("\xEF\xBB\xBF"), std::string::npos);
    EXPECT_NE(out.ListingText->find("START:  JP START"), std::string::npos) << *out.ListingText;
    // Without an ORG the code starts at 0000, so that is where the label must be.
    EXPECT_EQ(bench_.annotations.Name(0x0000), "START");
}

// Text typed or pasted into a box comes back on the status line escaped and
// cut: one short line of printable ASCII, whatever the box held.
TEST_F(Operations, StatusLinesQuoteBoxesShortAndEscaped) {
    // Mixes an escape character, a newline and a byte above 7F, which must come back as \x1B, \x0A
    // and \xE9, with enough Zs to force the cut.
    const std::string typed = "\x1B[2J\n\xE9" + std::string(100000, 'Z');
    OneAnswer never(std::nullopt);
    // The operations run while this list is being built, one after another on the same bench; the
    // loop below only checks the stored results.
    const std::vector<std::pair<const char*, Changes>> cases = {
        {"Multi-Step: \"\\x1B[2J\\x0A\\xE9ZZ", StepMany(bench_, typed)},
        {"No control code stored: \"\\x1B", EditControlLetter(bench_, typed, typed).changes},
        {"No symbol stored: \"\\x1B", EditSymbolName(bench_, typed, "NAME")},
        {"Save Hex: not saved: the save start address \"\\x1B",
         SaveImageFile(bench_, ImageKind::Hex, typed, "0100", never)},
        {"Save Source: not saved: the save end address \"\\x1B", SaveSourceRange(bench_, "0100", typed, never)},
        {"Line not assembled: address \"\\x1B", AssembleTypedLine(bench_, typed, "NOP").changes},
        {"### Undefined Symbol Referenced - \\x1B", AssembleTypedLine(bench_, "1000", " JP " + typed).changes},
    };
    for (const auto& [start, c] : cases) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(c.Status);
        EXPECT_TRUE(c.StatusError);
        const std::string& status = *c.Status;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(status.rfind(start, 0), 0u) << status.substr(0, 200);
        EXPECT_NE(status.find("ZZZ..."), std::string::npos) << status.substr(0, 200);
        EXPECT_LE(status.size(), 240u) << status.substr(0, 300);  // two quotes at most
        // Where char is signed, E9 is negative and fails the first comparison; where it is
        // unsigned, it fails the second.
        EXPECT_TRUE(std::all_of(status.begin(), status.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; }));
    }
    // Ordinary text is quoted as it was.
    EXPECT_EQ(StepMany(bench_, "x5").Status,
              std::optional<std::string>("Multi-Step: \"x5\" is not a whole number of steps; nothing was run"));
    EXPECT_EQ(AssembleTypedLine(bench_, "1000", " JP NOWHERE").changes.Status,
              std::optional<std::string>("### Undefined Symbol Referenced - NOWHERE"));
}

TEST_F(Operations, ImmediateLineAndAnnotationEdits) {
    // Five hex digits do not fit a 16-bit address, so the line is refused before it touches
    // memory.
    ImmediateOutcome line = AssembleTypedLine(bench_, "12345", "NOP");
    EXPECT_FALSE(line.Assembled);  // the line stays in its box
    EXPECT_TRUE(line.changes.StatusError);
    EXPECT_FALSE(line.changes.Memory);

    line = AssembleTypedLine(bench_, "1000", "LD A,5");
    EXPECT_TRUE(line.Assembled);
    EXPECT_EQ(line.AddressBox, "1002");
    EXPECT_EQ(line.ListingLine, "1000  3E05     LD A,5\n");
    EXPECT_EQ(line.changes.Status, std::optional<std::string>("Next line at 1002"));
    EXPECT_TRUE(line.changes.Memory && line.changes.Pane);
    // The offset counts from the end of the two-byte JR: 1200 - 1004 is 508, well over the limit
    // of 127. The address box still moves on to 1004 despite the error.
    line = AssembleTypedLine(bench_, "1002", "JR 1200H");
    EXPECT_EQ(line.changes.Status, std::optional<std::string>("### Relative Jump Out of Range - 1200H"));
    EXPECT_TRUE(line.changes.StatusError);
    EXPECT_EQ(line.AddressBox, "1004");

    const ControlLetterOutcome letter = EditControlLetter(bench_, "1000", "q");
    EXPECT_TRUE(letter.changes.Pane);  // redrawn even when nothing was stored
    EXPECT_TRUE(letter.changes.StatusError);
    const Changes symbol = EditSymbolName(bench_, "1000", "START");
    EXPECT_TRUE(symbol.Pane);
    EXPECT_FALSE(symbol.Status);
    EXPECT_EQ(bench_.annotations.Name(0x1000), "START");
}

TEST_F(Operations, BreakpointsAndConsoleKeys) {
    Changes c = ToggleBreakpointAt(bench_, std::nullopt);
    EXPECT_TRUE(c.StatusError);
    EXPECT_FALSE(c.Breakpoints);
    c = ToggleBreakpointAt(bench_, 0x0010);
    EXPECT_TRUE(c.Breakpoints);
    EXPECT_EQ(c.Status, std::optional<std::string>("Breakpoint set at 0010"));

    // CP/M off: a console key runs nothing and leaves the last step's marks.
    StepOnce(bench_);
    c = TypeKey(bench_, 'a');
    EndConsoleKey(bench_);
    EXPECT_FALSE(c.Registers || c.ResumeRun || c.Status);
    // The mark was left by StepOnce above, so neither TypeKey nor EndConsoleKey may begin a new
    // comparison of the registers when no program takes the key.
    EXPECT_TRUE(bench_.changes.RegisterMarked(bench_.machine.State, RegisterField::PC));
}

}  // namespace
}  // namespace tolvar
