#include "workbench/assembly_export.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "asm/assembler.h"
#include "common/hex.h"
#include "common/text.h"
#include "disasm/disassembler.h"
#include "disasm/source_export.h"
#include "workbench/reassembly_forms.h"

namespace tolvar {

namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

bool AllIn(std::string_view s, std::string_view set) { return s.find_first_not_of(set) == std::string_view::npos; }

struct Line {
    std::int32_t Address = 0;
    std::int32_t Length = 0;  // bytes the line covers
    std::string Label;        // full name, "" for none
    std::string Statement;
    std::string BytesText;
    bool Blank = false;
    bool AsData = false;  // written as DB
};

void AppendPadded(std::string& out, std::size_t lineStart, std::size_t column) {
    const std::size_t length = out.size() - lineStart;
    if (length < column) out.append(column - length, ' ');
}

template <typename Out>
void AppendLabel(Out& out, std::string_view label) {
    out.append(label);
    if (label.size() < 8)
        out.append(8 - label.size(), ' ');
    else
        out.push_back(' ');
}

void AppendByteOperand(std::string& out, std::uint8_t b) {
    if (b >= 0xA0) out.push_back('0');
    AppendHex2(out, b);
    out.push_back('H');
}

// Upper-cased words of an operand list that could be names.
template <typename F>
void ForEachWord(std::string_view operands, F&& f) {
    std::size_t i = 0;
    while (i < operands.size()) {
        if (operands[i] == '\'') {  // a quoted string holds no names
            const std::size_t close = operands.find('\'', i + 1);
            i = close == std::string_view::npos ? operands.size() : close + 1;
            continue;
        }
        if (!IsNameChar(operands[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < operands.size() && IsNameChar(operands[j])) ++j;
        f(operands.substr(i, j - i));
        i = j;
    }
}

}  // namespace

bool IsReassemblableName(std::string_view name, std::uint16_t address) {
    if (name.empty() || !IsNameStart(name[0])) return false;
    for (const char c : name)
        if (!IsNameChar(c)) return false;
    const std::string upper = UpperAscii(name);
    if (Assembler::ClassifyOperand(upper) >= 0 || Assembler::IsKnownMnemonic(upper)) return false;
    for (const std::string_view reserved : {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M", "IXH", "IXL", "IYH", "IYL"})
        if (upper == reserved) return false;
    const std::string_view body = std::string_view(upper).substr(0, upper.size() - 1);
    if (upper.back() == 'H' && AllIn(body, "0123456789ABCDEF")) return false;
    if (upper.back() == 'B' && AllIn(body, "01")) return false;
    // "L" and four hex digits is the generated name of that address only.
    if (upper.size() == 5 && upper[0] == 'L' && AllIn(upper.substr(1), "0123456789ABCDEF")) {
        char generated[AnnotationTable::kGeneratedLength];
        AnnotationTable::GeneratedName(address, generated);
        if (upper != std::string_view(generated, AnnotationTable::kGeneratedLength)) return false;
    }
    return true;
}

namespace {

// Assembles statements as they are written (with a comment after them) at
// their addresses, with the names of `byName` as symbols, defined in the
// map's order as far as the symbol table holds them.
class StatementCheck {
public:
    explicit StatementCheck(const std::unordered_map<std::string, std::uint16_t>& byName, bool chip)
        : assembler_(std::make_unique<Assembler>()) {
        for (const auto& [upper, at] : byName) assembler_->Symbols.Define(upper, at);
        assembler_->FinalPass = true;
        assembler_->Chip = chip;
    }

    // True when `statement` at `address` assembles without a message to the
    // `length` bytes of memory there.
    bool GivesBytesBack(const Memory& memory, std::string_view statement, std::int32_t address, std::int32_t length) {
        expected_.clear();
        for (std::int32_t i = 0; i < length; ++i) AppendHex2(expected_, memory[static_cast<std::uint16_t>(address + i)]);
        // Checked with a comment after it, as it is written: a quote the
        // scanner reads as open would take the comment in.
        input_.assign("        ");
        input_.append(statement);
        input_.append(" ;");
        assembler_->ErrorText.clear();
        assembler_->EndSeen = false;
        // The assembler moves its counter past the previous line at the
        // start of the next one.
        assembler_->InstructionLength = 0;
        assembler_->LocationCounter = address;
        assembler_->AssembleLine(input_);
        return assembler_->ErrorText.empty() && assembler_->ObjectText() == expected_;
    }

private:
    std::unique_ptr<Assembler> assembler_;
    std::string expected_, input_;
};

// The reference: every statement assembled at its address, as the renderer
// did before the form table. The tests render with both and compare.
void RenderCheckedByAssembler(const Memory& memory, AnnotationTable& table, std::uint16_t start, std::uint16_t end,
                              const std::function<void(std::string_view)>& sink, bool chip) {
    auto work = std::make_unique<AnnotationTable>(table);
    Disassembler engine(memory, *work);
    engine.SetChip(chip);
    NameReferencedAddresses(engine, start, end);

    // Generated names go back to the caller's table as the window's export
    // would leave them.
    for (std::uint32_t a = 0; a < AnnotationTable::kSize; ++a)
        if (work->HasName(static_cast<std::uint16_t>(a))) table.NameIfNameless(static_cast<std::uint16_t>(a));
    table.DisasmEnd = work->DisasmEnd;

    // Names the assembler would not read back become "L" + address; the
    // assembler's symbols are defined from the result.
    std::unordered_map<std::string, std::uint16_t> byName;
    std::string name;
    for (std::uint32_t a = 0; a < AnnotationTable::kSize; ++a) {
        const auto at = static_cast<std::uint16_t>(a);
        if (!work->HasName(at)) continue;
        name.clear();
        work->AppendName(name, at);
        if (!IsReassemblableName(name, at) || byName.contains(UpperAscii(name))) {
            work->SetName(at, "");
            work->NameIfNameless(at);
            name.clear();
            work->AppendName(name, at);
        }
        byName.emplace(UpperAscii(name), at);
    }
    StatementCheck check(byName, chip);

    // The lines, each checked by assembling its statement at its address.
    std::vector<Line> lines;
    std::vector<bool> startsLine(AnnotationTable::kSize + 1, false);
    engine.RenderMode = ControlCode::CodeInstruction;
    std::int32_t cursor = start;
    std::string bytesText, sourceText;
    while (cursor <= end) {
        Line line;
        line.Address = cursor;
        engine.DisassembleLine(cursor, bytesText, sourceText);
        const bool wrapped = cursor <= line.Address;
        line.Length = (wrapped ? 0x10000 : cursor) - line.Address;
        line.BytesText = bytesText;
        if (sourceText.empty()) {
            line.Blank = true;
        } else {
            line.Statement = sourceText.size() > 8 ? sourceText.substr(8) : std::string();
            line.Label = work->Name(static_cast<std::uint16_t>(line.Address));
            startsLine[static_cast<std::size_t>(line.Address)] = true;
            // END covers no bytes; the assembler stops there as the image does.
            const bool isEnd = line.Statement.rfind("END", 0) == 0 &&
                               (line.Statement.size() == 3 || line.Statement[3] == ' ');
            if (!isEnd) line.AsData = !check.GivesBytesBack(memory, line.Statement, line.Address, line.Length);
        }
        lines.push_back(std::move(line));
        if (wrapped) break;
    }

    // Names referred to that no line defines.
    std::vector<bool> needsEqu(AnnotationTable::kSize, false);
    for (const Line& line : lines) {
        if (line.Blank || line.AsData) continue;
        const std::size_t space = line.Statement.find(' ');
        if (space == std::string::npos) continue;
        ForEachWord(std::string_view(line.Statement).substr(space), [&](std::string_view word) {
            const auto found = byName.find(UpperAscii(word));
            if (found != byName.end() && !startsLine[found->second]) needsEqu[found->second] = true;
        });
    }

    std::string out;
    out.reserve(lines.size() * 48 + 4096);
    std::size_t lineStart = out.size();
    const auto endLine = [&](std::string_view comment) {
        // A line past the column still gets a space before its comment: a
        // list operand runs up to a ";" only when a space precedes it.
        if (out.size() - lineStart >= kSourceStatementColumn) out.push_back(' ');
        AppendPadded(out, lineStart, kSourceStatementColumn);
        out.push_back(';');
        out.append(comment);
        out.append("\r\n");
        if (out.size() >= 65536) {
            sink(out);
            out.clear();
        }
        lineStart = out.size();
    };
    AppendLabel(out, "");
    fmt::format_to(std::back_inserter(out), "ORG   0{:04X}H", start);
    endLine("");
    for (std::uint32_t a = 0; a < AnnotationTable::kSize; ++a) {
        if (!needsEqu[a]) continue;
        name.clear();
        work->AppendName(name, static_cast<std::uint16_t>(a));
        AppendLabel(out, name);
        fmt::format_to(std::back_inserter(out), "EQU   0{:04X}H", a);
        endLine("");
    }
    std::string comment;
    for (const Line& line : lines) {
        if (line.Blank) {
            endLine("");
            continue;
        }
        if (!line.AsData) {
            AppendLabel(out, line.Label);
            out.append(line.Statement);
            endLine(line.BytesText);
            continue;
        }
        for (std::int32_t offset = 0; offset < line.Length; offset += 4) {
            AppendLabel(out, offset == 0 ? std::string_view(line.Label) : std::string_view());
            out.append("DB    ");
            comment.clear();
            AppendHex4(comment, static_cast<unsigned>(line.Address + offset) & 0xFFFF);
            comment.push_back(' ');
            for (std::int32_t i = offset; i < line.Length && i < offset + 4; ++i) {
                const std::uint8_t b = memory[static_cast<std::uint16_t>(line.Address + i)];
                if (i != offset) out.push_back(',');
                AppendByteOperand(out, b);
                AppendHex2(comment, b);
            }
            if (offset == 0) {
                comment.push_back(' ');
                comment.append(line.Statement);
            }
            endLine(comment);
        }
    }
    if (!out.empty()) sink(out);
}

}  // namespace

namespace {

// The names the assembler reads back, and which of them it holds as symbols.
struct SourceNames {
    // Upper-cased name -> address, in the order the reference renderer
    // builds it; made only where the order or a lookup by text matters.
    std::unordered_map<std::string, std::uint16_t> ByName;
    bool HaveByName = false;
    // 1 where the address's name is a symbol of the assembler.
    std::unique_ptr<std::uint8_t[]> Defined{new std::uint8_t[AnnotationTable::kSize]()};

    void BuildByName(const AnnotationTable& work) {
        if (HaveByName) return;
        HaveByName = true;
        std::string name;
        for (std::uint32_t a = 0; a < AnnotationTable::kSize; ++a) {
            const auto at = static_cast<std::uint16_t>(a);
            if (!work.HasName(at)) continue;
            name.clear();
            work.AppendName(name, at);
            ByName.emplace(UpperAscii(name), at);
        }
    }
};

// Gives every name the assembler would not read back (or that repeats an
// earlier one apart from case) the generated "L" + address, as the
// reference does, and marks the names the symbol table holds.
void SettleNames(AnnotationTable& work, AnnotationTable& table, SourceNames& names) {
    // A name that is "L" and its own address in hex is always read back
    // and never repeats another: a name of that shape at another address
    // is not read back, so it was replaced. Only the other names need
    // their texts compared.
    std::unordered_set<std::string> others;
    TextBuffer text(work.LongestName() + 64);
    char generated[AnnotationTable::kGeneratedLength];
    std::size_t count = 0;
#pragma GCC unroll 4
    for (std::uint32_t a = 0; a < AnnotationTable::kSize; ++a) {
        const auto at = static_cast<std::uint16_t>(a);
        if (!work.HasName(at)) continue;
        table.NameIfNameless(at);
        ++count;
        names.Defined[at] = 1;
        LineWriter name(text.End());
        work.AppendName(name, at);
        const std::string_view written(text.data(), static_cast<std::size_t>(name.at() - text.End()));
        AnnotationTable::GeneratedName(at, generated);
        if (written == std::string_view(generated, AnnotationTable::kGeneratedLength)) continue;
        std::string upper = UpperAscii(written);
        if (!IsReassemblableName(written, at) || others.contains(upper)) {
            work.SetName(at, "");
            work.NameIfNameless(at);
            continue;
        }
        others.insert(std::move(upper));
    }
    // A symbol table fills up: the names past its capacity, in the order
    // the reference defines them, are not symbols.
    if (count > SymbolTable::SymbolCapacity) {
        names.BuildByName(work);
        std::size_t defined = 0;
        for (const auto& [upper, at] : names.ByName) names.Defined[at] = defined++ < SymbolTable::SymbolCapacity;
    }
}

// True when the statement of the data or END line at `address` that covers
// `length` bytes (`fetched` read, more when the line runs past FFFF),
// rendered in `mode`, assembles back to them. ASCII lines holding an
// apostrophe are left to the assembler.
bool DataLineGivesBytesBack(const Memory& memory, ControlCode mode, std::uint16_t address, std::int32_t length,
                            std::int32_t fetched) {
    switch (mode) {
    case ControlCode::CodeByte: return true;         // DEFB nnH
    case ControlCode::CodeWord: return length == 2;  // DEFW nnnnH, unless cut at FFFF
    // The engine writes END after a blank label column and the statement
    // field's indent, so the statement is "        END": assembled, it is
    // END, which gives no bytes for the one the line covers.
    case ControlCode::CodeEnd: return false;
    case ControlCode::CodeStorage: {
        // DEFS n assembles to n zero bytes; a run of 65536 prints 10000H,
        // which the assembler reads as 0.
        if (fetched != length || fetched >= 0x10000) return false;
        for (std::int32_t i = 0; i < length; ++i)
            if (memory[static_cast<std::uint16_t>(address + i)] != 0) return false;
        return true;
    }
    default: return fetched == length;  // ASCII: items the assembler reads as written, unless cut at FFFF
    }
}

// An ASCII line's bytes (at most six) hold an apostrophe.
bool HasApostrophe(const Memory& memory, std::uint16_t address, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
        if (memory[static_cast<std::uint16_t>(address + i)] == '\'') return true;
    return false;
}

// The output text: a growable buffer that, unlike TextBuffer, leaves new
// room unfilled (the whole source is held until its EQU lines are known,
// megabytes for a large range, and filling that much costs as much again).
// Lines are written through a pointer into room reserved for them, with
// fixed-size copies that may write past the line's end into that room.
class SourceBuffer {
public:
    explicit SourceBuffer(std::size_t capacity)
        : data_(new char[capacity]), end_(data_.get()), limit_(data_.get() + capacity) {}

    std::size_t size() const { return static_cast<std::size_t>(end_ - data_.get()); }
    std::string_view view() const { return {data_.get(), size()}; }
    // Room for `count` characters at the end; SetEnd then marks how many
    // were written.
    char* Extend(std::size_t count) {
        if (static_cast<std::size_t>(limit_ - end_) < count) Grow(count);
        return end_;
    }
    void SetEnd(char* end) { end_ = end; }

private:
    void Grow(std::size_t count) {
        const std::size_t size = this->size();
        std::size_t capacity = 2 * static_cast<std::size_t>(limit_ - data_.get());
        if (capacity < size + count) capacity = size + count;
        std::unique_ptr<char[]> bigger(new char[capacity]);
        if (size != 0) std::memcpy(bigger.get(), data_.get(), size);
        data_ = std::move(bigger);
        end_ = data_.get() + size;
        limit_ = data_.get() + capacity;
    }

    std::unique_ptr<char[]> data_;
    char* end_;    // of the text written
    char* limit_;  // of the room
};

constexpr char kSpaces[] = "                                ";  // 32
static_assert(sizeof kSpaces > kSourceStatementColumn);

// Ends a line that began at `lineStart` and ends at `at`: spaces to the
// comment column (one at least), ";". Needs 32 characters of room.
char* PadToComment(char* at, char* lineStart) {
    std::memcpy(at, kSpaces, 32);
    char* const column = lineStart + kSourceStatementColumn;
    at = std::max(at + 1, column);
    *at++ = ';';
    return at;
}

char* AppendText(char* at, std::string_view text) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());  // an empty view's data may be null
    return at + text.size();
}

// The label column as the output writes it: the name whole, filled to 8
// characters or followed by one space.
char* AppendLabelAt(char* at, std::string_view label) {
    std::memcpy(at, kSpaces, 8);
    if (!label.empty()) std::memcpy(at, label.data(), label.size());
    if (label.size() < 8) return at + 8;
    at[label.size()] = ' ';
    return at + label.size() + 1;
}

char* AppendHex4At(char* at, unsigned v) {
    std::memcpy(at, &kHexPairs.Text[2 * ((v >> 8) & 0xFF)], 2);
    std::memcpy(at + 2, &kHexPairs.Text[2 * (v & 0xFF)], 2);
    return at + 4;
}

char* AppendHex2At(char* at, std::uint8_t b) {
    std::memcpy(at, &kHexPairs.Text[2 * b], 2);
    return at + 2;
}

// Memory as hex pairs, the first four bytes again after the last so that
// a line's four bytes are one fixed-size copy even where they wrap.
class HexMemory {
public:
    explicit HexMemory(const Memory& memory) : text_(new char[2 * (AnnotationTable::kSize + 4)]) {
#pragma GCC unroll 8
        for (std::size_t a = 0; a < AnnotationTable::kSize; ++a)
            std::memcpy(&text_[2 * a], &kHexPairs.Text[2 * memory[a]], 2);
        std::memcpy(&text_[2 * AnnotationTable::kSize], &text_[0], 8);
    }
    // The bytes column of a line, as Disassembler::WriteBytesText writes
    // it: the address, a space, four bytes, two spaces, cut to the line's
    // length. Needs kBytesTextRoom characters of room.
    char* AppendBytesColumn(char* at, LineBytes line) const {
        AppendHex4At(at, line.Address);
        at[4] = ' ';
        std::memcpy(at + 5, &text_[2 * std::size_t{line.Address}], 8);
        std::memcpy(at + 13, "  ", 2);
        return at + line.Length;
    }

private:
    std::unique_ptr<char[]> text_;
};

// A line that does not give its bytes back: DB lines of up to four bytes,
// the first with the label and, in its comment, the statement.
void AppendDataLines(SourceBuffer& out, const Memory& memory, std::string_view label, std::string_view statement,
                     std::int32_t address, std::int32_t length) {
    for (std::int32_t offset = 0; offset < length; offset += 4) {
        char* const lineStart = out.Extend(label.size() + statement.size() + 128);
        char* at = AppendLabelAt(lineStart, offset == 0 ? label : std::string_view());
        at = AppendText(at, "DB    ");
        const std::int32_t stop = length < offset + 4 ? length : offset + 4;
        for (std::int32_t i = offset; i < stop; ++i) {
            const std::uint8_t b = memory[static_cast<std::uint16_t>(address + i)];
            if (i != offset) *at++ = ',';
            if (b >= 0xA0) *at++ = '0';
            at = AppendHex2At(at, b);
            *at++ = 'H';
        }
        at = PadToComment(at, lineStart);
        at = AppendHex4At(at, static_cast<unsigned>(address + offset));
        *at++ = ' ';
        for (std::int32_t i = offset; i < stop; ++i) at = AppendHex2At(at, memory[static_cast<std::uint16_t>(address + i)]);
        if (offset == 0) {
            *at++ = ' ';
            at = AppendText(at, statement);
        }
        at = AppendText(at, "\r\n");
        out.SetEnd(at);
    }
}

}  // namespace

void RenderAssemblySource(const Memory& memory, AnnotationTable& table, std::uint16_t start, std::uint16_t end,
                          const std::function<void(std::string_view)>& sink, ReassemblyCheck check, bool chip) {
    if (check == ReassemblyCheck::Assembler) return RenderCheckedByAssembler(memory, table, start, end, sink, chip);

    auto work = std::make_unique<AnnotationTable>(table);
    Disassembler engine(memory, *work);
    engine.SetChip(chip);
    const reassembly::detail::FormTable& forms = chip ? reassembly::kChipForms : reassembly::kForms;
    NameReferencedAddresses(engine, start, end);
    // Generated names go back to the caller's table as the window's export
    // would leave them; names the assembler would not read back are
    // replaced.
    SourceNames names;
    SettleNames(*work, table, names);
    table.DisasmEnd = work->DisasmEnd;
    std::unique_ptr<StatementCheck> assembler;  // for the rare lines no rule covers

    // The lines, rendered by the engine straight into the output (an
    // 8-character label column, then the statement) and finished there;
    // the ORG and EQU lines go in front at the end.
    constexpr std::size_t kLabelColumn = 8;
    const std::size_t lineRoom = engine.LineRoom() + work->LongestName() + 32 + kBytesTextRoom + 2;
    // A range that starts past its end has no lines (the ORG line only).
    const std::size_t lines = end >= start ? static_cast<std::size_t>(end - start + 1) : 0;
    SourceBuffer body(lines * 34 + lineRoom);
    // Per address: kStartsLine, kReferenced.
    constexpr std::uint8_t kStartsLine = 1, kReferenced = 2;
    std::unique_ptr<std::uint64_t[]> markWords(new std::uint64_t[AnnotationTable::kSize / 8]());
    auto* const marks = reinterpret_cast<std::uint8_t*>(markWords.get());
    std::string label, statement;
    const HexMemory hex(memory);
    engine.RenderMode = ControlCode::CodeInstruction;
    std::int32_t cursor = start;
    while (cursor <= end) {
        const std::int32_t address = cursor;
        const auto at = static_cast<std::uint16_t>(address);
        char* const lineStart = body.Extend(lineRoom);
        LineWriter writer(lineStart);
        const LineBytes bytes = engine.AppendLine(cursor, writer);
        char* const lineEnd = writer.at();
        // A cursor that did not move forward ran past FFFF: the line is cut
        // there, and the range ends with it.
        std::int32_t length = cursor - address;
        const bool wrapped = length <= 0;
        if (wrapped) [[unlikely]]
            length = 0x10000 - address;
        if (lineEnd == lineStart) {  // blank
            body.SetEnd(AppendText(PadToComment(lineStart, lineStart), "\r\n"));
            if (wrapped) break;
            continue;
        }
        marks[at] |= kStartsLine;
        const ControlCode mode = engine.RenderMode;
        std::int32_t named = -1;
        bool own;
        if (mode == ControlCode::CodeInstruction || mode == ControlCode::CodeNone) [[likely]] {
            const reassembly::Form& form = reassembly::FormAt(memory, at, forms);
            own = form.GivesBytesBack && form.Length == length;
            if (own && form.Names != reassembly::NamedOperand::None) {
                named = reassembly::NamedAddress(memory, at, form.Names);
                own = names.Defined[named] != 0;
            }
        } else {
            std::int32_t fetched = (cursor - address) & 0xFFFF;
            if (fetched == 0) fetched = 0x10000;
            if (mode == ControlCode::CodeAscii && HasApostrophe(memory, at, fetched)) [[unlikely]] {
                // An apostrophe item is three apostrophes, which the
                // assembler's scanner reads as a quote left open: only
                // assembling the line tells what it gives.
                if (!assembler) {
                    names.BuildByName(*work);
                    assembler = std::make_unique<StatementCheck>(names.ByName, chip);
                }
                const std::string_view rendered(lineStart + kLabelColumn, lineEnd);
                own = assembler->GivesBytesBack(memory, rendered, address, length);
                if (own) {
                    const std::size_t space = rendered.find(' ');
                    if (space != std::string_view::npos)
                        ForEachWord(rendered.substr(space), [&](std::string_view word) {
                            const auto found = names.ByName.find(UpperAscii(word));
                            if (found != names.ByName.end()) marks[found->second] |= kReferenced;
                        });
                }
            } else {
                own = DataLineGivesBytesBack(memory, mode, at, length, fetched);
            }
        }

        const bool hasLabel = work->HasName(at);
        if (own) [[likely]] {
            if (named >= 0) marks[named] |= kReferenced;
            char* out = lineEnd;
            // A label of 8 or more characters fills the column: written
            // whole, with a space after it. (A name given by the line
            // itself is not in the column either.)
            if (hasLabel && (lineStart[kLabelColumn - 1] != ' ' || lineStart[0] == ' ')) [[unlikely]] {
                statement.assign(lineStart + kLabelColumn, lineEnd);
                label.clear();
                work->AppendName(label, at);
                out = AppendText(AppendLabelAt(lineStart, label), statement);
            }
            out = hex.AppendBytesColumn(PadToComment(out, lineStart), bytes);
            body.SetEnd(AppendText(out, "\r\n"));
        } else {
            // Rewritten as DB lines in the line's place.
            statement.assign(lineStart + kLabelColumn, lineEnd);
            label.clear();
            if (hasLabel) work->AppendName(label, at);
            AppendDataLines(body, memory, label, statement, address, length);
        }
        if (wrapped) break;
    }

    // The ORG line, and an EQU line for every name referred to that no line
    // defines.
    SourceBuffer head(4096);
    {
        char* const lineStart = head.Extend(64);
        char* out = AppendHex4At(AppendText(lineStart, "        ORG   0"), start);
        *out++ = 'H';
        head.SetEnd(AppendText(PadToComment(out, lineStart), "\r\n"));
    }
    std::string name;
    for (std::uint32_t w = 0; w < AnnotationTable::kSize / 8; ++w) {
        // Eight addresses at once: any referenced that starts no line?
        const std::uint64_t word = markWords[w];
        if ((word & ~(word << 1) & 0x0202020202020202u) == 0) continue;
        for (std::uint32_t a = w * 8; a < w * 8 + 8; ++a) {
            if (marks[a] != kReferenced) continue;
            name.clear();
            work->AppendName(name, static_cast<std::uint16_t>(a));
            char* const lineStart = head.Extend(name.size() + 64);
            char* out = AppendHex4At(AppendText(AppendLabelAt(lineStart, name), "EQU   0"), a);
            *out++ = 'H';
            head.SetEnd(AppendText(PadToComment(out, lineStart), "\r\n"));
        }
    }
    sink(head.view());
    if (body.size() != 0) sink(body.view());
}

}  // namespace tolvar
