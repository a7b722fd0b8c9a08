#include "disasm/disassembler.h"

#include <array>
#include <cstring>

#include "common/hex.h"
#include "core/isa.h"

namespace tolvar {

namespace {

constexpr std::size_t kLabelColumn = 8;

// Unprefixed opcodes as a table, built at compile time from the forms of
// core/isa.h: every statement is a fixed head, at most one operand read
// from the bytes that follow, and a fixed tail.
enum class OperandKind : std::uint8_t { None, Byte, Word, Address, Relative, PrefixCB, PrefixDD, PrefixED, PrefixFD };

struct OpcodeForm {
    char HeadText[16] = {};
    char TailText[4] = {};
    std::uint8_t HeadLength = 0, TailLength = 0;
    OperandKind Operand = OperandKind::None;
};

constexpr OperandKind PlaceholderKind(char c) {
    switch (c) {
    case 'n': return OperandKind::Byte;
    case 'w': return OperandKind::Word;
    case 'a': return OperandKind::Address;
    default: return OperandKind::Relative;
    }
}

constexpr OpcodeForm UnprefixedForm(unsigned op) {
    const isa::Instruction& in = isa::Describe(isa::Group::Unprefixed, static_cast<std::uint8_t>(op));
    OpcodeForm form;
    if (in.Operand == isa::Shape::Prefix) {
        form.Operand = op == 0xCB ? OperandKind::PrefixCB
                       : op == 0xDD ? OperandKind::PrefixDD
                       : op == 0xED ? OperandKind::PrefixED
                                    : OperandKind::PrefixFD;
        return form;
    }
    const std::string_view text = in.Form();
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '@')
            form.Operand = PlaceholderKind(text[++k]);
        else if (form.Operand == OperandKind::None)
            form.HeadText[form.HeadLength++] = text[k];
        else
            form.TailText[form.TailLength++] = text[k];
    }
    return form;
}

constexpr std::array<OpcodeForm, 256> BuildUnprefixedForms() {
    std::array<OpcodeForm, 256> forms{};
    for (unsigned op = 0; op < 256; ++op) forms[op] = UnprefixedForm(op);
    return forms;
}

constexpr std::array<OpcodeForm, 256> kUnprefixedForms = BuildUnprefixedForms();

}  // namespace

std::string Disassembler::AddressLabel(std::int32_t address) {
    const auto a = static_cast<std::uint16_t>(address);
    table_.NameIfNameless(a);
    return table_.Name(a);
}

void Disassembler::OperandByte(std::int32_t& cursor, LineWriter& out) {
    AppendHex2(out, DisasmFetch(cursor));
    out.push_back('H');
}

namespace {

// A little-endian word at the cursor.
std::uint16_t FetchWord(const Disassembler& engine, std::int32_t& cursor) {
    const std::uint8_t lo = engine.DisasmFetch(cursor);
    const std::uint8_t hi = engine.DisasmFetch(cursor);
    return static_cast<std::uint16_t>(hi << 8 | lo);
}

}  // namespace

void Disassembler::OperandAddress(std::int32_t& cursor, LineWriter& out) {
    AppendAddressLabel(out, FetchWord(*this, cursor));
}

void Disassembler::OperandWord(std::int32_t& cursor, LineWriter& out) {
    AppendHex4(out, FetchWord(*this, cursor));
    out.push_back('H');
}

void Disassembler::OperandRelative(std::int32_t& cursor, LineWriter& out) {
    const std::uint8_t e = DisasmFetch(cursor);
    AppendAddressLabel(out, cursor + static_cast<std::int8_t>(e));
}

void Disassembler::Instruction(std::int32_t& cursor, LineWriter& out) {
    const OpcodeForm& form = kUnprefixedForms[DisasmFetch(cursor)];
    out.AppendFixed<sizeof form.HeadText>(form.HeadText, form.HeadLength);
    switch (form.Operand) {
    case OperandKind::None: return;
    case OperandKind::Byte: OperandByte(cursor, out); break;
    case OperandKind::Word: OperandWord(cursor, out); break;
    case OperandKind::Address: OperandAddress(cursor, out); break;
    case OperandKind::Relative: OperandRelative(cursor, out); break;
    case OperandKind::PrefixCB: DisasmPrefixed(isa::Group::CB, cursor, out); return;
    case OperandKind::PrefixDD: DisasmPrefixed(isa::Group::DD, cursor, out); return;
    case OperandKind::PrefixED: DisasmPrefixed(isa::Group::ED, cursor, out); return;
    case OperandKind::PrefixFD: DisasmPrefixed(isa::Group::FD, cursor, out); return;
    }
    out.AppendFixed<sizeof form.TailText>(form.TailText, form.TailLength);
}

// The instruction after a prefix, from its form in core/isa.h. The
// placeholders read their operands in the order they appear, which is the
// order of the bytes (d before n in LD (X+d),n). DD CB d op reads d before
// the opcode, so its @d shows the byte already taken.
void Disassembler::DisasmPrefixed(isa::Group group, std::int32_t& cursor, LineWriter& out) {
    std::uint8_t op = DisasmFetch(cursor);
    int displacement = -1;
    if (op == 0xCB && (group == isa::Group::DD || group == isa::Group::FD)) {
        group = group == isa::Group::DD ? isa::Group::DDCB : isa::Group::FDCB;
        displacement = DisasmFetch(cursor);
        op = DisasmFetch(cursor);
    }
    const std::string_view form = isa::Describe(group, op).Form();
    std::size_t from = 0;
    for (std::size_t at = form.find('@'); at != std::string_view::npos; at = form.find('@', from)) {
        out.append(form.substr(from, at - from));
        switch (form[at + 1]) {
        case 'a': OperandAddress(cursor, out); break;
        case 'd':
            if (displacement >= 0) {
                AppendHex2(out, static_cast<unsigned>(displacement));
                out.push_back('H');
                break;
            }
            [[fallthrough]];
        default: OperandByte(cursor, out); break;  // n, or d read here
        }
        from = at + 2;
    }
    out.append(form.substr(from));
}

void Disassembler::DisassembleLine(std::int32_t& cursor, std::string& bytesText, std::string& sourceText) {
    source_.clear();
    source_.Reserve(LineRoom());
    const LineBytes line = AppendLine(cursor, source_);
    char bytes[kBytesTextRoom];
    bytesText.assign(bytes, WriteBytesText(bytes, line));
    sourceText.assign(source_.view());
}

void Disassembler::DisassembleInstruction(std::int32_t& cursor, std::string& bytesText, std::string& statement) {
    source_.clear();
    source_.Reserve(LineRoom());
    const std::int32_t start = cursor;
    LineWriter out(source_.End());
    Instruction(cursor, out);
    source_.SetEnd(out.at());
    for (std::int32_t k = 0, n = (cursor - start) & 0xFFFF; k < n; ++k)
        AppendHex2(bytesText, mem_[static_cast<std::uint16_t>(start + k)]);
    statement.append(source_.view());
}

LineBytes Disassembler::AppendLine(std::int32_t& cursor, TextBuffer& text) {
    if (cursor > table_.DisasmEnd) {
        ++cursor;
        return {};
    }
    const auto address = static_cast<std::uint16_t>(cursor);
    LineWriter out(text.End());
    // Taken before the statement: a jump to its own line names that line
    // for the next rendering, not this one.
    table_.AppendNameColumn<kLabelColumn>(out, address);
    const ControlCode code = table_.Code(address);
    if (code != ControlCode::CodeNone) RenderMode = code;

    LineBytes line;
    switch (RenderMode) {
    case ControlCode::CodeAscii: line = RenderAscii(cursor, out); break;
    case ControlCode::CodeByte: line = RenderByte(cursor, out); break;
    case ControlCode::CodeStorage: line = RenderStorage(cursor, out); break;
    case ControlCode::CodeWord: line = RenderWord(cursor, out); break;
    case ControlCode::CodeEnd:
        table_.DisasmEnd = cursor;
        out.append("        END");
        ++cursor;
        line = {address, 5};
        break;
    default: {
        Instruction(cursor, out);
        const auto count = static_cast<unsigned>((cursor - address) & 0xFFFF);
        // DD CB d op and FD CB d op: two spaces after the four bytes.
        const bool indexedBit = count == 4 && (mem_[address] | 0x20) == 0xFD &&
                                mem_[static_cast<std::uint16_t>(address + 1)] == 0xCB;
        line = {address, static_cast<std::uint8_t>(5 + 2 * count + (indexedBit ? 2 : 0))};
        break;
    }
    }
    text.SetEnd(out.at());
    return line;
}

std::size_t DisassembleOne(const Memory& memory, AnnotationTable& table, std::uint16_t address,
                           std::string& statement, std::string* bytesText) {
    Disassembler engine(memory, table);
    std::int32_t cursor = address;
    std::string bytes;
    statement.clear();
    engine.DisassembleInstruction(cursor, bytes, statement);
    if (bytesText) *bytesText = bytes;
    return bytes.size() / 2;
}

}  // namespace tolvar
