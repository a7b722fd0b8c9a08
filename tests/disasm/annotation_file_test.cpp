// Annotation files: what save writes, load gives back; a bad line changes
// nothing and is named.
#include <gtest/gtest.h>

#include <random>

#include "disasm/annotation_file.h"
#include "tests/support/temp_dir.h"

using namespace tolvar;

namespace {

// Compares code and name at each address and stops at the first mismatch, which is the only case
// that writes diff; on equal tables diff stays as it was. DisasmEnd is not compared, so a test
// that cares about it has to check it itself. The counter is wider than an address, because a
// 16-bit one would wrap before reaching a kSize past FFFF.
bool SameTable(const AnnotationTable& a, const AnnotationTable& b, std::string& diff) {
    for (std::uint32_t i = 0; i < AnnotationTable::kSize; ++i) {
        const auto at = static_cast<std::uint16_t>(i);
        if (a.Code(at) != b.Code(at) || a.Name(at) != b.Name(at)) {
            diff = "first difference at " + std::to_string(i) + ": \"" + a.Name(at) + "\" vs \"" + b.Name(at) + "\"";
            return false;
        }
    }
    return true;
}

// Random tables of what save accepts: runs of codes of random lengths, and
// names of printable characters (spaces, "=", generated forms) anywhere.
TEST(AnnotationFile, SaveThenLoadGivesBackTheTable) {
    // The fixed seed repeats the same tables on every run, so a round named in a failure can be
    // run again.
    std::mt19937 rng(17);
    for (int round = 0; round < 20; ++round) {
        AnnotationTable table;
        for (std::uint32_t a = 0; a < AnnotationTable::kSize;) {
            // Odd rounds draw runs of 1 to 3 addresses, even rounds 1 to 400, so both many short
            // ranges and long merged ones go through the text form.
            const std::uint32_t run = 1 + static_cast<std::uint32_t>(rng() % (round % 2 ? 3 : 400));
            const auto code = static_cast<ControlCode>(rng() % 7);
            // The last run may reach past the end of the table. Without the second bound the
            // 16-bit cast would wrap and overwrite codes at the low addresses.
            for (std::uint32_t i = a; i < a + run && i < AnnotationTable::kSize; ++i)
                table.SetCode(static_cast<std::uint16_t>(i), code);
            a += run;
        }
        for (int n = 0; n < 300; ++n) {
            const auto at = static_cast<std::uint16_t>(rng());
            std::string name;
            switch (rng() % 4) {
                // This continue belongs to the for loop, not the switch: it skips the SetName
                // below, which would otherwise set the still empty name over the generated one.
                case 0: table.NameIfNameless(at); continue;
                case 1: name = "L0100"; break;  // a generated form at another address
                default:
                    // The length, 1 to 40, is drawn once in the initializer. Characters run from
                    // 20H to 20H + 94 = 7EH, so no control character that save refuses can appear.
                    for (std::uint32_t len = 1 + static_cast<std::uint32_t>(rng() % 40); len > 0; --len)
                        name.push_back(static_cast<char>(' ' + rng() % 95));
                    // A semicolon is within the drawn range and save refuses it, so such a name
                    // gives way to one that still tests outer spaces and a leading "=".
                    if (name.find(';') != std::string::npos) name = " = a name ";
            }
            table.SetName(at, name);
        }
        std::string diff;
        const TextResult text = FormatAnnotations(table);
        ASSERT_TRUE(text.Ok) << text.Error;
        AnnotationTable loaded;
        loaded.SetCode(5, ControlCode::CodeWord);  // replaced, not merged
        loaded.SetName(6, "OLD");
        const Result parsed = ParseAnnotations(text.Text, loaded, AnnotationLoad::Replace);
        ASSERT_TRUE(parsed.Ok) << parsed.Error;
        EXPECT_TRUE(SameTable(table, loaded, diff)) << "round " << round << ": " << diff;
        // Saving the loaded table again must give the same text, so the output depends on the
        // table's contents and not on how they were entered.
        const TextResult again = FormatAnnotations(loaded);
        ASSERT_TRUE(again.Ok);
        EXPECT_EQ(text.Text, again.Text);
    }
}

TEST(AnnotationFile, WritesMergedRangesInAddressOrder) {
    AnnotationTable t;
    for (std::uint16_t a = 0x0100; a <= 0x01FF; ++a) t.SetCode(a, ControlCode::CodeInstruction);
    t.SetCode(0x0200, ControlCode::CodeWord);
    t.SetCode(0xFFFF, ControlCode::CodeEnd);
    t.SetName(0x0180, "Print line");
    t.SetName(0x0100, "START");
    t.NameIfNameless(0x0300);
    const TextResult text = FormatAnnotations(t);
    ASSERT_TRUE(text.Ok);
    // The 256 equal codes from 0100 to 01FF become one line, and the name at 0180 does not split
    // it. At a shared address the code line comes before the name line. Address 0300 has a name
    // but no code, so it gets a name line only.
    EXPECT_EQ(text.Text,
              "0100-01FF I\n0100 =START\n0180 =Print line\n0200 W\n0300 =L0300\nFFFF E\n");
}

TEST(AnnotationFile, ReadsCommentsCaseAndLineEnds) {
    AnnotationTable t;
    // One text mixes CRLF and LF, leading spaces, a tab separator, three-digit addresses and
    // lower-case hex and code letters. Lines apply in order, so the second 0300 line undoes the
    // first.
    const Result parsed = ParseAnnotations("; a ROM\r\n\r\n  100-1ff i ; code\r\n0200\tw\r\nc000 =  two words \r\n"
                                           "fffe-ffff E\n0300 =x\n0300 =\n",
                                           t, AnnotationLoad::Replace);
    ASSERT_TRUE(parsed.Ok) << parsed.Error;
    EXPECT_EQ(t.Code(0x0100), ControlCode::CodeInstruction);
    EXPECT_EQ(t.Code(0x01FF), ControlCode::CodeInstruction);
    EXPECT_EQ(t.Code(0x0200), ControlCode::CodeWord);
    EXPECT_EQ(t.Code(0xFFFF), ControlCode::CodeEnd);
    EXPECT_EQ(t.Name(0xC000), "  two words ");  // verbatim, spaces kept
    EXPECT_FALSE(t.HasName(0x0300));             // "=" alone removes the name
}

TEST(AnnotationFile, AByteOrderMarkIsNoPartOfTheFirstLine) {
    AnnotationTable t;
    // The literal is split after the mark because a hex escape takes every hex digit that follows:
    // joined, \xBF would swallow the 0100.
    const Result parsed = ParseAnnotations("\xEF\xBB\xBF" "0100 =START\r\n0100 I\r\n", t, AnnotationLoad::Replace);
    ASSERT_TRUE(parsed.Ok) << parsed.Error;
    EXPECT_EQ(t.Name(0x0100), "START");
    EXPECT_EQ(t.Code(0x0100), ControlCode::CodeInstruction);
    // Anywhere else it is text, and no address.
    const Result second = ParseAnnotations("0100 I\n\xEF\xBB\xBF" "0200 W\n", t, AnnotationLoad::Replace);
    EXPECT_FALSE(second.Ok);
    EXPECT_NE(second.Error.find("line 2: "), std::string::npos) << second.Error;
}

// Errors quote the bad line or field escaped and cut: one short line.
TEST(AnnotationFile, ErrorsQuoteTheLineShort) {
    const std::string zs(1000, 'Z'), digits(1000, '1');
    // Quotes are cut at 60 characters counted after escaping: \x1B takes 4 and [2J takes 3, which
    // leaves 53 of the Zs. The thousand-digit addresses fit no integer type, yet must still be
    // reported as past FFFF.
    const struct {
        std::string text, error;
    } cases[] = {
        {"\x1B[2J" + zs, "line 1: \"\\x1B[2J" + zs.substr(0, 53) + "...\" does not start with a hex address"},
        {"0100 \x01\n", "line 1: \"\\x01\" is not a code letter (A B E I S W X) or \"=\" and a name"},
        {"0100\x7F\xE9 I\n",
         "line 1: \"0100\\x7F\\xE9 I\": the address must be followed by a space, then a code letter or \"=\" and a "
         "name"},
        {digits + " I\n", "line 1: address \"" + digits.substr(0, 60) + "...\" is past FFFF"},
        {"0100-" + digits + " I\n", "line 1: the range runs past FFFF (\"" + digits.substr(0, 60) + "...\")"},
    };
    for (const auto& c : cases) {
        AnnotationTable t;
        const Result parsed = ParseAnnotations(c.text, t, AnnotationLoad::Replace);
        EXPECT_FALSE(parsed.Ok);
        EXPECT_EQ(parsed.Error, c.error);
    }
}

TEST(AnnotationFile, MergeKeepsWhatTheFileDoesNotName) {
    AnnotationTable t;
    t.SetCode(0x0010, ControlCode::CodeByte);
    t.SetCode(0x0020, ControlCode::CodeByte);
    t.SetName(0x0030, "KEEP");
    t.DisasmEnd = 0x4000;
    // X is an explicit "no code" and clears 0020, whereas 0010, which no line mentions, keeps its
    // code.
    const Result merged = ParseAnnotations("0020 X\n0040 =NEW\n", t, AnnotationLoad::Merge);
    ASSERT_TRUE(merged.Ok) << merged.Error;
    EXPECT_EQ(t.Code(0x0010), ControlCode::CodeByte);
    EXPECT_EQ(t.Code(0x0020), ControlCode::CodeNone);
    EXPECT_EQ(t.Name(0x0030), "KEEP");
    EXPECT_EQ(t.Name(0x0040), "NEW");
    EXPECT_EQ(t.DisasmEnd, 0x4000);
    // Replace drops names the text lacks and also resets DisasmEnd, which the merge above left at
    // 4000.
    ASSERT_TRUE(ParseAnnotations("0040 =NEW\n", t, AnnotationLoad::Replace).Ok);
    EXPECT_FALSE(t.HasName(0x0030));
    EXPECT_EQ(t.DisasmEnd, kNoDisasmEnd);
}

TEST(AnnotationFile, BadLinesChangeNothingAndAreNamed) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"0100 I\n0200-10000 B\n", "line 2: the range runs past FFFF (\"10000\")"},
        {"10000 B\n", "line 1: address \"10000\" is past FFFF"},
        {"0100 I\n\n0200-01FF B\n", "line 3: the range 0200-01FF is reversed"},
        {"0100 Q\n", "line 1: \"Q\" is not a code letter (A B E I S W X) or \"=\" and a name"},
        {"0100 IB\n", "line 1: \"IB\" is not a code letter (A B E I S W X) or \"=\" and a name"},
        {"0100 I x\n", "line 1: \"I x\" is not a code letter (A B E I S W X) or \"=\" and a name"},
        {"0100\n", "line 1: \"0100\": the address must be followed by a space, then a code letter or \"=\" and a name"},
        {"START =0100\n", "line 1: \"START =0100\" does not start with a hex address"},
        {"0100-0200 =NAME\n", "line 1: a name belongs to one address, not a range"},
        {"0100-\n", "line 1: the range has no hex end address after \"-\""},
        {"0100 =A;B\n", "line 1: the name at 0100 holds \";\""},
        {"0100 =A\tB\n", "line 1: the name at 0100 holds control character 09H"},
    };
    for (const auto& c : cases) {
        AnnotationTable t;
        // Some cases open with a valid "0100 I", so a parser that applied lines as it read them
        // would turn this W into I. The name at 0050 would likewise vanish if Replace emptied the
        // table before the whole text had parsed.
        t.SetCode(0x0100, ControlCode::CodeWord);
        t.SetName(0x0050, "OLD");
        const Result parsed = ParseAnnotations(c.text, t, AnnotationLoad::Replace);
        EXPECT_FALSE(parsed.Ok) << c.text;
        EXPECT_EQ(parsed.Error, c.error);
        EXPECT_EQ(t.Code(0x0100), ControlCode::CodeWord) << c.text;
        EXPECT_EQ(t.Name(0x0050), "OLD") << c.text;
    }
}

TEST(AnnotationFile, SaveRefusesNamesThatBreakColumns) {
    // None of these would survive a reload: the loader rejects ";" and a tab within a name, and a
    // final CR would be taken as part of the line end.
    for (const char* bad : {"A;B", "TAB\tNAME", "CR\r"}) {
        AnnotationTable t;
        t.SetName(0x1234, bad);
        const TextResult text = FormatAnnotations(t);
        EXPECT_FALSE(text.Ok) << bad;
        EXPECT_NE(text.Error.find("the name at 1234 holds"), std::string::npos) << text.Error;
        EXPECT_TRUE(text.Text.empty());
    }
}

// GoogleTest does not let TEST and TEST_F share a suite, so the tests that need the fixture get a
// suite name of their own.
class AnnotationFileIo : public testing_support::TempDirTest {};

TEST_F(AnnotationFileIo, FilesNameThemselvesInErrorsAndSavesAreKeptOnRefusal) {
    AnnotationTable t;
    Result r = LoadAnnotationFile(P("missing.ann"), t, AnnotationLoad::Replace);
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find("missing.ann"), std::string::npos) << r.Error;

    const std::string bad = Write("bad.ann", "0100 I\n0200 Z\n");
    r = LoadAnnotationFile(bad, t, AnnotationLoad::Replace);
    EXPECT_FALSE(r.Ok);
    // The path goes in front of the parser's own message, which keeps its line number.
    EXPECT_EQ(r.Error, bad + ": line 2: \"Z\" is not a code letter (A B E I S W X) or \"=\" and a name");

    const std::string out = Write("keep.ann", "0100 I\n");
    t.SetName(0x0010, "A;B");
    EXPECT_FALSE(SaveAnnotationFile(out, t).Ok);
    // A refused save must leave the earlier contents whole, so the table has to be formatted
    // successfully before the file is opened for writing.
    EXPECT_EQ(Slurp("keep.ann"), "0100 I\n");
    t.SetName(0x0010, "AB");
    r = SaveAnnotationFile(out, t);
    ASSERT_TRUE(r.Ok) << r.Error;
    // The old "0100 I" is gone, so saving replaces the contents rather than adding to them. It
    // also shows that the failed load of bad.ann left nothing in t, though its first line was
    // valid.
    EXPECT_EQ(Slurp("keep.ann"), "0010 =AB\n");
}

}  // namespace
