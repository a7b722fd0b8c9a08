// The disassembler in Z80 chip mode (Disassembler::SetChip): signed
// displacements, the undocumented instructions, and a DD or FD that changes
// nothing as a one-byte DEFB line. The default mode's lines are the other
// tests' business; here only what chip mode shows differently.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "disasm/disassembler.h"

namespace tolvar {
namespace {

struct ChipCase {
    std::vector<std::uint8_t> bytes;
    const char* statement;
    std::size_t length;
};

TEST(ChipDisassembly, StatementsAndLengths) {
    const ChipCase cases[] = {
        // Signed displacements, documented instructions.
        {{0xDD, 0x7E, 0xFF}, "LD    A,(IX-01H)", 3},
        {{0xFD, 0x77, 0x7F}, "LD    (IY+7FH),A", 3},
        {{0xDD, 0x34, 0x00}, "INC   (IX+00H)", 3},
        {{0xFD, 0x36, 0x80, 0x05}, "LD    (IY-80H),05H", 4},
        {{0xDD, 0x66, 0xFB}, "LD    H,(IX-05H)", 3},  // H itself, not IXH
        {{0xDD, 0xCB, 0xFE, 0x06}, "RLC   (IX-02H)", 4},
        {{0xFD, 0xCB, 0x02, 0x46}, "BIT   0,(IY+02H)", 4},
        // The halves of IX and IY.
        {{0xDD, 0x26, 0x05}, "LD    IXH,05H", 3},
        {{0xFD, 0x2E, 0xFF}, "LD    IYL,FFH", 3},
        {{0xDD, 0x44}, "LD    B,IXH", 2},
        {{0xFD, 0x6F}, "LD    IYL,A", 2},
        {{0xDD, 0x65}, "LD    IXH,IXL", 2},
        {{0xDD, 0x2C}, "INC   IXL", 2},
        {{0xFD, 0x25}, "DEC   IYH", 2},
        {{0xDD, 0x84}, "ADD   A,IXH", 2},
        {{0xFD, 0x9D}, "SBC   A,IYL", 2},
        {{0xFD, 0xBD}, "CP    IYL", 2},
        // SLL, and DD/FD CB with a register copy.
        {{0xCB, 0x30}, "SLL   B", 2},
        {{0xCB, 0x36}, "SLL   (HL)", 2},
        {{0xDD, 0xCB, 0x02, 0x00}, "RLC   (IX+02H),B", 4},
        {{0xDD, 0xCB, 0x05, 0x36}, "SLL   (IX+05H)", 4},
        {{0xFD, 0xCB, 0xFF, 0x37}, "SLL   (IY-01H),A", 4},
        {{0xFD, 0xCB, 0x01, 0xDF}, "SET   3,(IY+01H),A", 4},
        {{0xDD, 0xCB, 0x01, 0x82}, "RES   0,(IX+01H),D", 4},
        {{0xDD, 0xCB, 0x05, 0x40}, "BIT   0,(IX+05H)", 4},  // every BIT form reads alike
        // ED.
        {{0xED, 0x70}, "IN    F,(C)", 2},
        {{0xED, 0x71}, "OUT   (C),0", 2},
        {{0xED, 0x4C}, "NEG", 2},
        {{0xED, 0x7D}, "RETN", 2},
        {{0xED, 0x4D}, "RETI", 2},
        {{0xED, 0x4E}, "IM    0", 2},
        {{0xED, 0x76}, "IM    1", 2},
        {{0xED, 0x7E}, "IM    2", 2},
        {{0xED, 0x63, 0x34, 0x12}, "LD    (L1234),HL", 4},
        {{0xED, 0x6B, 0x34, 0x12}, "LD    HL,(L1234)", 4},
        {{0xED, 0x77}, " %BAD OPCODE", 2},
        {{0xED, 0x00}, " %BAD OPCODE", 2},
        // A prefix that changes nothing: the byte alone.
        {{0xDD, 0x00}, "DEFB  DDH", 1},
        {{0xFD, 0xC3, 0x00, 0x01}, "DEFB  FDH", 1},
        {{0xDD, 0xFD, 0x21, 0x00, 0x00}, "DEFB  DDH", 1},
        {{0xFD, 0xED, 0x44}, "DEFB  FDH", 1},
        {{0xDD, 0x76}, "DEFB  DDH", 1},
    };
    auto memory = std::make_unique<Memory>();
    for (const ChipCase& c : cases) {
        memory->fill(0);
        std::copy(c.bytes.begin(), c.bytes.end(), memory->begin() + 0x100);
        AnnotationTable table;
        std::string statement, bytes;
        EXPECT_EQ(DisassembleOne(*memory, table, 0x100, statement, &bytes, true), c.length) << c.statement;
        EXPECT_EQ(statement, c.statement);
    }
}

TEST(ChipDisassembly, LinesAndTheNamingPassFollowChipLengths) {
    // DD C3 0002: the prefix alone, then JP L0200 on a line of its own; an
    // indexed bit operation keeps its two spaces after the bytes.
    auto memory = std::make_unique<Memory>();
    const std::uint8_t program[] = {0xDD, 0xC3, 0x00, 0x02, 0xDD, 0xCB, 0xFF, 0x16};
    std::copy(std::begin(program), std::end(program), memory->begin() + 0x100);
    AnnotationTable table;
    Disassembler engine(*memory, table);
    engine.SetChip(true);
    EXPECT_TRUE(engine.Chip());
    engine.NameRange(0x100, 0x107);
    EXPECT_EQ(table.Name(0x200), "L0200");

    engine.RenderMode = ControlCode::CodeInstruction;
    std::int32_t cursor = 0x100;
    std::string bytes, source;
    engine.DisassembleLine(cursor, bytes, source);
    EXPECT_EQ(bytes, "0100 DD");
    EXPECT_EQ(source, "        DEFB  DDH");
    engine.DisassembleLine(cursor, bytes, source);
    EXPECT_EQ(bytes, "0101 C30002");
    EXPECT_EQ(source, "        JP    L0200");
    engine.DisassembleLine(cursor, bytes, source);
    EXPECT_EQ(bytes, "0104 DDCBFF16  ");
    EXPECT_EQ(source, "        RL    (IX-01H)");
    EXPECT_EQ(cursor, 0x108);

    // Off again: the default lines.
    engine.SetChip(false);
    cursor = 0x100;
    engine.DisassembleLine(cursor, bytes, source);
    EXPECT_EQ(source, "         $BAD OPCODE");
    EXPECT_EQ(cursor, 0x102);
}

}  // namespace
}  // namespace tolvar
