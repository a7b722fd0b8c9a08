#include "disasm/source_export.h"

#include <cstring>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/hex.h"

namespace tolvar {

namespace {

// Cuts or fills the statement that starts at `lineOffset` to its column
// and adds ";", the bytes and CR LF.
void EndLine(TextBuffer& text, std::size_t lineOffset, const TextBuffer& bytesText) {
    static constexpr char kSpaces[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    static_assert(kSourceStatementColumn <= sizeof kSpaces);
    const std::size_t statementLength = text.size() - lineOffset;
    if (statementLength < kSourceStatementColumn)
        text.AppendFixed<sizeof kSpaces>(kSpaces, kSourceStatementColumn - statementLength);
    else
        text.resize(lineOffset + kSourceStatementColumn);
    // Bytes texts are at most 15 characters ("0100 DDCB0546  "); the buffer
    // behind them is readable for 16.
    if (bytesText.size() <= 16) {
        char* at = text.Extend(1 + 16 + 2);
        at[0] = ';';
        std::memcpy(at + 1, bytesText.data(), 16);
        std::memcpy(at + 1 + bytesText.size(), "\r\n", 2);
        text.Commit(1 + bytesText.size() + 2);
    } else {
        text.push_back(';');
        text.append(bytesText.view());
        text.append("\r\n");
    }
}
void EndLine(NullText&, std::size_t, const NullText&) {}

// Renders start..end into `text` (TextBuffer, or NullText for a silent
// pass) and calls `afterLine()` after each line.
template <typename Text, typename AfterLine>
void RenderLines(Disassembler& engine, std::uint16_t start, std::uint16_t end, Text& text, AfterLine afterLine) {
    engine.RenderMode = ControlCode::CodeInstruction;
    std::int32_t cursor = start;
    Text bytesText;
    while (cursor <= end) {
        const std::int32_t lineStart = cursor;
        const std::size_t lineOffset = text.size();
        // The statement goes straight into the text, then is cut or filled
        // to its column.
        engine.AppendLine(cursor, bytesText, text);
        EndLine(text, lineOffset, bytesText);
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
    RenderSourceChunks(engine, start, end, [&](std::string_view piece) { text.append(piece); });
    return text;
}

void RenderSourceChunks(Disassembler& engine, std::uint16_t start, std::uint16_t end,
                        const std::function<void(std::string_view)>& sink, std::size_t chunkBytes) {
    TextBuffer text(chunkBytes + 256);
    RenderLines(engine, start, end, text, [&] {
        if (text.size() >= chunkBytes) {
            sink(text.view());
            text.clear();
        }
    });
    if (!text.empty()) sink(text.view());
}

void NameReferencedAddresses(Disassembler& engine, std::uint16_t start, std::uint16_t end) {
    NullText nothing;
    RenderLines(engine, start, end, nothing, [] {});
}

bool SaveSourceFile(const std::filesystem::path& path, Disassembler& engine, std::uint16_t start,
                    std::uint16_t end, std::string& error) {
    return WriteFileAtomic(
        path, [&](const PieceWriter& write) { RenderSourceChunks(engine, start, end, write); }, error);
}

}  // namespace tolvar
