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
// from the bytes that follow, and a fixed tail. (The prefix entries stay
// empty: isa::Decode takes the prefixes.)
enum class OperandKind : std::uint8_t { None, Byte, Word, Address, Relative };

// 32 bytes an entry, like isa::Instruction: the opcode byte shifted once
// indexes both tables.
struct alignas(32) OpcodeForm {
    char HeadText[16] = {};
    char TailText[4] = {};
    std::uint8_t HeadLength = 0, TailLength = 0;
    OperandKind Operand = OperandKind::None;
    std::uint8_t BytesColumn = 0;  // the line's bytes column: address, space, two digits a byte
};

constexpr std::uint8_t BytesColumnOf(unsigned length) { return static_cast<std::uint8_t>(5 + 2 * length); }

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
    if (in.Operand == isa::Shape::Prefix) return form;
    form.BytesColumn = BytesColumnOf(in.Length);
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

// Inlined into AppendLine: a call a line costs as much as a short statement.
[[gnu::always_inline]] inline std::uint8_t Disassembler::Instruction(std::int32_t& cursor, LineWriter& out) {
    const isa::Decoded d = isa::Decode(mem_, static_cast<std::uint16_t>(cursor), *tables_);
    cursor = d.Operands;
    if (d.Kind != isa::Group::Unprefixed) [[unlikely]]
        return DisasmPrefixed(d, cursor, out);
    const OpcodeForm& form = kUnprefixedForms[d.Opcode];
    out.AppendFixed<sizeof form.HeadText>(form.HeadText, form.HeadLength);
    if (form.Operand == OperandKind::None) return form.BytesColumn;
    switch (form.Operand) {
    case OperandKind::None: break;
    case OperandKind::Byte: OperandByte(cursor, out); break;
    case OperandKind::Word: OperandWord(cursor, out); break;
    case OperandKind::Address: OperandAddress(cursor, out); break;
    case OperandKind::Relative: OperandRelative(cursor, out); break;
    }
    out.AppendFixed<sizeof form.TailText>(form.TailText, form.TailLength);
    return form.BytesColumn;
}

// A prefixed instruction, from its form in core/isa.h; the cursor is at its
// operand bytes. The placeholders read their operands in the order they
// appear, which is the order of the bytes (d before n in LD (X+d),n); @d
// shows the decoded displacement, and the cursor steps over it, except in
// DD CB d op, whose d the cursor has passed already with the opcode.
std::uint8_t Disassembler::DisasmPrefixed(isa::Decoded decoded, std::int32_t& cursor, LineWriter& out) {
    const bool indexCB = decoded.Kind == isa::Group::DDCB || decoded.Kind == isa::Group::FDCB;
    if (indexCB) cursor = (cursor + 2) & 0xFFFF;
    const std::string_view form = decoded.In->Form();
    std::size_t from = 0;
    for (std::size_t at = form.find('@'); at != std::string_view::npos; at = form.find('@', from)) {
        out.append(form.substr(from, at - from));
        switch (form[at + 1]) {
        case 'a': OperandAddress(cursor, out); break;
        case 'd':
            AppendHex2(out, decoded.Displacement);
            out.push_back('H');
            if (!indexCB) cursor = (cursor + 1) & 0xFFFF;
            break;
        case 's': {  // chip mode: signed, "+05H" or "-01H"
            const auto d = static_cast<std::int8_t>(decoded.Displacement);
            out.push_back(d < 0 ? '-' : '+');
            AppendHex2(out, static_cast<std::uint8_t>(d < 0 ? -d : d));
            out.push_back('H');
            if (!indexCB) cursor = (cursor + 1) & 0xFFFF;
            break;
        }
        default: OperandByte(cursor, out); break;  // n
        }
        from = at + 2;
    }
    out.append(form.substr(from));
    // Chip mode's DD or FD alone: the line is the prefix byte.
    if (decoded.In->Length == 1) cursor = (cursor - 1) & 0xFFFF;
    // DD CB d op and FD CB d op: two spaces after the four bytes.
    return static_cast<std::uint8_t>(BytesColumnOf(decoded.In->Length) + (indexCB ? 2 : 0));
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

LineBytes Disassembler::AppendLine(std::int32_t& cursor, LineWriter& out) {
    if (cursor > table_.DisasmEnd) {
        ++cursor;
        return {};
    }
    const auto address = static_cast<std::uint16_t>(cursor);
    // Taken before the statement: a jump to its own line names that line
    // for the next rendering, not this one.
    // The name goes over the column's spaces; what it has past the column
    // lies in the line's room and the statement writes over it.
    char* const column = out.at();
    out.AppendFixed<kLabelColumn>("        ", kLabelColumn);
    if (table_.HasName(address)) {
        LineWriter name(column);
        table_.AppendName(name, address);
    }
    ControlCode mode = table_.Code(address);
    if (mode == ControlCode::CodeNone)
        mode = RenderMode;
    else
        RenderMode = mode;
    // Instruction lines, the common case, before the data renderers' switch.
    if (mode == ControlCode::CodeInstruction || mode == ControlCode::CodeNone) [[likely]]
        return {address, Instruction(cursor, out)};

    switch (mode) {
    case ControlCode::CodeAscii: return RenderAscii(cursor, out);
    case ControlCode::CodeByte: return RenderByte(cursor, out);
    case ControlCode::CodeStorage: return RenderStorage(cursor, out);
    case ControlCode::CodeWord: return RenderWord(cursor, out);
    default:  // CodeEnd
        table_.DisasmEnd = cursor;
        out.append("        END");
        ++cursor;
        return {address, 5};
    }
}

std::size_t DisassembleOne(const Memory& memory, AnnotationTable& table, std::uint16_t address,
                           std::string& statement, std::string* bytesText, bool chip) {
    Disassembler engine(memory, table);
    engine.SetChip(chip);
    std::int32_t cursor = address;
    std::string bytes;
    statement.clear();
    engine.DisassembleInstruction(cursor, bytes, statement);
    if (bytesText) *bytesText = bytes;
    return bytes.size() / 2;
}

}  // namespace tolvar
