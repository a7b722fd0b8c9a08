// Window rules added for a first-time user: box messages, the screen fit,
// the save dialogs' extension and folder, the save-range reading, and the
// names derived from a source file.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "workbench/address_boxes.h"
#include "workbench/assembly_names.h"
#include "workbench/execution.h"
#include "workbench/file_dialogs.h"
#include "workbench/pane_view.h"
#include "workbench/save_boxes.h"
#include "workbench/screen_fit.h"

namespace tolvar {
namespace {

// Checks the window's rules as plain functions: text or sizes go in, and a message, a value or a
// set of flags comes out, with no window open. The box checks return an optional message, where no
// value means the text is acceptable. Has treats a missing message as not containing the part, so
// an expectation fails instead of reading an empty optional. The range readers return Ok with
// either a Value or an Error, so the tests look at Ok before they use the Value.
bool Has(const std::optional<std::string>& text, std::string_view part) {
    return text && text->find(part) != std::string::npos;
}

TEST(BoxMessages, QuoteTheBoxAsShownAndSayWhatHolds) {
    EXPECT_FALSE(PcBoxProblem("12A4", 0x1000));
    EXPECT_FALSE(PcBoxProblem("12", 0x1000));  // partial text waits for its fourth character
    // G is not a hex digit. The message has to show both the typed text and the address passed as
    // the second argument, 123A.
    const auto pc = PcBoxProblem("12G4", 0x123A);
    EXPECT_TRUE(Has(pc, "\"12G4\"") && Has(pc, "123A")) << pc.value_or("");

    EXPECT_FALSE(StartBoxProblem(""));
    EXPECT_FALSE(StartBoxProblem("01F0"));
    const auto start = StartBoxProblem("200Q");
    EXPECT_TRUE(Has(start, "\"200Q\"") && Has(start, "0000")) << start.value_or("");

    EXPECT_FALSE(ImmediateAddressProblem(""));  // continues after the previous line
    EXPECT_FALSE(ImmediateAddressProblem("1a"));
    EXPECT_TRUE(Has(ImmediateAddressProblem("ZZ"), "\"ZZ\""));
    // Two digits are enough here, but a space between digits is refused.
    EXPECT_TRUE(ImmediateAddressProblem("10 0"));
}

TEST(ScreenFit, OnlyAScreenSmallerThanTheMinimumShrinksIt) {
    // The initial height, 633, is below the minimum height, 647. Where the screen has room, both
    // must come back unchanged, so the initial size is not raised to the minimum.
    const Size2 minimum{1033, 647}, initial{1033, 633};
    struct Case {
        Size2 available, frame;
        Size2 wantMinimum, wantInitial;
        bool scrolls;
    };
    const Case cases[] = {
        {{1920, 1040}, {0, 0}, minimum, initial, false},
        {{1033, 677}, {0, 30}, minimum, initial, false},     // exactly fits with its frame
        {{1024, 700}, {4, 30}, {1020, 647}, {1020, 633}, true},
        {{800, 500}, {4, 30}, {796, 470}, {796, 470}, true},  // 1600x1000 at scale 2
        {{0, 0}, {0, 0}, minimum, initial, false},           // no screen known
    };
    // The frame is taken off the available size first, and width and height are then limited
    // separately. For 1024x700 with a 4x30 frame, 1020x670 is left: the width drops from 1033 to
    // 1020, while 647 and 633 still fit. One shrunk side is enough to make the window scroll. A
    // size of 0x0 counts as unknown, not as a screen with no room.
    for (const Case& c : cases) {
        const ScreenFit fit = FitToScreen(minimum, initial, c.available, c.frame);
        EXPECT_EQ(fit.Minimum, c.wantMinimum) << c.available.Width << "x" << c.available.Height;
        EXPECT_EQ(fit.Initial, c.wantInitial) << c.available.Width << "x" << c.available.Height;
        EXPECT_EQ(fit.Scrolls, c.scrolls) << c.available.Width << "x" << c.available.Height;
    }
}

TEST(SaveDialogs, BareNameTakesTheSelectedPatternsExtension) {
    // The added extension keeps the pattern's own case, and one already typed keeps the user's.
    // Wildcard patterns and an empty filter have no extension to give, so the name stays bare.
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"/w/prog", "Hex File (*.HEX)"}, "/w/prog.HEX"},
        {{"/w/prog", "Assembly File (*.z80)"}, "/w/prog.z80"},
        {{"/w/prog", "CPM Files (*.com)"}, "/w/prog.com"},
        {{"/w/prog.hex", "Hex File (*.HEX)"}, "/w/prog.hex"},  // has an extension
        {{"/w.d/prog", "Hex File (*.HEX)"}, "/w.d/prog.HEX"},  // a dot in a folder does not count
        {{"/w/prog", "All FIles (*.* *)"}, "/w/prog"},
        {{"/w/prog", "All files (*)"}, "/w/prog"},
        {{"/w/prog", ""}, "/w/prog"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(WithFilterExtension(in.first, in.second), want) << in.second;
}

TEST(SaveDialogs, OpenInTheLastUsedFolder) {
    DialogFolder folder;
    EXPECT_EQ(folder.Folder(), "");
    folder.Chosen("/home/u/z80/prog.com");
    EXPECT_EQ(folder.Folder(), "/home/u/z80");
    // A file in the root must give "/", as an empty string is what the folder reads before
    // anything was chosen.
    folder.Chosen("/top.hex");
    EXPECT_EQ(folder.Folder(), "/");
}

TEST(SaveBoxes, NormaliseAndEnableButNeverDisable) {
    EXPECT_EQ(NormaliseSaveBox(" 12a"), "12A");
    EXPECT_EQ(NormaliseSaveBox("  "), "");

    // The two boxes enable different sets. A change of the start does nothing while the end is
    // empty, and never turns on Save Source in these cases.
    auto s = OnSaveStartChanged("0100", "");
    EXPECT_FALSE(s.saveCpm || s.saveBin || s.saveHex || s.saveSource);
    s = OnSaveStartChanged("0100", "0200");
    EXPECT_TRUE(s.saveCpm && s.saveBin && s.saveHex);
    EXPECT_FALSE(s.saveSource);

    // An end alone is enough for Bin, CP/M and Source; Hex also needs a start.
    auto e = OnSaveEndChanged("", "0200");
    EXPECT_TRUE(e.saveBin && e.saveCpm && e.saveSource);
    EXPECT_FALSE(e.saveHex);
    e = OnSaveEndChanged("0100", "0200");
    EXPECT_TRUE(e.saveBin && e.saveCpm && e.saveSource && e.saveHex);
    e = OnSaveEndChanged("0100", "");
    EXPECT_FALSE(e.saveCpm || e.saveBin || e.saveHex || e.saveSource);
}

TEST(SaveBoxes, RangesAreReadBeforeAnyDialog) {
    // Spaces around the digits are dropped and short text is read as a number, so " 100" becomes
    // 0100.
    auto r = ReadSaveRange(" 100", "102 ");
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Value.First, 0x0100);
    EXPECT_EQ(r.Value.Last, 0x0102);
    r = ReadSaveRange("0200", "0100");  // Bin and Hex keep their output for start > end
    ASSERT_TRUE(r.Ok);

    struct Bad {
        const char* start;
        const char* end;
        const char* says;
    };
    // A box holding only spaces counts as empty, and five digits are refused rather than cut to 16
    // bits.
    const Bad bad[] = {{"", "0100", "start address is empty"},
                       {"0100", "  ", "end address is empty"},
                       {"01G0", "0200", "\"01G0\" is not a hex address"},
                       {"0100", "12345", "\"12345\" is not a hex address"}};
    for (const Bad& b : bad) {
        r = ReadSaveRange(b.start, b.end);
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Error.find(b.says), std::string::npos) << r.Error;
    }
    // Save Source reads an empty box as 0000 and refuses only text that is not hex.
    r = ReadSourceSaveRange("", "0100");
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Value.First, 0x0000);
    EXPECT_EQ(r.Value.Last, 0x0100);
    EXPECT_FALSE(ReadSourceSaveRange("01G0", "0200").Ok);
    EXPECT_FALSE(ReadSourceSaveRange("0100", "12345").Ok);
    EXPECT_FALSE(ReadSourceSaveRange("0100", " ").Ok);  // the end reads as 0000, below the start
    // The x is not a hex digit, so a 0x prefix is refused.
    EXPECT_FALSE(ReadCpmSaveEnd("0x12").Ok);
    const ValueResult<std::uint16_t> end = ReadCpmSaveEnd("1ff");
    ASSERT_TRUE(end.Ok);
    EXPECT_EQ(end.Value, 0x01FF);

    // Equal bounds are the smallest range accepted. Unlike ReadSaveRange, this reader refuses a
    // start above the end.
    r = ReadSourceSaveRange("0200", "0200");
    ASSERT_TRUE(r.Ok);
    r = ReadSourceSaveRange("0201", "0200");  // would only empty the chosen file
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find("above the end"), std::string::npos) << r.Error;
}

TEST(AssemblyNames, DerivedFilesStayBesideTheSource) {
    struct Case {
        const char* source;
        const char* listing;
    };
    // Only an extension of exactly three characters with a name before it is replaced; otherwise
    // .LST is added to the whole name. So TEST.asm becomes TEST.LST, but notes.text becomes
    // notes.text.LST. Characters are counted, not bytes, and a dot in a folder name is not an
    // extension.
    const Case cases[] = {
        {"C:\\src\\TEST.asm", "C:\\src\\TEST.LST"},
        {"/w/PROG.Z80", "/w/PROG.LST"},
        {"/w/pr\xC3\xB8g.z80", "/w/pr\xC3\xB8g.LST"},
        {"/w/x.\xC3\xB8\xC3\xB8\xC3\xB8", "/w/x.LST"},  // three characters, six bytes
        {"proj/src/abc", "proj/src/abc.LST"},             // never proj/src.LST in the parent folder
        {"a.z", "a.z.LST"},                               // never a hidden .LST
        {"/w/PROGRAM", "/w/PROGRAM.LST"},
        {"/w/notes.text", "/w/notes.text.LST"},
        {"/w/.asm", "/w/.asm.LST"},
        {"/w.d/ab", "/w.d/ab.LST"},
        {"ab", "ab.LST"},
    };
    for (const Case& c : cases) EXPECT_EQ(DeriveAssemblyFileNames(c.source, ObjectFormat::Bin).ListingPath, c.listing);

    const DerivedFileNames hex = DeriveAssemblyFileNames("C:\\src\\TEST.asm", ObjectFormat::Hex);
    EXPECT_EQ(hex.ObjectPath, "C:\\src\\TEST.HEX");
    EXPECT_EQ(DeriveAssemblyFileNames("/w/PROG.Z80", ObjectFormat::Com).ObjectPath, "/w/PROG.com");
    // The Bin format yields no object name at all, so callers must check the optional before using
    // it.
    EXPECT_FALSE(DeriveAssemblyFileNames("/w/PROG.Z80", ObjectFormat::Bin).ObjectPath.has_value());
    EXPECT_EQ(DerivedFileName("proj/src/abc", ".bin"), "proj/src/abc.bin");
}

// A count of N runs N - 1 instructions, so 5 runs 4. For 0 and -3 the result must be 0:
// subtracting one from an unsigned zero would wrap to a huge count. Text that is not a whole
// number also runs nothing.
TEST(StepCountBox, CountRules) {
    struct Case {
        std::string_view text;
        std::uint64_t ran;
    } const cases[] = {
        {"5", 4}, {"1", 0}, {"0", 0}, {"", 0}, {"  12 ", 11}, {"+3", 2}, {"-3", 0}, {"abc", 0},
        {"1.5", 0}, {"2x", 0}, {"9999", 9998},
    };
    for (const Case& c : cases) {
        auto m = std::make_unique<Machine>();  // memory all NOP
        // Set beforehand so that the last expectation shows the flag being cleared, even when no
        // instruction runs.
        m->State.StopRequested = true;
        const MultiStepResult r = RunMultiStep(*m, c.text);
        EXPECT_EQ(r.Executed, c.ran) << '"' << c.text << '"';
        // Each NOP is one byte, so PC equals the number executed; the largest case, 9998, stays
        // below the 16-bit wrap.
        EXPECT_EQ(m->State.PC, c.ran) << '"' << c.text << '"';
        EXPECT_FALSE(r.Halted);
        EXPECT_FALSE(m->State.StopRequested);
    }
    // A number too large for 64 bits stops at the maximum instead of wrapping or being rejected.
    EXPECT_EQ(ParseStepCount("99999999999999999999999"), std::numeric_limits<std::uint64_t>::max());
}

// The expected counts fit the rounded height divided by 245, less one and not below zero: 4695 /
// 245 is 19 whole, giving 18. The case 734.5 settles the rounding: to even it becomes 734 and
// gives 1, while rounding up to 735 would give 2.
TEST(PaneHeight, LineCountFromTwips) {
    struct Case {
        double twips;
        int lines;
    } cases[] = {
        {4695, 18}, {489, 0}, {490, 1}, {0, 0}, {-100, 0},
        // Halves round to even before the division.
        {489.5, 1}, {488.5, 0}, {734.5, 1}, {735.5, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(PaneLineCount(c.twips), c.lines) << c.twips;
}

}  // namespace
}  // namespace tolvar
