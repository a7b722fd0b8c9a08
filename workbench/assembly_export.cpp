#include "workbench/assembly_export.h"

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

void AppendLabel(std::string& out, std::string_view label) {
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

void RenderAssemblySource(const Memory& memory, AnnotationTable& table, std::uint16_t start, std::uint16_t end,
                          const std::function<void(std::string_view)>& sink) {
    auto work = std::make_unique<AnnotationTable>(table);
    Disassembler engine(memory, *work);
    NameReferencedAddresses(engine, start, end);

    // Generated names go back to the caller's table as the window's export
    // would leave them.
    for (std::uint32_t a = 0; a < AnnotationTable::kSize; ++a)
        if (work->HasName(static_cast<std::uint16_t>(a))) table.NameIfNameless(static_cast<std::uint16_t>(a));
    table.DisasmEnd = work->DisasmEnd;

    // Names the assembler would not read back become "L" + address; the
    // assembler's symbols are defined from the result.
    auto assembler = std::make_unique<Assembler>();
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
    for (const auto& [upper, at] : byName) assembler->Symbols.Define(upper, at);
    assembler->FinalPass = true;

    // The lines, each checked by assembling its statement at its address.
    std::vector<Line> lines;
    std::vector<bool> startsLine(AnnotationTable::kSize + 1, false);
    engine.RenderMode = ControlCode::CodeInstruction;
    std::int32_t cursor = start;
    std::string bytesText, sourceText, expected, input;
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
            if (!isEnd) {
                expected.clear();
                for (std::int32_t i = 0; i < line.Length; ++i)
                    AppendHex2(expected, memory[static_cast<std::uint16_t>(line.Address + i)]);
                // Checked with a comment after it, as it is written: a quote
                // the scanner reads as open would take the comment in.
                input.assign("        ");
                input.append(line.Statement);
                input.append(" ;");
                assembler->ErrorText.clear();
                assembler->EndSeen = false;
                // The assembler moves its counter past the previous line
                // at the start of the next one.
                assembler->InstructionLength = 0;
                assembler->LocationCounter = line.Address;
                assembler->AssembleLine(input);
                line.AsData = !assembler->ErrorText.empty() || assembler->ObjectText() != expected;
            }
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

}  // namespace tolvar
