// DD (IX) and FD (IY) prefixed instructions. Only the forms that name the
// index register are known; every other second byte is " $BAD OPCODE" and
// the line takes the prefix and that byte only. The displacement d is shown
// unsigned: DD 7E FB is LD A,(IX+FBH).
//
//   09 19 29 39  ADD X,rp (rp 2 is X)     21 LD X,nn     22 LD (nn),X
//   23 INC X     2A LD X,(nn)   2B DEC X  34 INC (X+d)   35 DEC (X+d)
//   36 LD (X+d),n   (d first, then n, as in memory)
//   x=1, z=6, y!=6  LD r[y],(X+d)         x=1, y=6, z!=6  LD (X+d),r[z]
//   x=2, z=6        alu[y] (X+d)
//   CB  DD CB d op, below                 E1 POP X   E3 EX (SP),X
//   E5 PUSH X    E9 JP (X)    F9 LD SP,X
//
// DD CB d op: four bytes, op read after d. Only z=6 is known and
//   x=0 rot[y] (X+d) (y=6, SLL, is not)   x=1 BIT y,(X+d)
//   x=2 RES y,(X+d)                       x=3 SET y,(X+d)
// Any other op shows " #BAD OPCODE  " before the same (X+d) operand.
// BytesText carries two spaces after the four bytes.
#include "common/hex.h"
#include "disasm/disassembler.h"
#include "disasm/register_names.h"

namespace tolvar {

namespace {

template <typename Text>
void AppendIndexed(Text& out, std::string_view x, std::uint8_t d) {
    out.push_back('(');
    out.append(x);
    out.push_back('+');
    AppendHex2(out, d);
    out.append("H)");
}

}  // namespace

template <typename Text>
void Disassembler::DisasmIndex(std::int32_t& cursor, Text& bytesText, Text& out, std::string_view x) {
    const std::uint8_t op = DisasmFetch(cursor);
    AppendHex2(bytesText, op);
    const unsigned y = (op >> 3) & 7, z = op & 7;

    auto displacement = [&]() {
        const std::uint8_t d = DisasmFetch(cursor);
        AppendHex2(bytesText, d);
        AppendIndexed(out, x, d);
    };

    switch (op) {
    case 0x09: case 0x19: case 0x29: case 0x39:
        out.append("ADD   ");
        out.append(x);
        out.push_back(',');
        out.append(op == 0x29 ? x : kPairNamesSP[y >> 1]);
        return;
    case 0x21:
        out.append("LD    ");
        out.append(x);
        out.push_back(',');
        OperandAddress(cursor, bytesText, out);
        return;
    case 0x22:
        out.append("LD    (");
        OperandAddress(cursor, bytesText, out);
        out.append("),");
        out.append(x);
        return;
    case 0x23: out.append("INC   "); out.append(x); return;
    case 0x2A:
        out.append("LD    ");
        out.append(x);
        out.append(",(");
        OperandAddress(cursor, bytesText, out);
        out.push_back(')');
        return;
    case 0x2B: out.append("DEC   "); out.append(x); return;
    case 0x34: out.append("INC   "); displacement(); return;
    case 0x35: out.append("DEC   "); displacement(); return;
    case 0x36:
        out.append("LD    ");
        displacement();
        out.push_back(',');
        OperandByte(cursor, bytesText, out);
        return;
    case 0xCB: DisasmIndexCB(cursor, bytesText, out, x); return;
    case 0xE1: out.append("POP   "); out.append(x); return;
    case 0xE3: out.append("EX    (SP),"); out.append(x); return;
    case 0xE5: out.append("PUSH  "); out.append(x); return;
    case 0xE9: out.append("JP    ("); out.append(x); out.push_back(')'); return;
    case 0xF9: out.append("LD    SP,"); out.append(x); return;
    default: break;
    }

    if ((op >> 6) == 1 && op != 0x76) {
        if (z == 6) {
            out.append("LD    ");
            out.append(kRegisterNames[y]);
            out.push_back(',');
            displacement();
            return;
        }
        if (y == 6) {
            out.append("LD    ");
            displacement();
            out.push_back(',');
            out.append(kRegisterNames[z]);
            return;
        }
    }
    if ((op >> 6) == 2 && z == 6) {
        out.append(kAluPrefixes[y]);
        displacement();
        return;
    }
    out.append(" $BAD OPCODE");
}

template <typename Text>
void Disassembler::DisasmIndexCB(std::int32_t& cursor, Text& bytesText, Text& out, std::string_view x) {
    static constexpr std::string_view kBitOps[4] = {"", "BIT   ", "RES   ", "SET   "};
    const std::uint8_t d = DisasmFetch(cursor);
    const std::uint8_t op = DisasmFetch(cursor);
    AppendHex2(bytesText, d);
    AppendHex2(bytesText, op);
    bytesText.append("  ");
    const unsigned opx = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if (z != 6 || op == 0x36) {
        out.append(" #BAD OPCODE  ");
    } else if (opx == 0) {
        out.append(kRotatePrefixes[y]);
    } else {
        out.append(kBitOps[opx]);
        out.push_back(static_cast<char>('0' + y));
        out.push_back(',');
    }
    AppendIndexed(out, x, d);
}

template void Disassembler::DisasmIndex<TextBuffer>(std::int32_t&, TextBuffer&, TextBuffer&, std::string_view);
template void Disassembler::DisasmIndexCB<TextBuffer>(std::int32_t&, TextBuffer&, TextBuffer&, std::string_view);
template void Disassembler::DisasmIndex<NullText>(std::int32_t&, NullText&, NullText&, std::string_view);
template void Disassembler::DisasmIndexCB<NullText>(std::int32_t&, NullText&, NullText&, std::string_view);

}  // namespace tolvar
