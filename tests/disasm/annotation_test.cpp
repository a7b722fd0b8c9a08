// The table's storage: generated names kept as a flag must read back like
// any other name, and every way of removing a name or code must remove it.
#include <gtest/gtest.h>

#include "disasm/annotation.h"

using namespace tolvar;

namespace {

TEST(AnnotationTable, NamesReadBackExactlyAsSet) {
    AnnotationTable t;
    struct Case {
        std::uint16_t at;
        const char* name;
    } cases[] = {
        {0x0100, "L0100"},   // the generated form of its own address
        {0x0200, "L0100"},   // the generated form of another address
        {0x0300, "l0300"},   // not the generated form: case matters
        {0x0400, "L04000"},  // nor is this
        {0xFFFF, " Loop 1 "},
        {0x0000, "LFFFF"},
    };
    for (const auto& c : cases) t.SetName(c.at, c.name);
    for (const auto& c : cases) {
        EXPECT_TRUE(t.HasName(c.at)) << c.name;
        EXPECT_EQ(t.Name(c.at), c.name);
        EXPECT_TRUE(t.StartsLine(c.at));
    }
    EXPECT_FALSE(t.HasName(0x0101));
    EXPECT_EQ(t.Name(0x0101), "");

    // A generated name replaces nothing, a set name replaces either kind.
    t.NameIfNameless(0x0200);
    EXPECT_EQ(t.Name(0x0200), "L0100");
    t.NameIfNameless(0x0500);
    EXPECT_EQ(t.Name(0x0500), "L0500");
    t.SetName(0x0500, "SUB1");
    EXPECT_EQ(t.Name(0x0500), "SUB1");
    t.SetName(0x0200, "L0200");
    EXPECT_EQ(t.Name(0x0200), "L0200");
    t.SetName(0x0200, "");
    EXPECT_FALSE(t.HasName(0x0200));
    EXPECT_FALSE(t.StartsLine(0x0200));
}

TEST(AnnotationTable, CodesAndClearing) {
    AnnotationTable t;
    t.SetCode(0x10, ControlCode::CodeWord);
    t.SetName(0x10, "DATA");
    t.SetCode(0x11, static_cast<ControlCode>(9));  // not a code
    EXPECT_EQ(t.Code(0x10), ControlCode::CodeWord);
    EXPECT_EQ(t.Name(0x10), "DATA");
    EXPECT_EQ(t.Code(0x11), ControlCode::CodeNone);
    EXPECT_FALSE(t.StartsLine(0x11));

    t.SetCode(0x10, ControlCode::CodeNone);  // the name stays
    EXPECT_EQ(t.Name(0x10), "DATA");
    EXPECT_TRUE(t.StartsLine(0x10));

    AnnotationTable copy = t;
    t.ClearAddress(0x10);
    EXPECT_FALSE(t.StartsLine(0x10));
    EXPECT_EQ(t.Name(0x10), "");
    EXPECT_EQ(copy.Name(0x10), "DATA");  // copies are independent

    copy.SetCode(0x20, ControlCode::CodeEnd);
    copy.DisasmEnd = 0x20;
    copy.Clear();
    EXPECT_EQ(copy.Name(0x10), "");
    EXPECT_EQ(copy.Code(0x20), ControlCode::CodeNone);
    EXPECT_EQ(copy.DisasmEnd, 0x20);  // Clear leaves DisasmEnd alone
}

}  // namespace
