// The streamed source and the second pass that keeps unchanged lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "asm/file_assembly.h"
#include "asm/source_lines.h"
#include "common/file_io.h"

namespace tolvar {
namespace {
namespace fs = std::filesystem;

const fs::path kData = TOLVAR_TEST_DATA;

struct TempFile {
    fs::path Path = fs::temp_directory_path() / ("tolvar_lines_" + std::to_string(::getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    explicit TempFile(const std::string& text) { Write(text); }
    ~TempFile() {
        std::error_code ec;
        fs::remove(Path, ec);
    }
    void Write(const std::string& text) const { std::ofstream(Path, std::ios::binary) << text; }
};

std::vector<std::string> AllLines(SourceLines& lines) {
    std::vector<std::string> out;
    std::string_view line;
    while (lines.Next(line)) out.emplace_back(line);
    return out;
}

// The file reader splits exactly as the text reader, whatever the block
// boundaries cut: a CR LF split across two blocks, lines longer than a
// block, a last line without its end, every kind of line end.
TEST(SourceLines, FileLinesSplitAsTheTextDoes) {
    const std::size_t block = FileLines::kBlockBytes;
    std::string crlfAcross(block - 1, 'A');
    crlfAcross += "\r\nB\rC\n\nD";
    std::string longLines = std::string(3 * block + 17, 'X') + "\r\n" + std::string(block, 'Y') + "\r";
    std::string manyShort;
    for (int i = 0; i < 100000; ++i) manyShort += (i % 3 == 0 ? " NOP\r\n" : i % 3 == 1 ? "L: LD A,B\n" : "\r");
    const std::string texts[] = {"", "\n", "\r\n\r\n", "A", "A\r", "A\rB", crlfAcross, longLines, manyShort,
                                 std::string(block, '\r'), std::string(block, '\n') + "Z"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        TextLines fromText(text);
        const std::vector<std::string> expected = AllLines(fromText);
        TempFile file(text);
        FileLines fromFile;
        ASSERT_TRUE(fromFile.Open(file.Path, kMaxInputFileBytes)) << fromFile.Error();
        EXPECT_EQ(AllLines(fromFile), expected);
        ASSERT_TRUE(fromFile.Rewind()) << fromFile.Error();
        EXPECT_EQ(AllLines(fromFile), expected);
        EXPECT_FALSE(fromFile.Failed());
    }
}

// A UTF-8 byte-order mark before the first line is no part of it, in
// every pass; anywhere else, or cut short, it is text.
TEST(SourceLines, AByteOrderMarkIsNoPartOfTheFirstLine) {
    using V = std::vector<std::string>;
    const struct {
        std::string text;
        V lines;
    } cases[] = {
        {"\xEF\xBB\xBFSTART: NOP\r\n END\r\n", {"START: NOP", " END"}},
        {"\xEF\xBB\xBF", {}},
        {"\xEF\xBB\xBF\r\nA", {"", "A"}},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" "A", {"\xEF\xBB\xBF" "A"}},
        {"\xEF\xBB", {"\xEF\xBB"}},
        {"A\n\xEF\xBB\xBF", {"A", "\xEF\xBB\xBF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextLines fromText(c.text);
        EXPECT_EQ(AllLines(fromText), c.lines);
        ASSERT_TRUE(fromText.Rewind());
        EXPECT_EQ(AllLines(fromText), c.lines);
        TempFile file(c.text);
        FileLines fromFile;
        ASSERT_TRUE(fromFile.Open(file.Path, kMaxInputFileBytes)) << fromFile.Error();
        EXPECT_EQ(AllLines(fromFile), c.lines);
        ASSERT_TRUE(fromFile.Rewind()) << fromFile.Error();
        EXPECT_EQ(AllLines(fromFile), c.lines);
    }
}

// A source that changes between two reads fails the reader instead of
// mixing two texts; so does one over the cap.
TEST(SourceLines, FileLinesRefuseAChangedOrOversizedFile) {
    TempFile file(" NOP\n LD A,B\n");
    {
        FileLines lines;
        ASSERT_TRUE(lines.Open(file.Path, kMaxInputFileBytes));
        AllLines(lines);
        file.Write(" NOP\n LD A,B\n HALT\n");
        EXPECT_FALSE(lines.Rewind());
        EXPECT_NE(lines.Error().find("changed while it was assembled"), std::string::npos) << lines.Error();
        std::string_view line;
        EXPECT_FALSE(lines.Next(line));
    }
    {
        // Same length, new contents: the modification time tells.
        FileLines lines;
        ASSERT_TRUE(lines.Open(file.Path, kMaxInputFileBytes));
        AllLines(lines);
        file.Write(" NOP\n LD A,C\n HALT\n");
        fs::last_write_time(file.Path, fs::last_write_time(file.Path) + std::chrono::seconds(5));
        EXPECT_FALSE(lines.Rewind());
    }
    FileLines small;
    EXPECT_FALSE(small.Open(file.Path, 4));
    EXPECT_NE(small.Error().find("larger than 4 bytes"), std::string::npos) << small.Error();
}

// The file assembly takes a cap per request: the window keeps the cap of
// every input file, tolvar-cli asm a larger one.
TEST(SourceLines, FileAssemblyHonoursTheSourceCap) {
    EXPECT_EQ(FileAssemblyRequest{}.MaxSourceBytes, kMaxInputFileBytes);
    EXPECT_GT(kMaxCliSourceBytes, std::size_t{18'000'000});  // a million generated lines
    TempFile file(" NOP\n NOP\n NOP\n");
    const fs::path dir = fs::temp_directory_path();
    Assembler assembler;
    ObjectWriter writer;
    FileAssemblyRequest request{file.Path, dir / "tolvar_cap.LST", dir / "tolvar_cap.HEX", ObjectFormat::Hex, false};
    request.MaxSourceBytes = 8;
    const FileAssemblyResult r = AssembleFile(assembler, writer, request);
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find("larger than 8 bytes"), std::string::npos) << r.Error;
    EXPECT_FALSE(fs::exists(request.ListingPath));
}

// What the second pass keeps from the first must be what assembling the
// line again would give: every program is assembled both ways, the kept
// way (AssembleSource) and line by line through AssembleLine in both passes.
std::vector<std::string> LineByLine(std::string_view source, std::int32_t origin) {
    Assembler a;
    for (int pass = 0; pass < 2; ++pass) {
        a.FinalPass = pass == 1;
        a.LocationCounter = origin;
        a.InstructionLength = 0;
        a.EndSeen = false;
        TextLines lines(source);
        std::string_view line;
        std::vector<std::string> results;
        while (!a.EndSeen && lines.Next(line)) results.push_back(a.AssembleLine(line) + "|" + a.ErrorText), a.ErrorText.clear();
        if (pass == 1) return results;
    }
    return {};
}

std::vector<std::string> Kept(std::string_view source, std::int32_t origin) {
    Assembler a;
    const AssembledProgram p = AssembleSource(a, source, origin);
    std::vector<std::string> results;
    const std::uint8_t* code = p.Bytes.data();
    auto message = p.Messages.begin();
    for (std::size_t i = 0; i < p.Lines.size(); ++i) {
        const LineRecord& r = p.Lines[i];
        std::string text = Hex4(r.Address);
        const std::size_t n = r.Object == LineObject::Code ? r.CodeLength : 0;
        AppendObjectPart(text, r.Object, r.Value(), std::span<const std::uint8_t>(code, n));
        code += n;
        text += "|";
        for (; message != p.Messages.end() && message->LineNumber == i + 1; ++message) text += message->Text + "\r\n";
        results.push_back(text);
    }
    return results;
}

TEST(SourceLines, KeptLinesMatchAssemblingEveryLineAgain) {
    std::vector<std::string> sources = {
        // A forward DS moves every later line in the second pass; ORG with a
        // number and plain instructions are kept and must follow.
        " DS LATER\n NOP\n LD A,B\nX: DB 1,2,'AB'\n ORG 10H\n LD A,B\n JR X\n DW $,5\n DB $\n ORG LATER\n"
        " CP 5\nLATER EQU 4\n LD A,(IX+LATER)\n END X\n NOP\n",
        // Past the end of memory: the counter keeps growing, addresses wrap.
        " ORG 0FFFEH\n LD BC,1234H\n NOP\n LD A,'X'\n LD A,'XY'\n",
    };
    for (const auto& e : fs::directory_iterator(kData / "programs")) {
        TextResult read = ReadWholeFile(e.path());
        ASSERT_TRUE(read.Ok) << read.Error;
        sources.push_back(std::move(read.Text));
    }
    for (const std::string& source : sources) {
        for (const std::int32_t origin : {0x0000, 0x0100}) {
            SCOPED_TRACE(source.substr(0, 40));
            EXPECT_EQ(Kept(source, origin), LineByLine(source, origin));
        }
    }
}

}  // namespace
}  // namespace tolvar
