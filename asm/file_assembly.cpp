#include "asm/file_assembly.h"

#include <fmt/format.h>

#include <system_error>

#include "common/file_io.h"
#include "common/hex.h"

namespace tolvar {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCrLf = "\r\n";
// Listing and object text leave in blocks of about this size.
constexpr std::size_t kBlockBytes = 64 * 1024;

// Walks a source text line by line; a line ends at CR LF, LF or CR, and a
// final line without a terminator still counts.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    bool Next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        const char* begin = text_.data() + pos_;
        const char* end = text_.data() + text_.size();
        const char* p = begin;
        while (p != end && *p != '\n' && *p != '\r') ++p;
        line = std::string_view(begin, static_cast<std::size_t>(p - begin));
        if (p != end && *p++ == '\r' && p != end && *p == '\n') ++p;
        pos_ = static_cast<std::size_t>(p - text_.data());
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Splits ErrorText (messages each followed by CR LF) into `messages`.
void CollectMessages(std::string_view errorText, std::size_t lineNumber, std::vector<AssemblyMessage>& messages) {
    while (!errorText.empty()) {
        std::size_t end = errorText.find(kCrLf);
        if (end == std::string_view::npos) end = errorText.size();
        messages.push_back({lineNumber, std::string(errorText.substr(0, end))});
        errorText.remove_prefix(std::min(errorText.size(), end + kCrLf.size()));
    }
}

// Value of four hex digits.
unsigned Hex4Value(std::string_view digits) {
    unsigned v = 0;
    for (char c : digits.substr(0, 4)) v = v * 16 + static_cast<unsigned>(HexDigitValue(c));
    return v;
}

// Reads AssembleLine's object part (after the four address digits) into a
// record, code bytes appended to `bytes`.
void RecordObject(std::string_view objectPart, LineRecord& record, std::vector<std::uint8_t>& bytes) {
    if (objectPart.empty()) return;
    switch (objectPart[0]) {
    case '=':
        record.Object = LineObject::Value;
        record.CodeLength = Hex4Value(objectPart.substr(2));
        return;
    case '*':
        record.Object = LineObject::Start;
        record.CodeLength = Hex4Value(objectPart.substr(1));
        return;
    case '-': record.Object = LineObject::NoStart; return;
    default: break;
    }
    record.Object = LineObject::Code;
    const std::size_t before = bytes.size();
    for (std::size_t i = 0; i + 1 < objectPart.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(HexDigitValue(objectPart[i]) * 16 + HexDigitValue(objectPart[i + 1])));
    record.CodeLength = static_cast<std::uint32_t>(bytes.size() - before);
}

// The object part's first group (up to four bytes, or the annotation) as
// the listing shows it, and the number of code bytes that group took.
std::size_t AppendFirstGroup(std::string& out, const LineRecord& r, const std::uint8_t* code) {
    switch (r.Object) {
    case LineObject::None: return 0;
    case LineObject::Value: out.append("= "); AppendHex4(out, r.Value()); return 0;
    case LineObject::Start: out.push_back('*'); AppendHex4(out, r.Value()); return 0;
    case LineObject::NoStart: out.push_back('-'); return 0;
    case LineObject::Code: break;
    }
    const std::size_t n = std::min<std::size_t>(4, r.CodeLength);
    for (std::size_t i = 0; i < n; ++i) AppendHex2(out, code[i]);
    return n;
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

AssembledProgram AssembleSource(Assembler& assembler, std::string_view source, std::int32_t origin) {
    AssembledProgram program;
    assembler.ResetAssembler();
    assembler.EndSeen = false;
    assembler.ErrorText.clear();

    // First pass: define the symbols. END does nothing here, so labels after
    // it are defined too. The space the lines take is counted as it goes, so
    // a source that reserves more than the cap is refused before the
    // location counter can run away.
    assembler.FinalPass = false;
    assembler.LocationCounter = origin;
    assembler.InstructionLength = 0;
    std::size_t overflowLine = 0;  // the line whose label found the symbol table full
    {
        LineReader reader(source);
        std::string_view line;
        std::size_t number = 0;
        std::uint64_t reserved = 0;
        while (reader.Next(line)) {
            ++number;
            assembler.AssembleLine(line);
            if (overflowLine == 0 && assembler.Symbols.Overflowed()) overflowLine = number;
            reserved += static_cast<std::uint32_t>(assembler.InstructionLength);
            if (reserved > kMaxProgramBytes) {
                program.TooLarge = true;
                program.TooLargeLine = number;
                return program;
            }
        }
        program.LineCount = number;
    }
    // Refused definitions happen in the first pass, where nothing is
    // reported; the message goes under the refused line in the second pass.
    const std::string overflowMessage =
        overflowLine ? "### Symbol Table Full - " + assembler.Symbols.OverflowName() : std::string();

    // Second pass.
    assembler.LocationCounter = origin;
    assembler.InstructionLength = 0;
    assembler.FinalPass = true;
    assembler.ErrorText.clear();
    program.Lines.reserve(program.LineCount);

    bool overflowReported = overflowLine == 0;
    LineReader reader(source);
    std::string_view line;
    std::size_t number = 0;
    while (!assembler.EndSeen && reader.Next(line)) {
        ++number;
        const std::string result = assembler.AssembleLine(line);
        const std::string_view objectPart = std::string_view(result).substr(4);

        LineRecord& record = program.Lines.emplace_back();
        record.Address = static_cast<std::uint16_t>(assembler.LocationCounter & 0xFFFF);
        RecordObject(objectPart, record, program.Bytes);
        if (record.Object == LineObject::Start) program.StartAddress = std::string(objectPart.substr(1));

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
    // A refused label after END is reported before the symbol table.
    if (!overflowReported) program.Messages.push_back({overflowLine, overflowMessage});
    return program;
}

void StreamListing(const AssembledProgram& program, const Assembler& assembler, std::string_view source,
                   std::string_view pathLine, const std::function<void(std::string_view)>& emit,
                   std::string* window) {
    std::string out;
    out.reserve(kBlockBytes + 4096);
    out.append(pathLine).append(kCrLf);

    auto message = program.Messages.begin();
    const std::uint8_t* code = program.Bytes.data();
    LineReader reader(source);
    std::string_view line;
    std::size_t number = 0;
    for (const LineRecord& r : program.Lines) {
        reader.Next(line);
        ++number;
        // address, first group padded to 8, source line
        std::size_t from = out.size();
        AppendHex4(out, r.Address);
        out.push_back(' ');
        const std::size_t groupAt = out.size();
        std::size_t done = AppendFirstGroup(out, r, code);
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
            for (std::size_t i = 0; i < n; ++i) AppendHex2(out, code[done + i]);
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

FileAssemblyResult AssembleFile(Assembler& assembler, ObjectWriter& writer, const FileAssemblyRequest& request,
                                AssembledProgram* programOut) {
    FileAssemblyResult result;
    auto fail = [&result](std::string reason) {
        result.Ok = false;
        result.WindowText.clear();  // the window shows no listing of a failed assembly
        result.Status = "Assembly Failed - " + reason;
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

    std::string source, error;
    if (!ReadWholeFile(request.SourcePath, source, error)) return fail(error);

    AssembledProgram local;
    AssembledProgram& program = programOut ? *programOut : local;
    program = AssembleSource(assembler, source, OriginFor(request.Format));
    if (program.TooLarge) {
        return fail(fmt::format("{}: line {} takes the code past {} MiB", request.SourcePath.string(),
                                program.TooLargeLine, kMaxProgramBytes / (1024 * 1024)));
    }

    std::string* window = request.ShowAssembly ? &result.WindowText : nullptr;
    const std::string pathLine = request.SourcePath.string();
    const bool listed = WriteFileAtomic(
        request.ListingPath,
        [&](const PieceWriter& put) { StreamListing(program, assembler, source, pathLine, put, window); }, error);
    if (!listed) return fail(error);
    result.ListingWritten = true;
    result.ErrorCount = program.Messages.size();
    result.Messages = program.Messages;

    writer.SetFormat(request.Format);
    const bool written = WriteFileAtomic(
        request.ObjectPath, [&](const PieceWriter& put) { StreamObject(program, writer, put); }, error);
    if (!written) {
        return fail(fmt::format("{} (the listing {} was written; memory is unchanged)", error,
                                request.ListingPath.string()));
    }
    result.ObjectWritten = true;
    result.StartAddress = program.StartAddress;
    result.Ok = true;
    result.Status = "Assembly Complete";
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
