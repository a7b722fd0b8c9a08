// CB-prefixed instructions. Every one of the 256 has a statement:
//
//   x=0  rot[y] r[z]    (y=6, the undocumented SLL, shows as "illop")
//   x=1  BIT y,r[z]     x=2  RES y,r[z]     x=3  SET y,r[z]
#include "common/hex.h"
#include "disasm/disassembler.h"
#include "disasm/register_names.h"

namespace tolvar {

template <typename Text>
void Disassembler::DisasmCB(std::int32_t& cursor, Text& bytesText, Text& out) {
    static constexpr std::string_view kBitOps[4] = {"", "BIT   ", "RES   ", "SET   "};
    const std::uint8_t op = DisasmFetch(cursor);
    AppendHex2(bytesText, op);
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if (x == 0) {
        out.append(kRotatePrefixes[y]);
    } else {
        out.append(kBitOps[x]);
        out.push_back(static_cast<char>('0' + y));
        out.push_back(',');
    }
    out.append(kRegisterNames[z]);
}

template void Disassembler::DisasmCB<TextBuffer>(std::int32_t&, TextBuffer&, TextBuffer&);
template void Disassembler::DisasmCB<NullText>(std::int32_t&, NullText&, NullText&);

}  // namespace tolvar
