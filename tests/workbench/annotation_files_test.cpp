// The annotation and symbol file buttons: through the file dialogs, a
// failed load changes nothing, a cancelled dialog does nothing.
#include <gtest/gtest.h>

#include <deque>

#include "asm/assembler.h"
#include "tests/support/temp_dir.h"
#include "workbench/annotation_files.h"

using namespace tolvar;

namespace {

// Stands in for the user at the file dialogs. Open and Save draw from one queue, so answers must
// be listed in the order the actions ask for them, with std::nullopt for a cancel. Queue at least
// one answer per dialog, since front() on an empty deque is undefined.
class Answers : public FileDialogs {
public:
    std::deque<std::optional<std::string>> next;
    std::vector<std::string> filters;
    std::optional<std::string> Open(std::string_view filter) override { return Take(filter); }
    std::optional<std::string> Save(std::string_view filter) override { return Take(filter); }

private:
    std::optional<std::string> Take(std::string_view filter) {
        filters.emplace_back(filter);
        auto a = next.front();
        next.pop_front();
        return a;
    }
};

class AnnotationButtons : public testing_support::TempDirTest {};

TEST_F(AnnotationButtons, AnnotationsSurviveASaveAndALoad) {
    AnnotationTable made;
    made.SetCode(0x0100, ControlCode::CodeInstruction);
    made.SetCode(0x0200, ControlCode::CodeAscii);
    made.SetName(0x0200, "Greeting text");
    Answers dialogs;
    dialogs.next = {P("work.ann"), P("work.ann"), std::nullopt};
    FileActionResult r = SaveAnnotationsAction(made, dialogs);
    EXPECT_FALSE(r.Error) << r.Message;
    EXPECT_FALSE(r.Redraw);

    AnnotationTable loaded;
    // This name is not in the saved file, so it tells a load that replaces the table from one that
    // merges into it.
    loaded.SetName(0x0300, "GONE");
    r = LoadAnnotationsAction(loaded, dialogs);
    EXPECT_TRUE(r.Redraw);
    EXPECT_EQ(loaded.Code(0x0200), ControlCode::CodeAscii);
    EXPECT_EQ(loaded.Name(0x0200), "Greeting text");
    EXPECT_FALSE(loaded.HasName(0x0300));  // a load replaces the table

    r = LoadAnnotationsAction(loaded, dialogs);  // cancelled
    EXPECT_FALSE(r.Redraw);
    EXPECT_TRUE(r.Message.empty());
    EXPECT_EQ(dialogs.filters[0], kAnnotationFilter);
}

TEST_F(AnnotationButtons, FailuresChangeNothingAndSayWhy) {
    AnnotationTable t;
    t.SetName(0x0010, "KEEP");
    Answers dialogs;
    dialogs.next = {Write("bad.ann", "0010 =NEW\n0020 Q\n"), P("none.sym"), P("x.ann")};
    FileActionResult r = LoadAnnotationsAction(t, dialogs);
    EXPECT_TRUE(r.Error);
    EXPECT_FALSE(r.Redraw);
    EXPECT_NE(r.Message.find("line 2"), std::string::npos) << r.Message;
    r = LoadSymbolsAction(t, dialogs);
    EXPECT_TRUE(r.Error);
    EXPECT_NE(r.Message.find("none.sym"), std::string::npos) << r.Message;
    EXPECT_EQ(t.Name(0x0010), "KEEP");

    t.SetName(0x0020, "A;B");
    r = SaveAnnotationsAction(t, dialogs);
    EXPECT_TRUE(r.Error);
    EXPECT_NE(r.Message.find("the name at 0020 holds \";\""), std::string::npos) << r.Message;
    // The refused save must leave no text behind, not even the entry for 0010 that comes before
    // the bad name.
    EXPECT_TRUE(Slurp("x.ann").empty());
}

// Files an editor saved with a byte-order mark load as without it.
TEST_F(AnnotationButtons, ByteOrderMarksAreSkipped) {
    AnnotationTable t;
    Answers dialogs;
    // The literal is split after the mark because a hex escape takes every hex digit that follows,
    // so \xBF would swallow 0100. The second file needs no split, as S is not a hex digit.
    dialogs.next = {Write("bom.ann", "\xEF\xBB\xBF" "0100 =BEGIN\r\n0100 I\r\n"),
                    Write("bom.sym", "\xEF\xBB\xBFSTART EQU 200H\n")};
    FileActionResult r = LoadAnnotationsAction(t, dialogs);
    EXPECT_FALSE(r.Error) << r.Message;
    EXPECT_EQ(t.Name(0x0100), "BEGIN");
    r = LoadSymbolsAction(t, dialogs);
    EXPECT_FALSE(r.Error) << r.Message;
    EXPECT_EQ(FindNamedAddress(t, "START"), 0x0200);
}

TEST_F(AnnotationButtons, SymbolsInAndOut) {
    Assembler a;
    a.Symbols.Define("START", 0x0100);
    // A name the symbol file cannot carry is left out and reported, while the save still succeeds:
    // of two symbols, one is written and one is counted as skipped.
    a.Symbols.Define("A.B", 0x0200);
    Answers dialogs;
    dialogs.next = {P("out.sym"), P("out.sym")};
    FileActionResult r = SaveSymbolsAction(a.Symbols, dialogs);
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(r.Message, "1 symbols saved to " + P("out.sym") +
                             "; 1 left out, the first A.B: not written, not a name other assemblers read");
    AnnotationTable t;
    r = LoadSymbolsAction(t, dialogs);
    EXPECT_TRUE(r.Redraw);
    EXPECT_EQ(t.Name(0x0100), "START");
    EXPECT_EQ(FindNamedAddress(t, "START"), 0x0100);
    // Lookup by name is case-sensitive, so the lower-case spelling finds nothing.
    EXPECT_EQ(FindNamedAddress(t, "start"), std::nullopt);
}

}  // namespace
