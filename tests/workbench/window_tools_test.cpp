// The window's additions: files by name, the hex view's tools, the Debug
// window's stack and memory watch texts, companion placement, Assemble and
// Go, Export Source, Clear Annotations, and the counters' separators.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "workbench/box_texts.h"
#include "workbench/key_list.h"
#include "workbench/panels.h"
#include "workbench/window_tools.h"

namespace tolvar {
namespace {

class OneAnswer : public FileDialogs {
public:
    explicit OneAnswer(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> Open(std::string_view) override { return path_; }
    std::optional<std::string> Save(std::string_view) override { return path_; }

private:
    std::string path_;
};

class WindowTools : public ::testing::Test {
protected:
    void SetUp() override { bench_.StartUp(); }
    std::string Path(const char* name) { return (std::filesystem::path(::testing::TempDir()) / name).string(); }
    std::string Write(const char* name, const std::string& text) {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    FileAssemblyRequest Request(const std::string& source) {
        FileAssemblyRequest r;
        r.SourcePath = source;
        r.ListingPath = source + ".LST";
        r.ObjectPath = source + ".HEX";
        r.Format = ObjectFormat::Hex;
        return r;
    }
    void Put(std::uint16_t at, std::initializer_list<int> bytes) {
        for (int b : bytes) bench_.machine.Mem[at++] = static_cast<std::uint8_t>(b);
    }
    Workbench bench_;
};

TEST(FileKinds, ByExtensionInAnyCase) {
    const std::pair<const char*, FileKind> cases[] = {
        {"a/PROG.COM", FileKind::Cpm},   {"x.bin", FileKind::Bin},     {"x.hex", FileKind::Hex},
        {"sdcc/out.IHX", FileKind::Hex}, {"t.z80", FileKind::Source},  {"t.ASM", FileKind::Source},
        {"t.s", FileKind::Source},       {"notes.txt", FileKind::Unknown}, {"dir.com/noext", FileKind::Unknown},
        {".bin", FileKind::Unknown},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(KindOfPath(path), kind) << path;
}

TEST(RecentFilesList, MostRecentFirstEachOnceAndBounded) {
    RecentFiles r;
    for (int i = 0; i < 10; ++i) r.Add("f" + std::to_string(i));
    r.Add("f5");
    ASSERT_EQ(r.List().size(), RecentFiles::kMax);
    EXPECT_EQ(r.List()[0], "f5");
    EXPECT_EQ(r.List()[1], "f9");
    EXPECT_EQ(std::count(r.List().begin(), r.List().end(), "f5"), 1);
}

TEST(Counters, ThousandsSeparators) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {100000000, "100,000,000"},
        {18446744073709551615ull, "18,446,744,073,709,551,615"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(GroupThousands(n), text);
}

TEST(BytePatterns, HexBytesOrQuotedTextAndTheirErrors) {
    EXPECT_EQ(ParseBytePattern("3E 05").Value, (std::vector<std::uint8_t>{0x3E, 0x05}));
    EXPECT_EQ(ParseBytePattern(" 3e,5 ,ff").Value, (std::vector<std::uint8_t>{0x3E, 0x05, 0xFF}));
    EXPECT_EQ(ParseBytePattern("'Hi'").Value, (std::vector<std::uint8_t>{'H', 'i'}));
    EXPECT_EQ(ParseBytePattern("\"a b\"").Value, (std::vector<std::uint8_t>{'a', ' ', 'b'}));
    for (const char* bad : {"", "   ", "100", "3G", "'abc", "''"}) EXPECT_FALSE(ParseBytePattern(bad).Ok) << bad;
}

TEST_F(WindowTools, FindWrapsAndGoToFillMoveTheViewOrMemory) {
    Put(0x0000, {0xC3, 0x00});
    Put(0xFFFF, {0xAA});
    const std::vector<std::uint8_t> wrap{0xAA, 0xC3};
    EXPECT_EQ(FindBytes(bench_.machine.Mem, wrap, 0x1000), std::optional<std::uint16_t>(0xFFFF));
    // After the view's start: a second Find goes on to the next one.
    Put(0x0200, {0xC3});
    const std::vector<std::uint8_t> jp{0xC3};
    EXPECT_EQ(FindBytes(bench_.machine.Mem, jp, 0x0000), std::optional<std::uint16_t>(0x0200));
    EXPECT_EQ(HexFind(bench_, "c3", 0x0200).StartBox, std::optional<std::string>("0000"));
    EXPECT_TRUE(HexFind(bench_, "'nowhere'", 0).StatusError);

    EXPECT_EQ(HexGoTo(bench_, "$1234").StartBox, std::optional<std::string>("1234"));
    bench_.annotations.SetName(0x4000, "BUF");
    EXPECT_EQ(HexGoTo(bench_, "BUF").StartBox, std::optional<std::string>("4000"));
    EXPECT_TRUE(HexGoTo(bench_, "NOPE").StatusError);

    const Changes fill = HexFill(bench_, "BUF 4004 'AB'");
    EXPECT_FALSE(fill.StatusError) << *fill.Status;
    EXPECT_TRUE(fill.Memory && fill.Pane);
    EXPECT_EQ(bench_.machine.Mem[0x4004], 'A');
    EXPECT_EQ(bench_.machine.Mem[0x4003], 'B');
    EXPECT_EQ(bench_.machine.Mem[0x4005], 0);
    for (const char* bad : {"4000", "4005 4000 00", "4000 4001 XYZ", "zz 4000 00"}) {
        EXPECT_TRUE(HexFill(bench_, bad).StatusError) << bad;
    }
}

TEST_F(WindowTools, StackNamesReturnAddressesAndWatchShowsNames) {
    // 0100 CALL PRINT (0200), return address 0103; 0010 RST 8 returns to 0011.
    Put(0x0100, {0xCD, 0x00, 0x02});
    Put(0x0010, {0xCF});
    bench_.annotations.SetName(0x0200, "PRINT");
    bench_.machine.State.SP = 0x8000;
    Put(0x8000, {0x03, 0x01, 0x11, 0x00, 0x34, 0x12});
    const std::vector<std::string> lines = StackLines(bench_.machine, bench_.annotations, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "SP+00 8000  0103  return to 0103 from PRINT");
    EXPECT_EQ(lines[1], "SP+02 8002  0011  return to 0011 from 0008");
    EXPECT_EQ(lines[2], "SP+04 8004  1234");

    Put(0x4000, {0x12, 0x34});
    bench_.annotations.SetName(0x4000, "COUNT");
    EXPECT_EQ(MemoryWatchLine({"COUNT", 0x4000}, bench_.machine.Mem, bench_.annotations), "COUNT 4000: 12  3412");
    EXPECT_EQ(MemoryWatchLine({"FFFF", 0xFFFF}, bench_.machine.Mem, bench_.annotations), "FFFF: 00  0000");
}

TEST(CompanionPlacement, BesideTheOthersWhereThereIsRoomElseOnScreen) {
    const Rect big{0, 0, 1920, 1080};
    const std::vector<Rect> main{{0, 0, 1040, 680}};
    const Rect right = PlaceCompanion(big, main, 800, 600);
    EXPECT_EQ(right.x, 1040);
    EXPECT_EQ(right.y, 0);
    const std::vector<Rect> two{{0, 0, 1040, 680}, right};
    const Rect below = PlaceCompanion(big, two, 600, 300);
    EXPECT_EQ(below.y, 680);
    EXPECT_EQ(below.x, 0);
    // 1024x700: no free place; all of it stays on the screen, shrunk to fit.
    const Rect small{0, 0, 1024, 700};
    const std::vector<Rect> full{{0, 0, 1024, 680}};
    for (const auto& [w, h] : {std::pair{800, 600}, std::pair{1200, 900}}) {
        const Rect r = PlaceCompanion(small, full, w, h);
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.Right(), 1024);
        EXPECT_LE(r.Bottom(), 700);
    }
}

TEST_F(WindowTools, AssembleAndGoStartsAtEndOrFirstCodeAndNotOnErrors) {
    // No END address: the first line with code (after an EQU and an ORG).
    FileAssemblyOutcome r =
        AssembleAndGo(bench_, Request(Write("go1.z80", " ORG 200H\nN: EQU 5\n; start\n ORG 204H\n LD A,N\n HALT\n")));
    EXPECT_TRUE(r.Go);
    EXPECT_EQ(bench_.machine.State.PC, 0x0204);
    EXPECT_EQ(r.PcBox, std::optional<std::string>("0204"));
    EXPECT_EQ(r.ErrorCount, 0u);
    // END names the start.
    r = AssembleAndGo(bench_, Request(Write("go2.z80", " ORG 300H\nX: NOP\nGO: HALT\n END GO\n")));
    EXPECT_TRUE(r.Go);
    EXPECT_EQ(bench_.machine.State.PC, 0x0301);
    // Errors: nothing runs, PC stays, the count is given.
    r = AssembleAndGo(bench_, Request(Write("go3.z80", " ORG 400H\n LD A,\n FOO\n HALT\n")));
    EXPECT_FALSE(r.Go);
    EXPECT_EQ(bench_.machine.State.PC, 0x0301);
    EXPECT_EQ(r.ErrorCount, 2u);
    EXPECT_EQ(ListingErrorsText(r.ErrorCount), "2 errors");
    EXPECT_TRUE(r.changes.StatusError);
    EXPECT_NE(r.changes.Status->find("nothing was run"), std::string::npos);
    EXPECT_EQ(r.Label, "Assembly Complete");  // the label's own text stays; the count goes beside it
    // Assemble File keeps PC where it was.
    r = AssembleSourceFile(bench_, Request(Write("go4.z80", " ORG 500H\n NOP\n")));
    EXPECT_FALSE(r.Go);
    EXPECT_EQ(bench_.machine.State.PC, 0x0301);
}

TEST_F(WindowTools, ExportSourceWritesTheReassemblableFormAndClearAnnotationsEmptiesTheTable) {
    Put(0x0100, {0xC3, 0x00, 0x02});  // JP 0200
    bench_.annotations.SetName(0x0200, "FAR");
    const std::string out = Path("export.z80");
    OneAnswer dialogs(out);
    const Changes c = ExportSourceRange(bench_, "0100", "0102", dialogs);
    ASSERT_FALSE(c.StatusError) << *c.Status;
    const std::string text = Read(out);
    EXPECT_NE(text.find("ORG"), std::string::npos) << text;
    EXPECT_NE(text.find("FAR"), std::string::npos) << text;
    EXPECT_NE(text.find("EQU"), std::string::npos) << text;  // FAR lies outside the range
    EXPECT_TRUE(ExportSourceRange(bench_, "0200", "0100", dialogs).StatusError);

    EXPECT_GE(NamedAddresses(bench_.annotations), 1u);
    bench_.annotations.NameIfNameless(0x0300);  // a generated name is not counted as kept
    EXPECT_EQ(StoredNames(bench_.annotations), 1u);
    bench_.annotations.SetCode(0x0100, ControlCode::CodeByte);
    const Changes cleared = ClearAnnotations(bench_);
    EXPECT_TRUE(cleared.Pane);
    EXPECT_EQ(NamedAddresses(bench_.annotations), 0u);
    EXPECT_EQ(bench_.annotations.Code(0x0100), ControlCode::CodeNone);
    EXPECT_EQ(bench_.machine.Mem[0x0100], 0xC3);
}

TEST_F(WindowTools, MultiStepReportsItsLastInstructionsTStates) {
    Put(0x0000, {0x00, 0x21, 0x00, 0x00, 0x76});  // NOP (4), LD HL,0 (10), HALT
    const Changes c = StepMany(bench_, "3");      // runs two
    EXPECT_EQ(c.LastTStates, std::optional<std::uint64_t>(10));
    EXPECT_EQ(bench_.machine.State.PC, 0x0004);
    EXPECT_FALSE(StepMany(bench_, "1").LastTStates.has_value());  // nothing ran: Last stays
    // Many instructions, the last alone; a HALT before the count ends them.
    bench_.machine.State.PC = 0;
    EXPECT_EQ(StepMany(bench_, "4").LastTStates, std::optional<std::uint64_t>(4));  // the HALT
    bench_.machine.State.PC = 0;
    EXPECT_EQ(StepMany(bench_, "100").LastTStates, std::optional<std::uint64_t>(4));
    EXPECT_EQ(bench_.machine.State.PC, 0x0004);
}

// With CP/M on, the same: the last instruction alone, a BDOS call counting
// as its jump (10), the program's HALT as 4.
TEST_F(WindowTools, CpmMultiStepReportsItsLastInstructionsTStates) {
    SetCpmEnabled(bench_, true);
    // LD C,2 (7); LD HL,0 (10); LD E,'A' (7); CALL 5 (17); HALT
    Put(0x0100, {0x0E, 0x02, 0x21, 0x00, 0x00, 0x1E, 0x41, 0xCD, 0x05, 0x00, 0x76});
    bench_.machine.State.PC = 0x0100;
    const std::pair<const char*, std::uint64_t> steps[] = {{"3", 10}, {"3", 17}, {"2", 10}, {"5", 4}};
    for (const auto& [count, last] : steps) EXPECT_EQ(StepMany(bench_, count).LastTStates, last) << count;
    EXPECT_EQ(bench_.machine.State.PC, 0x010A);
    EXPECT_EQ(bench_.cpm.console.screen.Text().substr(0, 1), u"A");
    EXPECT_FALSE(StepMany(bench_, "1").LastTStates.has_value());  // nothing ran: Last stays
}

// The window's stop message groups its counts; tolvar-cli's text stays plain.
TEST(RunTexts, StopMessageGroupsThousandsInTheWindowOnly) {
    Machine m;
    m.State.PC = 0x1234;
    RunResult r;
    r.Reason = StopReason::Breakpoint;
    r.Executed = 1234567;
    r.TStates = 12345678;
    EXPECT_EQ(RunStopText(r, m), "Stopped at breakpoint 1234 after 1,234,567 instructions, 12,345,678 T-states");
    EXPECT_EQ(Debugger::Describe(r, m), "Stopped at breakpoint 1234 after 1234567 instructions, 12345678 T-states");
}

// Scrolled past its top, the Debug window's code view lists further back:
// the lines above PC still end exactly at PC's line.
TEST_F(WindowTools, DebugCodeViewListsFurtherAboveAndEndsAtPc) {
    EXPECT_EQ(DebugCodeMoreAbove(kDebugCodeAbove), 2 * kDebugCodeAbove);
    EXPECT_EQ(DebugCodeMoreAbove(kDebugCodeMostAbove), kDebugCodeMostAbove);
    // LD A,n; LD HL,nn; NOP; LD (IX+d),n over and over: lines of 2, 3, 1 and 4 bytes.
    for (std::uint16_t a = 0x1000; a < 0x1400; a += 10)
        Put(a, {0x3E, 0x01, 0x21, 0x34, 0x12, 0x00, 0xDD, 0x36, 0x05, 0x07});
    const std::uint16_t pc = 0x1000 + 10 * 51 + 5;  // a NOP
    DebugPaneText text;
    for (int above : {kDebugCodeAbove, 96, 384}) {
        const std::string& shown = text.Render(bench_.machine.Mem, bench_.annotations, pc, above, above + 2);
        std::vector<std::string> lines;
        std::istringstream in(shown);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_GE(lines.size(), static_cast<std::size_t>(above + 1)) << above;
        EXPECT_EQ(PaneLineAddress(lines[static_cast<std::size_t>(above)]), pc) << above;
        EXPECT_EQ(PaneLineAddress(lines[static_cast<std::size_t>(above - 4)]), pc - 10) << above;
    }
}

TEST(Controls, AddedControlsHaveHelpAndKeysAreListedOnce) {
    for (const ControlHelp& h : ControlHelps()) {
        EXPECT_FALSE(h.tooltip.empty()) << h.name;
        EXPECT_FALSE(h.shortcut.empty()) << h.name;
        EXPECT_TRUE(std::any_of(PanelControls().begin(), PanelControls().end(),
                                [&](const ControlRow& r) { return r.name == h.name; }))
            << h.name;
    }
    // No two shortcuts of the added controls and the key list collide.
    std::vector<std::string_view> keys;
    for (const ControlHelp& h : ControlHelps()) keys.push_back(h.shortcut);
    for (const KeyEntry& k : KeyList())
        if (k.where == "every window") keys.push_back(k.keys);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    // A Ctrl shortcut means one thing in every window: the Debug window's
    // shortcuts work from every window, so one scoped to another window
    // with the same keys would make both ambiguous.
    std::vector<std::string_view> ctrl;
    for (const ControlHelp& h : ControlHelps()) ctrl.push_back(h.shortcut);
    for (const KeyEntry& k : KeyList())
        if (k.keys.starts_with("Ctrl+")) ctrl.push_back(k.keys);
    std::sort(ctrl.begin(), ctrl.end());
    const auto twice = std::adjacent_find(ctrl.begin(), ctrl.end());
    EXPECT_EQ(twice, ctrl.end()) << *twice;
}

// The tools stand in free space: no control of the table overlaps another
// shown on the same panel.
TEST(Controls, NoTwoControlsOnAPanelOverlap) {
    const auto rows = PanelControls();
    for (int p = 0; p < 3; ++p)
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t j = i + 1; j < rows.size(); ++j) {
                const ControlRow &a = rows[i], &b = rows[j];
                if (a.on[p].visible != Visibility::Show || b.on[p].visible != Visibility::Show) continue;
                const bool overlap = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
                                     b.y < a.y + a.height;
                EXPECT_FALSE(overlap) << a.name << " and " << b.name << " on panel " << p;
            }
}

}  // namespace
}  // namespace tolvar
