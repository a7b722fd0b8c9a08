#include "disasm/source_export.h"

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/hex.h"

namespace tolvar {

namespace {

std::optional<std::uint16_t> ReadRangeBox(std::string_view text, std::string_view caption, std::string& error) {
    if (text.find_first_not_of(' ') == std::string_view::npos) return std::uint16_t{0};
    std::optional<std::uint16_t> value = ParseHexAddress(text);
    if (!value) error = fmt::format("{} \"{}\" is not a hex address (0000-FFFF)", caption, text);
    return value;
}

}  // namespace

std::optional<SourceRange> ReadSourceRange(std::string_view startText, std::string_view endText,
                                           std::string& error) {
    const auto start = ReadRangeBox(startText, "Start Address", error);
    if (!start) return std::nullopt;
    const auto end = ReadRangeBox(endText, "End Address", error);
    if (!end) return std::nullopt;
    return SourceRange{*start, *end};
}

void AppendSourceLine(std::string& out, const std::string& bytesText, const std::string& sourceText) {
    if (sourceText.size() >= kSourceStatementColumn) {
        out.append(sourceText, 0, kSourceStatementColumn);
    } else {
        out.append(sourceText);
        out.append(kSourceStatementColumn - sourceText.size(), ' ');
    }
    out.push_back(';');
    out.append(bytesText);
    out.append("\r\n");
}

namespace {

// Calls `line` after each line appended to `text`.
template <typename AfterLine>
void RenderLines(Disassembler& engine, std::uint16_t start, std::uint16_t end, std::string& text,
                 AfterLine afterLine) {
    engine.RenderMode = ControlCode::CodeInstruction;
    std::int32_t cursor = start;
    std::string bytesText, sourceText;
    while (cursor <= end) {
        const std::int32_t lineStart = cursor;
        engine.DisassembleLine(cursor, bytesText, sourceText);
        AppendSourceLine(text, bytesText, sourceText);
        afterLine();
        // Fetching wraps FFFF to 0000; a cursor that did not move forward has
        // run past FFFF (or, for a DEFS of all 64 KiB, come back to where it
        // began) and would otherwise start the range over.
        if (cursor <= lineStart) break;
    }
}

}  // namespace

std::string RenderSource(Disassembler& engine, std::uint16_t start, std::uint16_t end) {
    std::string text;
    // About 32 characters a byte for random bytes, fewer for real code:
    // enough that the text is not copied while it grows.
    if (start <= end) text.reserve((static_cast<std::size_t>(end - start) + 1) * 32);
    RenderLines(engine, start, end, text, [] {});
    return text;
}

void RenderSourceChunks(Disassembler& engine, std::uint16_t start, std::uint16_t end,
                        const std::function<void(std::string_view)>& sink, std::size_t chunkBytes) {
    std::string text;
    text.reserve(chunkBytes + 256);
    RenderLines(engine, start, end, text, [&] {
        if (text.size() >= chunkBytes) {
            sink(text);
            text.clear();
        }
    });
    if (!text.empty()) sink(text);
}

bool SaveSourceFile(const std::filesystem::path& path, Disassembler& engine, std::uint16_t start,
                    std::uint16_t end, std::string& error) {
    const std::string text = RenderSource(engine, start, end);
    return WriteFileAtomic(path, text, error);
}

}  // namespace tolvar
