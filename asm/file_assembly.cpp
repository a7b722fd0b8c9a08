#include "asm/file_assembly.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "common/file_io.h"
#include "common/hex.h"
#include "common/message_quote.h"

namespace tolvar {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCrLf = "\r\n";
// Listing and object text leave in blocks of about this size.
constexpr std::size_t kBlockBytes = 64 * 1024;

// Splits ErrorText (messages each followed by CR LF) into `messages`.
void CollectMessages(std::string_view errorText, std::size_t lineNumber, std::vector<AssemblyMessage>& messages) {
    while (!errorText.empty()) {
        std::size_t end = errorText.find(kCrLf);
        if (end == std::string_view::npos) end = errorText.size();
        messages.push_back({lineNumber, std::string(errorText.substr(0, end))});
        errorText.remove_prefix(std::min(errorText.size(), end + kCrLf.size()));
    }
}

// Flags of a first-pass record (LineRecord::Flags).
constexpr std::uint8_t kSamePassResult = 1;  // the second pass takes the record as it is
constexpr std::uint8_t kSetsCounter = 2;     // ORG: Address is the new location counter

// The record of a line and its code bytes appended to `bytes`.
LineRecord RecordOf(const LineCodeResult& code, std::int32_t locationCounter, std::vector<std::uint8_t>& bytes) {
    LineRecord r;
    r.Address = static_cast<std::uint16_t>(locationCounter & 0xFFFF);
    r.Object = code.Object;
    if (code.Object == LineObject::Code) {
        bytes.insert(bytes.end(), code.Bytes.begin(), code.Bytes.end());
        r.CodeLength = static_cast<std::uint32_t>(code.Bytes.size());
    } else if (code.Object == LineObject::Value || code.Object == LineObject::Start) {
        r.CodeLength = code.Value;
    }
    return r;
}

// The listing's share of a line's object part: the first group (up to four
// bytes, or the annotation) or one continuation group.
void AppendGroup(std::string& out, const LineRecord& r, const std::uint8_t* code, std::size_t n) {
    AppendObjectPart(out, r.Object, r.Value(), std::span<const std::uint8_t>(code, n));
}

void PadTo(std::string& out, std::size_t from, std::size_t width) {
    const std::size_t used = out.size() - from;
    if (used < width) out.append(width - used, ' ');
}

bool SamePath(const fs::path& a, const fs::path& b) {
    if (SameFile(a, b)) return true;
    std::error_code ec1, ec2;
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec1), ec1);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec2), ec2);
    return !ec1 && !ec2 && ca == cb;
}

}  // namespace

AssembledProgram AssembleSource(Assembler& assembler, SourceLines& source, std::int32_t origin) {
    AssembledProgram program;
    assembler.ResetAssembler();
    assembler.EndSeen = false;
    assembler.ErrorText.clear();

    // First pass: define the symbols. END does nothing here, so labels after
    // it are defined too. The space the lines take is counted as it goes, so
    // a source that reserves more than the cap is refused before the
    // location counter can run away. Every line gets a record; a line whose
    // result cannot change keeps it, with its bytes, for the second pass.
    assembler.FinalPass = false;
    assembler.LocationCounter = origin;
    assembler.InstructionLength = 0;
    std::size_t overflowLine = 0;  // the line whose label found the symbol table full
    std::vector<std::uint8_t> firstBytes;
    {
        std::string_view line;
        std::size_t number = 0;
        std::uint64_t reserved = 0;
        while (source.Next(line)) {
            ++number;
            const LineCodeResult code = assembler.AssembleLineCode(line);
            if (overflowLine == 0 && assembler.Symbols.Overflowed()) overflowLine = number;
            LineRecord& record = program.Lines.emplace_back();
            if (code.SamePassResult) {
                record = RecordOf(code, assembler.LocationCounter, firstBytes);
                record.Flags = static_cast<std::uint8_t>(kSamePassResult | (code.SetsCounter ? kSetsCounter : 0));
            }
            reserved += static_cast<std::uint32_t>(assembler.InstructionLength);
            if (reserved > kMaxProgramBytes) {
                program.TooLarge = true;
                program.TooLargeLine = number;
                program.Lines.clear();
                return program;
            }
        }
        program.LineCount = number;
    }
    if (source.Failed() || !source.Rewind()) return program;
    // Refused definitions happen in the first pass, where nothing is
    // reported; the message goes under the refused line in the second pass.
    const std::string overflowMessage =
        overflowLine ? "### Symbol Table Full - " + assembler.Symbols.OverflowName() : std::string();

    // Second pass, over the first pass's records.
    assembler.LocationCounter = origin;
    assembler.InstructionLength = 0;
    assembler.FinalPass = true;
    assembler.ErrorText.clear();
    program.Bytes.reserve(firstBytes.size());

    bool overflowReported = overflowLine == 0;
    const std::uint8_t* kept = firstBytes.data();
    std::string_view line;
    std::size_t number = 0;
    while (!assembler.EndSeen && number < program.LineCount && source.Next(line)) {
        LineRecord& record = program.Lines[number];
        ++number;
        if (record.Flags & kSamePassResult) {
            // As AssembleLine would move the counter; the result is the first pass's.
            const std::int64_t next = std::int64_t{assembler.LocationCounter} + assembler.InstructionLength;
            assembler.LocationCounter = next > std::numeric_limits<std::int32_t>::max()
                                            ? std::numeric_limits<std::int32_t>::max()
                                            : static_cast<std::int32_t>(next);
            if (record.Flags & kSetsCounter) assembler.LocationCounter = record.Address;
            record.Address = static_cast<std::uint16_t>(assembler.LocationCounter & 0xFFFF);
            assembler.InstructionLength = 0;
            if (record.Object == LineObject::Code) {
                program.Bytes.insert(program.Bytes.end(), kept, kept + record.CodeLength);
                kept += record.CodeLength;
                assembler.InstructionLength = static_cast<std::int32_t>(record.CodeLength);
            }
        } else {
            const LineCodeResult code = assembler.AssembleLineCode(line);
            record = RecordOf(code, assembler.LocationCounter, program.Bytes);
            if (record.Object == LineObject::Start) {
                program.StartAddress = record.Value();
            }
        }
        record.Flags = 0;

        if (number == overflowLine) {
            assembler.ErrorText.append(overflowMessage).append(kCrLf);
            overflowReported = true;
        }
        if (!assembler.ErrorText.empty()) {
            CollectMessages(assembler.ErrorText, number, program.Messages);
            assembler.ErrorText.clear();
        }
        if (program.Bytes.size() > kMaxProgramBytes) {
            program.TooLarge = true;
            program.TooLargeLine = number;
            break;
        }
    }
    // Lines after END are not listed.
    program.Lines.resize(number);
    // A refused label after END is reported before the symbol table.
    if (!overflowReported) program.Messages.push_back({overflowLine, overflowMessage});
    return program;
}

std::string QuoteAssemblyMessage(std::string_view text) {
    // The fixed words end in " - " ("### Undefined Symbol Referenced - " is
    // the longest), or in "-" alone in one message; the operand follows.
    // Only the reach of the fixed words is searched, since the operand may
    // hold " - " itself.
    constexpr std::size_t kFixedReach = 40;
    const std::string_view head = text.substr(0, kFixedReach);
    std::size_t operand = head.find(" - ");
    if (operand != std::string_view::npos) operand += 3;
    else if ((operand = head.find('-')) != std::string_view::npos) ++operand;
    else operand = head.size();
    // An escape takes four characters: the fixed part is never cut.
    return QuoteForMessage(text.substr(0, operand), 4 * operand) + QuoteForMessage(text.substr(operand));
}

AssembledProgram AssembleSource(Assembler& assembler, std::string_view source, std::int32_t origin) {
    TextLines lines(source);
    return AssembleSource(assembler, lines, origin);
}

void StreamListing(const AssembledProgram& program, const Assembler& assembler, SourceLines& source,
                   std::string_view pathLine, const std::function<void(std::string_view)>& emit,
                   std::string* window) {
    std::string out;
    out.reserve(kBlockBytes + 4096);
    out.append(pathLine).append(kCrLf);

    auto message = program.Messages.begin();
    const std::uint8_t* code = program.Bytes.data();
    std::string_view line;
    std::size_t number = 0;
    for (const LineRecord& r : program.Lines) {
        if (!source.Next(line)) line = {};
        ++number;
        // address, first group padded to 8, source line
        std::size_t from = out.size();
        AppendHex4(out, r.Address);
        out.push_back(' ');
        const std::size_t groupAt = out.size();
        std::size_t done = r.Object == LineObject::Code ? std::min<std::size_t>(4, r.CodeLength) : 0;
        AppendGroup(out, r, code, done);
        if (window) {
            window->append(out, from, 4).append("  ").append(out, groupAt, out.size() - groupAt);
            PadTo(*window, window->size() - (out.size() - groupAt), 8);
            window->append(" ").append(line).append(kCrLf);
        }
        PadTo(out, groupAt, 8);
        out.append("  ").append(line).append(kCrLf);
        // continuation groups of four bytes
        for (; r.Object == LineObject::Code && done < r.CodeLength; done += 4) {
            out.append("      ");
            from = out.size();
            const std::size_t n = std::min<std::size_t>(4, r.CodeLength - done);
            AppendGroup(out, r, code + done, n);
            out.append(kCrLf);
            if (window) {
                window->append("      ").append(out, from, out.size() - from - 2);
                PadTo(*window, window->size() - 2 * n, 8);
                window->append(kCrLf);
            }
            if (out.size() >= kBlockBytes) emit(out), out.clear();
        }
        if (r.Object == LineObject::Code) code += r.CodeLength;
        // the line's messages, then an empty line
        if (message != program.Messages.end() && message->LineNumber == number) {
            from = out.size();
            for (; message != program.Messages.end() && message->LineNumber == number; ++message)
                out.append(message->Text).append(kCrLf);
            if (window) window->append(out, from, out.size() - from).append(kCrLf);
            out.append(kCrLf);
        }
        if (out.size() >= kBlockBytes) emit(out), out.clear();
    }
    // A message left over belongs to a line after END.
    if (message != program.Messages.end()) {
        const std::size_t from = out.size();
        for (; message != program.Messages.end(); ++message) out.append(message->Text).append(kCrLf);
        if (window) window->append(out, from, out.size() - from).append(kCrLf);
        out.append(kCrLf);
    }
    assembler.WriteSymbolReport(out, window, nullptr);
    emit(out);
}

void StreamListing(const AssembledProgram& program, const Assembler& assembler, std::string_view source,
                   std::string_view pathLine, const std::function<void(std::string_view)>& emit,
                   std::string* window) {
    TextLines lines(source);
    StreamListing(program, assembler, lines, pathLine, emit, window);
}

std::string ListingText(const AssembledProgram& program, const Assembler& assembler, std::string_view source,
                        std::string_view pathLine, std::string* window) {
    std::string listing;
    StreamListing(program, assembler, source, pathLine, [&listing](std::string_view s) { listing.append(s); },
                  window);
    return listing;
}

void StreamObject(const AssembledProgram& program, ObjectWriter& writer,
                  const std::function<void(std::string_view)>& emit) {
    writer.ObjectFile.clear();
    writer.BeginObject();
    const std::uint8_t* code = program.Bytes.data();
    LineObject last = LineObject::None;
    std::uint16_t start = 0;
    for (const LineRecord& r : program.Lines) {
        if (r.Object == LineObject::Code) {
            writer.WriteObjectBytes(r.Address, code, r.CodeLength);
            code += r.CodeLength;
            if (writer.ObjectFile.size() >= kBlockBytes) emit(writer.ObjectFile), writer.ObjectFile.clear();
        }
        last = r.Object;
        start = r.Value();
    }
    std::string end;
    if (last == LineObject::Start) end.push_back('*'), AppendHex4(end, start);
    writer.EndObject(end);
    emit(writer.ObjectFile);
    writer.ObjectFile.clear();
}

void StoreCode(const AssembledProgram& program, Memory& memory) {
    const std::uint8_t* code = program.Bytes.data();
    for (const LineRecord& r : program.Lines) {
        if (r.Object != LineObject::Code) continue;
        std::uint16_t address = r.Address;
        for (std::uint32_t i = 0; i < r.CodeLength; ++i) memory[address++] = code[i];
        code += r.CodeLength;
    }
}

void ApplyProgram(const AssembledProgram& program, const Assembler& assembler, Memory& memory,
                  AnnotationTable& annotations) {
    StoreCode(program, memory);
    assembler.Symbols.NameAddresses(annotations);
}

LineTable MakeLineTable(const AssembledProgram& program, std::string file) {
    LineTable table;
    table.Files.push_back(std::move(file));
    const auto emits = [](const LineRecord& r) { return r.Object == LineObject::Code && r.CodeLength > 0; };
    table.Spans.reserve(static_cast<std::size_t>(std::count_if(program.Lines.begin(), program.Lines.end(), emits)));
    std::uint32_t number = 0;
    for (const LineRecord& r : program.Lines) {
        ++number;
        if (emits(r)) table.Spans.push_back({0, number, r.Address, r.CodeLength});
    }
    return table;
}

FileAssemblyResult AssembleFile(Assembler& assembler, ObjectWriter& writer, const FileAssemblyRequest& request,
                                AssembledProgram* programOut) {
    FileAssemblyResult result;
    auto fail = [&result](std::string reason) {
        result.Ok = false;
        result.WindowText.clear();  // the window shows no listing of a failed assembly
        result.Error = std::move(reason);
        return result;
    };

    if (request.SourcePath.empty()) return fail("no source file given");
    if (request.ListingPath.empty()) return fail("no listing file given");
    if (request.ObjectPath.empty()) return fail("no object file given");
    if (SamePath(request.ListingPath, request.SourcePath))
        return fail(fmt::format("{}: the listing file would overwrite the source file", request.ListingPath.string()));
    if (SamePath(request.ObjectPath, request.SourcePath))
        return fail(fmt::format("{}: the object file would overwrite the source file", request.ObjectPath.string()));
    if (SamePath(request.ListingPath, request.ObjectPath))
        return fail(fmt::format("{}: the listing and the object file are the same file", request.ListingPath.string()));

    // The source is read as a stream, once for each pass and once for the
    // listing; a file that changes in between fails the assembly.
    FileLines source;
    if (!source.Open(request.SourcePath, request.MaxSourceBytes)) return fail(source.Error());

    AssembledProgram local;
    AssembledProgram& program = programOut ? *programOut : local;
    program = AssembleSource(assembler, source, OriginFor(request.Format));
    if (source.Failed()) return fail(source.Error());
    if (program.TooLarge) {
        return fail(fmt::format("{}: line {} takes the code past {} MiB", request.SourcePath.string(),
                                program.TooLargeLine, kMaxProgramBytes / (1024 * 1024)));
    }

    std::string* window = request.ShowAssembly ? &result.WindowText : nullptr;
    const std::string pathLine = request.SourcePath.string();
    // A source that fails while the listing is made throws the listing away:
    // WriteFileAtomic removes its temporary file when the producer throws.
    struct SourceFailed {};
    Result listed;
    try {
        if (source.Rewind()) {
            listed = WriteFileAtomic(request.ListingPath, [&](const PieceWriter& put) {
                StreamListing(program, assembler, source, pathLine, put, window);
                if (source.Failed()) throw SourceFailed{};
            });
        }
    } catch (const SourceFailed&) {
    }
    if (source.Failed()) return fail(source.Error());
    if (!listed.Ok) return fail(listed.Error);
    result.ListingWritten = true;
    result.ErrorCount = program.Messages.size();
    result.Messages = program.Messages;

    writer.SetFormat(request.Format);
    const Result written =
        WriteFileAtomic(request.ObjectPath, [&](const PieceWriter& put) { StreamObject(program, writer, put); });
    if (!written.Ok) {
        return fail(fmt::format("{} (the listing {} was written; memory is unchanged)", written.Error,
                                request.ListingPath.string()));
    }
    result.ObjectWritten = true;
    result.StartAddress = program.StartAddress;
    result.Lines = MakeLineTable(program, request.SourcePath.string());
    result.Ok = true;
    return result;
}

FileAssemblyResult RunFileAssembly(Assembler& assembler, Machine& machine, AnnotationTable& annotations,
                                   ObjectWriter& writer, const FileAssemblyRequest& request) {
    AssembledProgram program;
    FileAssemblyResult result = AssembleFile(assembler, writer, request, &program);
    if (result.Ok) ApplyProgram(program, assembler, machine.Mem, annotations);
    return result;
}

}  // namespace tolvar
