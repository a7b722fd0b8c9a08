// ED-prefixed instructions. Unknown second bytes show " %BAD OPCODE" and the
// line takes the prefix and that byte only.
//
//   x=1  z=0 IN r[y],(C)      z=1 OUT (C),r[y]       (y=6 unknown for both)
//        z=2 SBC HL,rp[p] (q=0) / ADC HL,rp[p] (q=1)
//        z=3 LD (nn),rp[p] (q=0) / LD rp[p],(nn) (q=1) (p=2, HL, unknown)
//        44 NEG  45 RETN  4D RETI  46 IM 0  56 IM 1  5E IM 2
//        47 LD I,A  4F LD R,A  57 LD A,I  5F LD A,R  67 RRD  6F RLD
//   x=2  z<=3, y>=4: the block instructions below
//   every other byte, x=0 and x=3 among them, is unknown
#include "common/hex.h"
#include "disasm/disassembler.h"
#include "disasm/register_names.h"

namespace tolvar {

namespace {

// A0-A3, A8-AB, B0-B3, B8-BB by (y - 4) * 4 + z.
constexpr std::string_view kBlockOps[16] = {
    "LDI", "CPI", "INI", "OUTI", "LDD", "CPD", "IND", "OUTD",
    "LDIR", "CPIR", "INIR", "OTIR", "LDDR", "CPDR", "INDR", "OTDR",
};

}  // namespace

template <typename Text>
void Disassembler::DisasmED(std::int32_t& cursor, Text& bytesText, Text& out) {
    const std::uint8_t op = DisasmFetch(cursor);
    AppendHex2(bytesText, op);
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;

    if (x == 2 && z <= 3 && y >= 4) {
        out.append(kBlockOps[(y - 4) * 4 + z]);
        return;
    }
    if (x == 1) {
        switch (z) {
        case 0:
            if (y == 6) break;
            out.append("IN    ");
            out.append(kRegisterNames[y]);
            out.append(",(C)");
            return;
        case 1:
            if (y == 6) break;
            out.append("OUT   (C),");
            out.append(kRegisterNames[y]);
            return;
        case 2:
            out.append(q ? "ADC   HL," : "SBC   HL,");
            out.append(kPairNamesSP[p]);
            return;
        case 3:
            if (p == 2) break;
            if (q == 0) {
                out.append("LD    (");
                OperandAddress(cursor, bytesText, out);
                out.append("),");
                out.append(kPairNamesSP[p]);
            } else {
                out.append("LD    ");
                out.append(kPairNamesSP[p]);
                out.append(",(");
                OperandAddress(cursor, bytesText, out);
                out.push_back(')');
            }
            return;
        default:
            switch (op) {
            case 0x44: out.append("NEG"); return;
            case 0x45: out.append("RETN"); return;
            case 0x4D: out.append("RETI"); return;
            case 0x46: out.append("IM    0"); return;
            case 0x56: out.append("IM    1"); return;
            case 0x5E: out.append("IM    2"); return;
            case 0x47: out.append("LD    I,A"); return;
            case 0x4F: out.append("LD    R,A"); return;
            case 0x57: out.append("LD    A,I"); return;
            case 0x5F: out.append("LD    A,R"); return;
            case 0x67: out.append("RRD"); return;
            case 0x6F: out.append("RLD"); return;
            default: break;
            }
            break;
        }
    }
    out.append(" %BAD OPCODE");
}

template void Disassembler::DisasmED<TextBuffer>(std::int32_t&, TextBuffer&, TextBuffer&);
template void Disassembler::DisasmED<NullText>(std::int32_t&, NullText&, NullText&);

}  // namespace tolvar
