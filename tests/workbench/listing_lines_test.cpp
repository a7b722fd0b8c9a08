// The listing window's rows and their addresses: the row of PC, the address
// a breakpoint on a row takes, the rows' colours, from a real assembly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "workbench/listing_lines.h"
#include "workbench/operations.h"
#include "workbench/workbench.h"

namespace tolvar {
namespace {

class ListingRows : public ::testing::Test {
protected:
    void SetUp() override { bench_.StartUp(); }

    // Assembles `source` with the listing shown; the rows as the window shows them.
    void Assemble(const std::string& source, bool show = true) {
        // One file per test: ctest runs the tests of this suite side by side.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string path =
            (std::filesystem::path(::testing::TempDir()) / ("listing_rows_" + name + ".z80")).string();
        std::ofstream(path, std::ios::binary) << source;
        FileAssemblyRequest r;
        r.SourcePath = path;
        r.ListingPath = path + ".LST";
        r.ObjectPath = path + ".HEX";
        r.ShowAssembly = show;
        const FileAssemblyOutcome out = AssembleSourceFile(bench_, r);
        rows_.clear();
        if (!out.ListingText) return;
        std::size_t at = 0;
        const std::string& text = *out.ListingText;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            rows_.push_back(text.substr(at, end - at));
            at = end + 1;
        }
    }
    int RowStarting(const std::string& prefix) const {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].starts_with(prefix)) return static_cast<int>(i);
        ADD_FAILURE() << "no row starts with " << prefix;
        return -1;
    }

    Workbench bench_;
    std::vector<std::string> rows_;
};

constexpr const char* kProgram =
    "; demo\n"
    " ORG 100H\n"
    "START: LD A,5\n"
    " NOP\n"
    "N: EQU 5\n"
    " DB 'ABCDEF'\n"
    " LD A,FOO\n"
    "LOOP: JR LOOP\n"
    " END START\n";

TEST_F(ListingRows, PcAndBreakpointRowsFollowTheSourceLines) {
    Assemble(kProgram);
    ASSERT_FALSE(bench_.listing.Empty());
    const int ld = RowStarting("0100  3E05"), db = RowStarting("0103  41424344"), foo = RowStarting("0109  3E00"),
              loop = RowStarting("010B  18FE");
    // Every byte of a line's code is that line's row, continuation bytes too.
    const std::pair<std::uint16_t, int> at[] = {{0x0100, ld}, {0x0101, ld}, {0x0102, ld + 1}, {0x0103, db},
                                                {0x0108, db}, {0x0109, foo}, {0x010C, loop}};
    for (const auto& [address, row] : at) EXPECT_EQ(bench_.listing.RowAt(address), row) << address;
    EXPECT_FALSE(bench_.listing.RowAt(0x010D).has_value());
    EXPECT_FALSE(bench_.listing.RowAt(0x0000).has_value());

    // A row without code takes the next line that has some: the comment and
    // ORG the first instruction, the EQU the DB; the DB's continuation, the
    // message and the empty row after it their own line.
    const std::pair<int, std::optional<std::uint16_t>> breaks[] = {
        {0, 0x0100},       {1, 0x0100},       {ld, 0x0100},           {db - 1, 0x0103}, {db + 1, 0x0103},
        {foo + 1, 0x0109}, {foo + 2, 0x0109}, {loop, 0x010B},         {loop + 1, std::nullopt},
        {-1, std::nullopt}, {static_cast<int>(rows_.size()) - 1, std::nullopt}};
    for (const auto& [row, address] : breaks) EXPECT_EQ(bench_.listing.BreakAddress(row), address) << row;
    EXPECT_TRUE(rows_[static_cast<std::size_t>(foo + 1)].starts_with("###"));
}

TEST_F(ListingRows, MarksColourPcAndBreakpointRows) {
    Assemble(kProgram);
    const int ld = RowStarting("0100  3E05"), db = RowStarting("0103  41424344"), loop = RowStarting("010B  18FE");
    std::map<std::uint16_t, Breakpoint> bps;
    bps[0x0100].enabled = true;
    bps[0x0105].enabled = false;  // inside the DB: its row
    bps[0x010B].enabled = true;
    bps[0x4000].enabled = true;   // no row
    const std::vector<ListingRowMark> marks = bench_.listing.Marks(0x0101, bps);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].Row, ld);
    EXPECT_EQ(marks[0].Colour, 0xffb080u);  // PC on a breakpoint
    EXPECT_EQ(marks[1].Row, db);
    EXPECT_EQ(marks[1].Colour, 0xe8e8e8u);  // disabled
    EXPECT_EQ(marks[2].Row, loop);
    EXPECT_EQ(marks[2].Colour, 0xffd0d0u);
    const std::vector<ListingRowMark> pcOnly = bench_.listing.Marks(0x010B, {});
    ASSERT_EQ(pcOnly.size(), 1u);
    EXPECT_EQ(pcOnly[0].Row, loop);
    EXPECT_EQ(pcOnly[0].Colour, 0xd8f0ffu);
}

TEST_F(ListingRows, F9OnARowTogglesTheDebuggersBreakpoint) {
    Assemble(kProgram);
    Changes c = ToggleListingBreakpoint(bench_, 0);  // the comment: the first instruction
    EXPECT_TRUE(c.Breakpoints);
    EXPECT_TRUE(bench_.debugger.HasBreakpoint(0x0100));
    ToggleListingBreakpoint(bench_, RowStarting("0100  3E05"));
    EXPECT_FALSE(bench_.debugger.HasBreakpoint(0x0100));
    c = ToggleListingBreakpoint(bench_, static_cast<int>(rows_.size()) - 1);  // the symbol table
    EXPECT_TRUE(c.StatusError);
    EXPECT_TRUE(bench_.debugger.Breakpoints().empty());
    EXPECT_TRUE(ToggleListingBreakpoint(bench_, std::nullopt).StatusError);
}

// The text view starts a row at a CR that is no line end too: the rows
// after such a source line move down by one.
TEST_F(ListingRows, ACarriageReturnInsideALineTakesARow) {
    Assemble("; a\rb\n ORG 100H\n NOP\n");
    EXPECT_EQ(bench_.listing.RowAt(0x0100), 3);
    EXPECT_EQ(bench_.listing.BreakAddress(1), 0x0100);
}

TEST_F(ListingRows, AnAssemblyWithoutItsListingShownFollowsNothing) {
    Assemble(kProgram);
    ASSERT_FALSE(bench_.listing.Empty());
    Assemble(kProgram, false);
    EXPECT_TRUE(bench_.listing.Empty());
    EXPECT_FALSE(bench_.listing.RowAt(0x0100).has_value());
    EXPECT_FALSE(bench_.listing.BreakAddress(0).has_value());
}

}  // namespace
}  // namespace tolvar
