#include "disasm/disassembler.h"

#include <array>
#include <type_traits>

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

// Unprefixed opcodes as a table, built at compile time by decoding each
// opcode's fields once: every statement is a fixed head, at most one
// operand read from the bytes that follow, and a fixed tail.
//
//   x=0  z=0 NOP, EX AF,AF', DJNZ, JR, JR cc     z=1 LD rp,nn / ADD HL,rp
//        z=2 indirect loads                      z=3 INC/DEC rp
//        z=4 INC r  z=5 DEC r  z=6 LD r,n        z=7 RLCA..CCF
//   x=1  LD r[y],r[z]; 76 is HALT
//   x=2  alu[y] r[z]
//   x=3  z=0 RET cc  z=1 POP / RET EXX JP(HL) LD SP,HL  z=2 JP cc
//        z=3 JP CB OUT IN EX EX DI EI  z=4 CALL cc  z=5 PUSH / CALL DD ED FD
//        z=6 alu[y] n  z=7 RST
enum class OperandKind : std::uint8_t { None, Byte, Word, Address, Relative, PrefixCB, PrefixDD, PrefixED, PrefixFD };

// Bytes each kind reads after the opcode (prefixes: decoded apart).
constexpr std::int32_t kOperandBytes[5] = {0, 1, 2, 2, 1};

struct OpcodeForm {
    char HeadText[16] = {};
    char TailText[4] = {};
    std::uint8_t HeadLength = 0, TailLength = 0;
    OperandKind Operand = OperandKind::None;
};

struct FormBuilder {
    OpcodeForm form;
    constexpr FormBuilder& Text(std::string_view text) {
        for (char c : text) {
            if (form.Operand == OperandKind::None)
                form.HeadText[form.HeadLength++] = c;
            else
                form.TailText[form.TailLength++] = c;
        }
        return *this;
    }
    constexpr FormBuilder& Operand(OperandKind kind) {
        form.Operand = kind;
        return *this;
    }
};

constexpr OpcodeForm UnprefixedForm(unsigned op) {
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    FormBuilder f;
    switch (x) {
    case 0:
        switch (z) {
        case 0:
            switch (y) {
            case 0: f.Text("NOP"); break;
            case 1: f.Text("EX    AF,AF'"); break;
            case 2: f.Text("DJNZ  ").Operand(OperandKind::Relative); break;
            case 3: f.Text("JR    ").Operand(OperandKind::Relative); break;
            default: f.Text("JR    ").Text(kConditionNames[y - 4]).Text(",").Operand(OperandKind::Relative); break;
            }
            break;
        case 1:
            // LD BC,nn and LD SP,nn load numbers; LD DE,nn and LD HL,nn are
            // taken as pointers and named.
            if (q == 0)
                f.Text("LD    ")
                    .Text(kPairNamesSP[p])
                    .Text(",")
                    .Operand(p == 0 || p == 3 ? OperandKind::Word : OperandKind::Address);
            else
                f.Text("ADD   HL,").Text(kPairNamesSP[p]);
            break;
        case 2:
            if (p == 0)
                f.Text(q ? "LD    A,(BC)" : "LD    (BC),A");
            else if (p == 1)
                f.Text(q ? "LD    A,(DE)" : "LD    (DE),A");
            else if (q == 0)
                f.Text("LD    (").Operand(OperandKind::Address).Text(p == 2 ? "),HL" : "),A");
            else
                f.Text(p == 2 ? "LD    HL,(" : "LD    A,(").Operand(OperandKind::Address).Text(")");
            break;
        case 3: f.Text(q ? "DEC   " : "INC   ").Text(kPairNamesSP[p]); break;
        case 4: f.Text("INC   ").Text(kRegisterNames[y]); break;
        case 5: f.Text("DEC   ").Text(kRegisterNames[y]); break;
        case 6: f.Text("LD    ").Text(kRegisterNames[y]).Text(",").Operand(OperandKind::Byte); break;
        default: f.Text(kAccumulatorOps[y]); break;
        }
        break;
    case 1:
        if (op == 0x76)
            f.Text("HALT  ");
        else
            f.Text("LD    ").Text(kRegisterNames[y]).Text(",").Text(kRegisterNames[z]);
        break;
    case 2: f.Text(kAluPrefixes[y]).Text(kRegisterNames[z]); break;
    default:
        switch (z) {
        case 0: f.Text("RET   ").Text(kConditionNames[y]); break;
        case 1: {
            constexpr std::string_view kMisc[4] = {"RET", "EXX", "JP    (HL)", "LD    SP,HL"};
            if (q == 0)
                f.Text("POP   ").Text(kPairNamesAF[p]);
            else
                f.Text(kMisc[p]);
            break;
        }
        case 2: f.Text("JP    ").Text(kConditionNames[y]).Text(",").Operand(OperandKind::Address); break;
        case 3:
            switch (y) {
            case 0: f.Text("JP    ").Operand(OperandKind::Address); break;
            case 1: f.Operand(OperandKind::PrefixCB); break;
            case 2: f.Text("OUT   (").Operand(OperandKind::Byte).Text("),A"); break;
            case 3: f.Text("IN    A,(").Operand(OperandKind::Byte).Text(")"); break;
            case 4: f.Text("EX    (SP),HL"); break;
            case 5: f.Text("EX    DE,HL"); break;
            case 6: f.Text("DI"); break;
            default: f.Text("EI"); break;
            }
            break;
        case 4: f.Text("CALL  ").Text(kConditionNames[y]).Text(",").Operand(OperandKind::Address); break;
        case 5:
            if (q == 0) {
                f.Text("PUSH  ").Text(kPairNamesAF[p]);
            } else {
                constexpr OperandKind kByP[4] = {OperandKind::Address, OperandKind::PrefixDD, OperandKind::PrefixED,
                                                 OperandKind::PrefixFD};
                if (p == 0) f.Text("CALL  ");
                f.Operand(kByP[p]);
            }
            break;
        case 6: f.Text(kAluPrefixes[y]).Operand(OperandKind::Byte); break;
        default: f.Text(kRestarts[y]); break;
        }
        break;
    }
    return f.form;
}

constexpr std::array<OpcodeForm, 256> BuildUnprefixedForms() {
    std::array<OpcodeForm, 256> forms{};
    for (unsigned op = 0; op < 256; ++op) forms[op] = UnprefixedForm(op);
    return forms;
}

constexpr std::array<OpcodeForm, 256> kUnprefixedForms = BuildUnprefixedForms();

}  // namespace

std::string Disassembler::AddressLabel(std::int32_t address) {
    std::string name;
    AppendAddressLabel(name, address);
    return name;
}

template <typename Text>
void Disassembler::OperandByte(std::int32_t& cursor, Text& bytesText, Text& out) {
    const std::uint8_t n = DisasmFetch(cursor);
    AppendHex2(bytesText, n);
    AppendHex2(out, n);
    out.push_back('H');
}

// A little-endian word: its two bytes in memory order to bytesText.
template <typename Text>
std::uint16_t FetchWord(const Disassembler& engine, std::int32_t& cursor, Text& bytesText) {
    const std::uint8_t lo = engine.DisasmFetch(cursor);
    const std::uint8_t hi = engine.DisasmFetch(cursor);
    AppendHex2(bytesText, lo);
    AppendHex2(bytesText, hi);
    return static_cast<std::uint16_t>(hi << 8 | lo);
}

template <typename Text>
void Disassembler::OperandAddress(std::int32_t& cursor, Text& bytesText, Text& out) {
    AppendAddressLabel(out, FetchWord(*this, cursor, bytesText));
}

template <typename Text>
void Disassembler::OperandWord(std::int32_t& cursor, Text& bytesText, Text& out) {
    AppendHex4(out, FetchWord(*this, cursor, bytesText));
    out.push_back('H');
}

template <typename Text>
void Disassembler::OperandRelative(std::int32_t& cursor, Text& bytesText, Text& out) {
    const std::uint8_t e = DisasmFetch(cursor);
    AppendHex2(bytesText, e);
    AppendAddressLabel(out, cursor + static_cast<std::int8_t>(e));
}

template <typename Text>
void Disassembler::Instruction(std::int32_t& cursor, Text& bytesText, Text& out) {
    const std::uint8_t op = DisasmFetch(cursor);
    AppendHex2(bytesText, op);
    const OpcodeForm& form = kUnprefixedForms[op];
    if constexpr (std::is_same_v<Text, NullText>) {
        // Silent pass: only the cursor and the names matter, so the operand
        // is taken without a branch on its kind.
        if (form.Operand < OperandKind::PrefixCB) {
            const std::int32_t at = cursor;
            const std::uint8_t low = mem_[static_cast<std::uint16_t>(at)];
            const std::uint8_t high = mem_[static_cast<std::uint16_t>(at + 1)];
            const std::int32_t absolute = low | high << 8;
            const std::int32_t relative = at + 1 + static_cast<std::int8_t>(low);
            const bool isRelative = form.Operand == OperandKind::Relative;
            table_.NameIfNamelessWhen(isRelative || form.Operand == OperandKind::Address,
                                      static_cast<std::uint16_t>(isRelative ? relative : absolute));
            cursor = (at + kOperandBytes[static_cast<unsigned>(form.Operand)]) & 0xFFFF;
            return;
        }
    }
    out.template AppendFixed<sizeof form.HeadText>(form.HeadText, form.HeadLength);
    switch (form.Operand) {
    case OperandKind::None: return;
    case OperandKind::Byte: OperandByte(cursor, bytesText, out); break;
    case OperandKind::Word: OperandWord(cursor, bytesText, out); break;
    case OperandKind::Address: OperandAddress(cursor, bytesText, out); break;
    case OperandKind::Relative: OperandRelative(cursor, bytesText, out); break;
    case OperandKind::PrefixCB: DisasmCB(cursor, bytesText, out); return;
    case OperandKind::PrefixDD: DisasmIndex(cursor, bytesText, out, "IX"); return;
    case OperandKind::PrefixED: DisasmED(cursor, bytesText, out); return;
    case OperandKind::PrefixFD: DisasmIndex(cursor, bytesText, out, "IY"); return;
    }
    out.template AppendFixed<sizeof form.TailText>(form.TailText, form.TailLength);
}

void Disassembler::DisassembleLine(std::int32_t& cursor, std::string& bytesText, std::string& sourceText) {
    source_.clear();
    AppendLine(cursor, bytes_, source_);
    bytesText.assign(bytes_.view());
    sourceText.assign(source_.view());
}

void Disassembler::DisassembleInstruction(std::int32_t& cursor, std::string& bytesText, std::string& statement) {
    bytes_.clear();
    source_.clear();
    Instruction(cursor, bytes_, source_);
    bytesText.append(bytes_.view());
    statement.append(source_.view());
}

template <typename Text>
void Disassembler::AppendLine(std::int32_t& cursor, Text& bytesText, Text& sourceText) {
    bytesText.clear();
    if (cursor > table_.DisasmEnd) {
        ++cursor;
        return;
    }
    const auto address = static_cast<std::uint16_t>(cursor);
    AppendHex4(bytesText, address);
    bytesText.push_back(' ');
    // Taken before the statement: a jump to its own line names that line
    // for the next rendering, not this one.
    table_.AppendNameColumn<kLabelColumn>(sourceText, address);
    const ControlCode code = table_.Code(address);
    if (code != ControlCode::CodeNone) RenderMode = code;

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
    default: Instruction(cursor, bytesText, sourceText); break;
    }
}

template void Disassembler::AppendLine<TextBuffer>(std::int32_t&, TextBuffer&, TextBuffer&);
template void Disassembler::AppendLine<NullText>(std::int32_t&, NullText&, NullText&);
template void Disassembler::OperandByte<TextBuffer>(std::int32_t&, TextBuffer&, TextBuffer&);
template void Disassembler::OperandByte<NullText>(std::int32_t&, NullText&, NullText&);
template void Disassembler::OperandAddress<TextBuffer>(std::int32_t&, TextBuffer&, TextBuffer&);
template void Disassembler::OperandAddress<NullText>(std::int32_t&, NullText&, NullText&);
template void Disassembler::OperandWord<TextBuffer>(std::int32_t&, TextBuffer&, TextBuffer&);
template void Disassembler::OperandWord<NullText>(std::int32_t&, NullText&, NullText&);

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
