/*
 * Types single lines into memory the way the immediate window does and checks the bytes, listing
 * text, messages and next address. Session keeps one assembler, one memory and the address box
 * across calls, so each line continues where the one before it ended unless a test rewrites the
 * box.
 */
#include <gtest/gtest.h>

#include <string>

#include "asm/immediate_assembly.h"
#include "common/hex.h"

namespace tolvar {
namespace {

struct Session {
    Assembler assembler;
    // The braces zero the memory, so tests that expect a zero byte or no change first store a
    // marker such as 99H.
    Memory memory{};
    std::string box = "0000";
    std::string window;

    ImmediateResult Type(std::string_view line) {
        // The box as the window reads and rewrites it: 1-4 hex digits, or
        // nothing to continue after the previous line.
        ImmediateResult r = AssembleImmediateLine(assembler, memory, ParseHexAddress(box), line);
        box = Hex4(r.NextAddress);
        window += r.ListingLine;
        return r;
    }
};

TEST(ImmediateAssembly, LinesFollowEachOtherFromTheAddressBox) {
    Session s;
    s.box = "1000";
    ImmediateResult r = s.Type("LD A,5");
    EXPECT_EQ(r.ListingLine, "1000  3E05     LD A,5\r\n");
    EXPECT_TRUE(r.MemoryChanged);
    EXPECT_EQ(s.memory[0x1000], 0x3E);
    EXPECT_EQ(s.memory[0x1001], 0x05);
    EXPECT_EQ(s.box, "1002");

    // With an empty box the address comes from the assembler, which still stands at 1002 after the
    // two-byte LD.
    s.box = "";
    s.Type(" NOP");
    EXPECT_EQ(s.box, "1003");
    s.box = "not hex";  // treated like an empty box
    s.Type("halt");
    EXPECT_EQ(s.memory[0x1003], 0x76);
    EXPECT_EQ(s.box, "1004");
    // The assembler is left out of its final pass with no error text pending; messages reach the
    // caller through the result instead.
    EXPECT_FALSE(s.assembler.FinalPass);
    EXPECT_EQ(s.assembler.ErrorText, "");
}

TEST(ImmediateAssembly, DirectivesAndNames) {
    Session s;
    ImmediateResult r = s.Type("ORG 2000H");
    EXPECT_FALSE(r.MemoryChanged);
    EXPECT_EQ(s.box, "2000");

    r = s.Type("JP LOOP");  // no names in immediate lines: LOOP counts as 0
    EXPECT_EQ(s.memory[0x2000], 0xC3);
    EXPECT_EQ(s.memory[0x2001], 0x00);
    EXPECT_EQ(s.memory[0x2002], 0x00);
    EXPECT_EQ(r.Messages, "### Undefined Symbol Referenced - LOOP\r\n");

    r = s.Type("HERE: DB 1,2,3,4,5");
    // The listing shows the first four bytes, while all five are stored and the address moves from
    // 2003 to 2008.
    EXPECT_EQ(r.ListingLine, "2003  01020304 HERE: DB 1,2,3,4,5\r\n");
    EXPECT_EQ(s.memory[0x2007], 0x05);
    EXPECT_EQ(s.box, "2008");
    EXPECT_EQ(s.assembler.Symbols.Size(), 0u);  // labels are not defined

    r = s.Type("X EQU 5");
    EXPECT_FALSE(r.MemoryChanged);
    EXPECT_EQ(r.ListingLine, "2008  = 0005   X EQU 5\r\n");
    r = s.Type(".end");
    EXPECT_EQ(r.ListingLine, "2008  -        .end\r\n");
    EXPECT_FALSE(r.MemoryChanged);
    EXPECT_EQ(s.box, "2008");
    // NOP assembles to 00, so without this marker the store could not be told from untouched
    // memory.
    s.memory[0x2008] = 0x99;
    r = s.Type("LD: NOP");  // a label that looks like a mnemonic
    EXPECT_EQ(s.memory[0x2008], 0x00);
    EXPECT_TRUE(r.MemoryChanged);
    r = s.Type("NOPE");
    EXPECT_EQ(r.Messages, "");  // a label alone
    r = s.Type("NOPE NOP");
    EXPECT_TRUE(r.MemoryChanged);
    EXPECT_EQ(s.box, "200A");
}

TEST(ImmediateAssembly, OutOfRangeRelativeJumpStoresNothingAndMovesOn) {
    Session s;
    s.box = "1000";
    s.memory[0x1000] = 0x99;
    // The target is 1100H - 1002H = 254 bytes ahead, past the limit of 127. Nothing is stored, yet
    // the address still advances by the two bytes of a JR.
    ImmediateResult r = s.Type("JR 1100H");
    EXPECT_FALSE(r.MemoryChanged);
    EXPECT_EQ(s.memory[0x1000], 0x99);
    EXPECT_EQ(r.ListingLine, "1000           JR 1100H\r\n");
    EXPECT_EQ(r.Messages, "### Relative Jump Out of Range - 1100H\r\n");
    EXPECT_EQ(s.box, "1002");
    r = s.Type("DJNZ 1083H");  // 127 ahead of 1004
    EXPECT_EQ(r.Messages, "");
    EXPECT_EQ(s.memory[0x1003], 0x7F);
}

TEST(ImmediateAssembly, CodeWrapsAtTheEndOfMemory) {
    Session s;
    s.box = "ffff";
    s.Type("LD A,5");
    EXPECT_EQ(s.memory[0xFFFF], 0x3E);
    // The operand byte follows the opcode round to 0000, and the next address wraps with it to
    // 0001.
    EXPECT_EQ(s.memory[0x0000], 0x05);
    EXPECT_EQ(s.box, "0001");
}

TEST(ImmediateAssembly, KeyPressForgetsTheSymbolsOfAFileAssembly) {
    Assembler a;
    a.DefineSymbol("LOOP", 0x1234);
    // Leaves the final pass and empties the symbol table, so LOOP from an earlier assembly cannot
    // be used in an immediate line.
    ImmediateKeyPress(a);
    EXPECT_FALSE(a.FinalPass);
    EXPECT_EQ(a.Symbols.Size(), 0u);
}

}  // namespace
}  // namespace tolvar
