#include "disasm/source_export.h"

#include <cstring>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/hex.h"

namespace tolvar {

namespace {

// Renders start..end into `text` as the file's lines and calls `afterLine()`
// after each. Each line is written straight into the text: the label column
// and statement, cut or filled to their column, then ";", the bytes column
// and CR LF.
template <typename AfterLine>
void RenderLines(Disassembler& engine, std::uint16_t start, std::uint16_t end, TextBuffer& text, AfterLine afterLine) {
    static constexpr char kSpaces[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    static_assert(kSourceStatementColumn <= sizeof kSpaces);
    // The statement and its padding, then ";", the bytes column's room and
    // CR LF.
    const std::size_t room = engine.LineRoom() + sizeof kSpaces + 1 + kBytesTextRoom + 2;
    engine.RenderMode = ControlCode::CodeInstruction;
    std::int32_t cursor = start;
    while (cursor <= end) {
        const std::int32_t lineStart = cursor;
        text.Reserve(room);
        char* const statement = text.End();
        const LineBytes bytes = engine.AppendLine(cursor, text);
        char* at = text.End();
        const auto length = static_cast<std::size_t>(at - statement);
        if (length < kSourceStatementColumn) {
            std::memcpy(at, kSpaces, sizeof kSpaces);
            at = statement + kSourceStatementColumn;
        } else {
            at = statement + kSourceStatementColumn;
        }
        *at++ = ';';
        at += engine.WriteBytesText(at, bytes);
        std::memcpy(at, "\r\n", 2);
        text.SetEnd(at + 2);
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
    engine.NameRange(start, end);
}

Result SaveSourceFile(const std::filesystem::path& path, Disassembler& engine, std::uint16_t start,
                      std::uint16_t end) {
    return WriteFileAtomic(path, [&](const PieceWriter& write) { RenderSourceChunks(engine, start, end, write); });
}

}  // namespace tolvar
