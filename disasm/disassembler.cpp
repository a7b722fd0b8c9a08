#include "disasm/disassembler.h"

#include <array>
#include <type_traits>

#include "common/hex.h"
#include "core/isa.h"

namespace tolvar {

namespace {

constexpr std::size_t kLabelColumn = 8;

// Unprefixed opcodes as a table, built at compile time from the forms of
// core/isa.h: every statement is a fixed head, at most one operand read
// from the bytes that follow, and a fixed tail.
enum class OperandKind : std::uint8_t { None, Byte, Word, Address, Relative, PrefixCB, PrefixDD, PrefixED, PrefixFD };

// Bytes each kind reads after the opcode (prefixes: decoded apart).
constexpr std::int32_t kOperandBytes[5] = {0, 1, 2, 2, 1};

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
    case OperandKind::PrefixCB: DisasmPrefixed(isa::Group::CB, cursor, bytesText, out); return;
    case OperandKind::PrefixDD: DisasmPrefixed(isa::Group::DD, cursor, bytesText, out); return;
    case OperandKind::PrefixED: DisasmPrefixed(isa::Group::ED, cursor, bytesText, out); return;
    case OperandKind::PrefixFD: DisasmPrefixed(isa::Group::FD, cursor, bytesText, out); return;
    }
    out.template AppendFixed<sizeof form.TailText>(form.TailText, form.TailLength);
}

// The instruction after a prefix, from its form in core/isa.h. The
// placeholders read their operands in the order they appear, which is the
// order of the bytes (d before n in LD (X+d),n). DD CB d op reads d before
// the opcode, so its @d shows the byte already taken; its line's bytes
// carry two spaces after the four.
template <typename Text>
void Disassembler::DisasmPrefixed(isa::Group group, std::int32_t& cursor, Text& bytesText, Text& out) {
    std::uint8_t op = DisasmFetch(cursor);
    AppendHex2(bytesText, op);
    int displacement = -1;
    if (op == 0xCB && (group == isa::Group::DD || group == isa::Group::FD)) {
        group = group == isa::Group::DD ? isa::Group::DDCB : isa::Group::FDCB;
        displacement = DisasmFetch(cursor);
        op = DisasmFetch(cursor);
        AppendHex2(bytesText, static_cast<unsigned>(displacement));
        AppendHex2(bytesText, op);
        bytesText.append("  ");
    }
    const std::string_view form = isa::Describe(group, op).Form();
    std::size_t from = 0;
    for (std::size_t at = form.find('@'); at != std::string_view::npos; at = form.find('@', from)) {
        out.append(form.substr(from, at - from));
        switch (form[at + 1]) {
        case 'a': OperandAddress(cursor, bytesText, out); break;
        case 'd':
            if (displacement >= 0) {
                AppendHex2(out, static_cast<unsigned>(displacement));
                out.push_back('H');
                break;
            }
            [[fallthrough]];
        default: OperandByte(cursor, bytesText, out); break;  // n, or d read here
        }
        from = at + 2;
    }
    out.append(form.substr(from));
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
