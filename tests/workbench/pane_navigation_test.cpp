// The pane as a temporary view: moving its origin by lines both ways
// without touching the annotation table, the wheel's steps and Go to.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "core/instruction_length.h"
#include "disasm/annotation.h"
#include "workbench/pane_navigation.h"

namespace tolvar {
namespace {

struct Fixture {
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
    AnnotationTable table;
    PaneNavigator nav;
    std::vector<std::uint16_t> starts;  // instruction starts of the program

    void Put(std::uint16_t at, std::initializer_list<int> bytes) {
        for (int b : bytes) m->Mem[at++] = static_cast<std::uint8_t>(b);
    }
    // A program of 1- to 4-byte instructions from 0100, recorded in `starts`.
    void Program() {
        const std::initializer_list<int> pattern[] = {
            {0x01, 0x34, 0x12},        // LD BC,1234H
            {0x00},                    // NOP
            {0xDD, 0x36, 0x05, 0x7E},  // LD (IX+05H),7EH
            {0x3E, 0x01},              // LD A,01H
            {0xC3, 0x00, 0x01},        // JP 0100
            {0xED, 0xB0},              // LDIR
            {0xCB, 0x27},              // SLA A
            {0x21, 0x00, 0x40},        // LD HL,4000H
        };
        std::uint16_t at = 0x0100;
        for (int round = 0; round < 12; ++round)
            for (const auto& ins : pattern) {
                starts.push_back(at);
                Put(at, ins);
                at = static_cast<std::uint16_t>(at + ins.size());
            }
        starts.push_back(at);
    }
};

TEST(PaneNavigation, LinesDownAndUpFollowTheInstructions) {
    Fixture f;
    f.Program();
    for (std::size_t i = 0; i + 1 < f.starts.size(); ++i)
        ASSERT_EQ(InstructionLength(f.m->Mem, f.starts[i]), static_cast<unsigned>(f.starts[i + 1] - f.starts[i]));
    EXPECT_EQ(f.nav.LinesDown(f.m->Mem, f.table, 0x0100, 3), f.starts[3]);
    EXPECT_EQ(f.nav.LinesDown(f.m->Mem, f.table, 0x0100, 0), 0x0100);
    // Backward: from instruction k, n lines up is instruction k - n, for
    // pages of every size the pane may have; Page Down then comes back.
    for (std::size_t k : {40u, 57u, 80u, 95u})
        for (int n : {1, 3, 7, 18, 30}) {
            const std::uint16_t up = f.nav.LinesUp(f.m->Mem, f.table, f.starts[k], n);
            EXPECT_EQ(up, f.starts[k - static_cast<std::size_t>(n)]) << "k " << k << " n " << n;
            EXPECT_EQ(f.nav.LinesDown(f.m->Mem, f.table, up, n), f.starts[k]) << "k " << k << " n " << n;
        }
}

TEST(PaneNavigation, WalksLeaveTheTableAsItWas) {
    Fixture f;
    f.Program();
    f.table.SetCode(0x0180, ControlCode::CodeEnd);  // an END on the way
    const std::int32_t end = f.table.DisasmEnd;
    f.nav.LinesUp(f.m->Mem, f.table, 0x0190, 18);
    f.nav.LinesDown(f.m->Mem, f.table, 0x0100, 40);
    EXPECT_FALSE(f.table.HasName(0x0100));  // JP 0100 would name it
    EXPECT_FALSE(f.table.HasName(0x4000));
    EXPECT_EQ(f.table.DisasmEnd, end);
}

TEST(PaneNavigation, UpWrapsAndCrossesDataItCannotReadBackwards) {
    Fixture f;  // all NOPs
    EXPECT_EQ(f.nav.LinesUp(f.m->Mem, f.table, 0x0002, 5), 0xFFFD);
    EXPECT_EQ(f.nav.LinesDown(f.m->Mem, f.table, 0xFFFE, 4), 0x0002);

    // A DEFS from 0278 to 02FF: every walk up from 0280 runs into it and
    // over the origin, so the lines that start before 0280 are used.
    f.table.SetCode(0x0278, ControlCode::CodeStorage);
    f.table.SetCode(0x0300, ControlCode::CodeInstruction);
    EXPECT_EQ(f.nav.LinesUp(f.m->Mem, f.table, 0x0280, 3), 0x0276);
    EXPECT_EQ(f.nav.LinesDown(f.m->Mem, f.table, 0x0276, 3), 0x0300);
}

TEST(PaneNavigation, OriginScrollAndReturnToPc) {
    Fixture f;
    f.Program();
    EXPECT_FALSE(f.nav.Away());
    EXPECT_EQ(f.nav.Origin(0x0123), 0x0123);
    EXPECT_EQ(f.nav.Scroll(f.m->Mem, f.table, f.starts[10], 4), f.starts[14]);
    EXPECT_TRUE(f.nav.Away());
    EXPECT_EQ(f.nav.Origin(0x0000), f.starts[14]);  // PC no longer matters
    EXPECT_EQ(f.nav.Scroll(f.m->Mem, f.table, 0x0000, -6), f.starts[8]);
    f.nav.ReturnToPc();
    EXPECT_EQ(f.nav.Origin(0x0042), 0x0042);
    f.nav.SetOrigin(0x8000);
    EXPECT_EQ(f.nav.Origin(0x0042), 0x8000);
}

TEST(PaneNavigation, WheelSteps) {
    PaneNavigator nav;
    EXPECT_EQ(nav.WheelLines(120, 3), -3);   // away from the user: up the listing
    EXPECT_EQ(nav.WheelLines(-240, 3), 6);
    EXPECT_EQ(nav.WheelLines(120, 0), -3);   // no setting: three lines
    // A touchpad's small steps add up to whole lines.
    EXPECT_EQ(nav.WheelLines(-30, 1), 0);
    EXPECT_EQ(nav.WheelLines(-30, 1), 0);
    EXPECT_EQ(nav.WheelLines(-30, 1), 0);
    EXPECT_EQ(nav.WheelLines(-30, 1), 1);
    EXPECT_EQ(nav.WheelLines(20, 3), 0);
    EXPECT_EQ(nav.WheelLines(20, 3), -1);
    EXPECT_EQ(nav.WheelLines(1 << 30, 3), -300);  // clamped, no overflow
}

TEST(PaneNavigation, GoToReadsAddressesAndSymbols) {
    AnnotationTable t;
    t.SetName(0x1234, "Start");
    const struct {
        const char* text;
        std::optional<std::uint16_t> at;
    } cases[] = {
        {"1234", 0x1234}, {"ff", 0x00FF}, {"0x8000", 0x8000}, {"$C000", 0xC000}, {"100H", 0x0100},
        {" start ", 0x1234}, {"", std::nullopt}, {"12345", std::nullopt}, {"nowhere", std::nullopt},
        {"L0102", 0x0102}, {" l8000 ", 0x8000},  // names the disassembly generates
    };
    for (const auto& c : cases) {
        const ValueResult<std::uint16_t> at = ParseGoTo(c.text, t);
        EXPECT_EQ(at.Ok ? std::optional<std::uint16_t>(at.Value) : std::nullopt, c.at) << c.text;
        if (!c.at) {
            EXPECT_TRUE(at.Error.starts_with("Go to: ")) << at.Error;
        }
    }
    EXPECT_EQ(ParseGoTo("nowhere", t).Error,
              "Go to: \"nowhere\" is not a hex address (0000-FFFF) or a known symbol; the pane is unchanged");
}

}  // namespace
}  // namespace tolvar
