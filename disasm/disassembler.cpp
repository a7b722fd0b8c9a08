#include "disasm/disassembler.h"

#include "common/hex.h"
#include "disasm/register_names.h"

namespace tolvar {

namespace {

constexpr std::size_t kLabelColumn = 8;

// The eight restarts as fixed texts: the two lowest carry no comment, the
// others their address in decimal.
constexpr std::string_view kRestarts[8] = {
    "RST   00H",        "RST   08H",        "RST   10H   ;16", "RST   18H   ;24",
    "RST   20H   ;32",  "RST   28H   ;40",  "RST   30H   ;48", "RST   38H   ;56",
};

// x = 0, z = 7: the accumulator rotates and flag operations, by y.
constexpr std::string_view kAccumulatorOps[8] = {"RLCA", "RRCA", "RLA", "RRA", "DAA", "CPL", "SCF", "CCF"};

void AppendLabelColumn(std::string& out, const std::string& name) {
    if (name.size() >= kLabelColumn) {
        out.append(name, 0, kLabelColumn);
    } else {
        out.append(name);
        out.append(kLabelColumn - name.size(), ' ');
    }
}

}  // namespace

const std::string& Disassembler::AddressLabel(std::int32_t address) {
    const auto a = static_cast<std::uint16_t>(address);
    std::string& name = table_[a].SymbolName;
    if (name.empty()) {
        name.push_back('L');
        AppendHex4(name, a);
    }
    return name;
}

void Disassembler::OperandByte(std::int32_t& cursor, std::string& bytesText, std::string& out) {
    const std::uint8_t n = DisasmFetch(cursor);
    AppendHex2(bytesText, n);
    AppendHex2(out, n);
    out.push_back('H');
}

void Disassembler::OperandAddress(std::int32_t& cursor, std::string& bytesText, std::string& out) {
    const std::uint8_t lo = DisasmFetch(cursor);
    const std::uint8_t hi = DisasmFetch(cursor);
    AppendHex2(bytesText, lo);
    AppendHex2(bytesText, hi);
    out.append(AddressLabel(hi * 256 + lo));
}

void Disassembler::OperandWord(std::int32_t& cursor, std::string& bytesText, std::string& out) {
    const std::uint8_t lo = DisasmFetch(cursor);
    const std::uint8_t hi = DisasmFetch(cursor);
    AppendHex2(bytesText, lo);
    AppendHex2(bytesText, hi);
    AppendHex2(out, hi);
    AppendHex2(out, lo);
    out.push_back('H');
}

void Disassembler::OperandRelative(std::int32_t& cursor, std::string& bytesText, std::string& out) {
    const std::uint8_t e = DisasmFetch(cursor);
    AppendHex2(bytesText, e);
    out.append(AddressLabel(cursor + static_cast<std::int8_t>(e)));
}

// Unprefixed opcodes, decoded by their fields:
//
//   x=0  z=0 NOP, EX AF,AF', DJNZ, JR, JR cc     z=1 LD rp,nn / ADD HL,rp
//        z=2 indirect loads                      z=3 INC/DEC rp
//        z=4 INC r  z=5 DEC r  z=6 LD r,n        z=7 RLCA..CCF
//   x=1  LD r[y],r[z]; 76 is HALT
//   x=2  alu[y] r[z]
//   x=3  z=0 RET cc  z=1 POP / RET EXX JP(HL) LD SP,HL  z=2 JP cc
//        z=3 JP CB OUT IN EX EX DI EI  z=4 CALL cc  z=5 PUSH / CALL DD ED FD
//        z=6 alu[y] n  z=7 RST
void Disassembler::DisassembleInstruction(std::int32_t& cursor, std::string& bytesText, std::string& out) {
    const std::uint8_t op = DisasmFetch(cursor);
    AppendHex2(bytesText, op);
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;

    switch (x) {
    case 0:
        switch (z) {
        case 0:
            switch (y) {
            case 0: out.append("NOP"); break;
            case 1: out.append("EX    AF,AF'"); break;
            case 2: out.append("DJNZ  "); OperandRelative(cursor, bytesText, out); break;
            case 3: out.append("JR    "); OperandRelative(cursor, bytesText, out); break;
            default:
                out.append("JR    ");
                out.append(kConditionNames[y - 4]);
                out.push_back(',');
                OperandRelative(cursor, bytesText, out);
                break;
            }
            break;
        case 1:
            if (q == 0) {
                out.append("LD    ");
                out.append(kPairNamesSP[p]);
                out.push_back(',');
                // LD BC,nn and LD SP,nn load numbers; LD DE,nn and LD HL,nn
                // are taken as pointers and named.
                if (p == 0 || p == 3)
                    OperandWord(cursor, bytesText, out);
                else
                    OperandAddress(cursor, bytesText, out);
            } else {
                out.append("ADD   HL,");
                out.append(kPairNamesSP[p]);
            }
            break;
        case 2: {
            static constexpr std::string_view kViaPair[4] = {"(BC)", "(DE)", "", ""};
            if (p < 2) {
                out.append(q ? "LD    A," : "LD    ");
                out.append(kViaPair[p]);
                if (!q) out.append(",A");
            } else if (q == 0) {
                out.append("LD    (");
                OperandAddress(cursor, bytesText, out);
                out.append(p == 2 ? "),HL" : "),A");
            } else {
                out.append(p == 2 ? "LD    HL,(" : "LD    A,(");
                OperandAddress(cursor, bytesText, out);
                out.push_back(')');
            }
            break;
        }
        case 3:
            out.append(q ? "DEC   " : "INC   ");
            out.append(kPairNamesSP[p]);
            break;
        case 4: out.append("INC   "); out.append(kRegisterNames[y]); break;
        case 5: out.append("DEC   "); out.append(kRegisterNames[y]); break;
        case 6:
            out.append("LD    ");
            out.append(kRegisterNames[y]);
            out.push_back(',');
            OperandByte(cursor, bytesText, out);
            break;
        default: out.append(kAccumulatorOps[y]); break;
        }
        break;
    case 1:
        if (op == 0x76) {
            out.append("HALT  ");
        } else {
            out.append("LD    ");
            out.append(kRegisterNames[y]);
            out.push_back(',');
            out.append(kRegisterNames[z]);
        }
        break;
    case 2:
        out.append(kAluPrefixes[y]);
        out.append(kRegisterNames[z]);
        break;
    default:
        switch (z) {
        case 0: out.append("RET   "); out.append(kConditionNames[y]); break;
        case 1:
            if (q == 0) {
                out.append("POP   ");
                out.append(kPairNamesAF[p]);
            } else {
                static constexpr std::string_view kMisc[4] = {"RET", "EXX", "JP    (HL)", "LD    SP,HL"};
                out.append(kMisc[p]);
            }
            break;
        case 2:
            out.append("JP    ");
            out.append(kConditionNames[y]);
            out.push_back(',');
            OperandAddress(cursor, bytesText, out);
            break;
        case 3:
            switch (y) {
            case 0: out.append("JP    "); OperandAddress(cursor, bytesText, out); break;
            case 1: DisasmCB(cursor, bytesText, out); break;
            case 2: out.append("OUT   ("); OperandByte(cursor, bytesText, out); out.append("),A"); break;
            case 3: out.append("IN    A,("); OperandByte(cursor, bytesText, out); out.push_back(')'); break;
            case 4: out.append("EX    (SP),HL"); break;
            case 5: out.append("EX    DE,HL"); break;
            case 6: out.append("DI"); break;
            default: out.append("EI"); break;
            }
            break;
        case 4:
            out.append("CALL  ");
            out.append(kConditionNames[y]);
            out.push_back(',');
            OperandAddress(cursor, bytesText, out);
            break;
        case 5:
            if (q == 0) {
                out.append("PUSH  ");
                out.append(kPairNamesAF[p]);
            } else {
                switch (p) {
                case 0: out.append("CALL  "); OperandAddress(cursor, bytesText, out); break;
                case 1: DisasmIndex(cursor, bytesText, out, "IX"); break;
                case 2: DisasmED(cursor, bytesText, out); break;
                default: DisasmIndex(cursor, bytesText, out, "IY"); break;
                }
            }
            break;
        case 6:
            out.append(kAluPrefixes[y]);
            OperandByte(cursor, bytesText, out);
            break;
        default: out.append(kRestarts[y]); break;
        }
        break;
    }
}

void Disassembler::DisassembleLine(std::int32_t& cursor, std::string& bytesText, std::string& sourceText) {
    bytesText.clear();
    sourceText.clear();
    if (cursor > table_.DisasmEnd) {
        ++cursor;
        return;
    }
    const auto address = static_cast<std::uint16_t>(cursor);
    AppendHex4(bytesText, address);
    bytesText.push_back(' ');
    const AddressInfo& info = table_[address];
    // Taken before the statement: a jump to its own line names that line
    // for the next rendering, not this one.
    AppendLabelColumn(sourceText, info.SymbolName);
    const auto code = static_cast<unsigned>(info.Code);
    if (code >= 1 && code <= 6) RenderMode = info.Code;

    switch (RenderMode) {
    case ControlCode::CodeAscii: RenderAscii(cursor, bytesText, sourceText); break;
    case ControlCode::CodeByte: RenderByte(cursor, bytesText, sourceText); break;
    case ControlCode::CodeStorage: RenderStorage(cursor, sourceText); break;
    case ControlCode::CodeWord: RenderWord(cursor, bytesText, sourceText); break;
    case ControlCode::CodeEnd:
        table_.DisasmEnd = cursor;
        sourceText.append("        END");
        ++cursor;
        break;
    default: DisassembleInstruction(cursor, bytesText, sourceText); break;
    }
}

std::size_t DisassembleOne(const Memory& memory, AnnotationTable& table, std::uint16_t address,
                           std::string& statement, std::string* bytesText) {
    Disassembler engine(memory, table);
    std::int32_t cursor = address;
    std::string bytes;
    statement.clear();
    engine.DisassembleInstruction(cursor, bytes, statement);
    // DD CB and FD CB lines carry two spaces after their bytes.
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    if (bytesText) *bytesText = bytes;
    return bytes.size() / 2;
}

}  // namespace tolvar
