#include "asm/file_assembly.h"

#include <fmt/format.h>

#include <system_error>

#include "common/file_io.h"
#include "common/hex.h"

namespace tolvar {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCrLf = "\r\n";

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

void AppendPadded(std::string& out, std::string_view text, std::size_t width) {
    out.append(text);
    if (text.size() < width) out.append(width - text.size(), ' ');
}

// Splits ErrorText (messages each followed by CR LF) into `messages`.
void CollectMessages(std::string_view errorText, std::size_t lineNumber, std::vector<AssemblyMessage>& messages) {
    while (!errorText.empty()) {
        std::size_t end = errorText.find(kCrLf);
        if (end == std::string_view::npos) end = errorText.size();
        messages.push_back({lineNumber, std::string(errorText.substr(0, end))});
        errorText.remove_prefix(std::min(errorText.size(), end + kCrLf.size()));
    }
}

bool SamePath(const fs::path& a, const fs::path& b) {
    if (SameFile(a, b)) return true;
    std::error_code ec1, ec2;
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec1), ec1);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec2), ec2);
    return !ec1 && !ec2 && ca == cb;
}

}  // namespace

AssembledProgram AssembleSource(Assembler& assembler, std::string_view source, std::string_view pathLine,
                                std::int32_t origin, ObjectWriter& writer, bool showAssembly) {
    AssembledProgram program;
    assembler.ResetAssembler();
    assembler.EndSeen = false;
    assembler.ErrorText.clear();

    // First pass: define the symbols. END does nothing here, so labels after
    // it are defined too.
    assembler.FinalPass = false;
    assembler.LocationCounter = origin;
    assembler.InstructionLength = 0;
    std::size_t overflowLine = 0;  // the line whose label found the symbol table full
    {
        LineReader reader(source);
        std::string_view line;
        std::size_t number = 0;
        while (reader.Next(line)) {
            ++number;
            assembler.AssembleLine(line);
            if (overflowLine == 0 && assembler.Symbols.Overflowed()) overflowLine = number;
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

    std::string& listing = program.Listing;
    std::string& window = program.WindowText;
    listing.reserve(source.size() + source.size() / 2 + 64);
    if (showAssembly) window.reserve(source.size() + source.size() / 2 + 64);
    listing.append(pathLine).append(kCrLf);
    writer.BeginObject();

    std::string lastObjectPart;
    bool overflowReported = overflowLine == 0;
    LineReader reader(source);
    std::string_view line;
    std::size_t number = 0;
    while (!assembler.EndSeen && reader.Next(line)) {
        ++number;
        const std::string result = assembler.AssembleLine(line);
        const std::string_view address = std::string_view(result).substr(0, 4);
        const std::string_view objectPart = std::string_view(result).substr(4);

        const bool code = IsCodeBytes(objectPart);
        if (code) {
            writer.WriteObjectCode(result);
            CodeSegment segment;
            segment.Address = static_cast<std::uint16_t>(assembler.LocationCounter & 0xFFFF);
            segment.Offset = program.Bytes.size();
            for (std::size_t i = 0; i + 1 < objectPart.size(); i += 2) {
                program.Bytes.push_back(static_cast<std::uint8_t>(HexDigitValue(objectPart[i]) * 16 +
                                                                  HexDigitValue(objectPart[i + 1])));
            }
            segment.Length = program.Bytes.size() - segment.Offset;
            program.Code.push_back(segment);
            if (program.Bytes.size() > kMaxProgramBytes) {
                program.TooLarge = true;
                program.TooLargeLine = number;
                break;
            }
        }

        listing.append(address).append(" ");
        AppendPadded(listing, objectPart.substr(0, 8), 8);
        listing.append("  ").append(line).append(kCrLf);
        if (showAssembly) {
            window.append(address).append("  ");
            AppendPadded(window, objectPart.substr(0, 8), 8);
            window.append(" ").append(line).append(kCrLf);
        }
        for (std::size_t at = 8; at < objectPart.size(); at += 8) {
            const std::string_view group = objectPart.substr(at, 8);
            listing.append("      ").append(group).append(kCrLf);
            if (showAssembly) {
                window.append("      ");
                AppendPadded(window, group, 8);
                window.append(kCrLf);
            }
        }

        if (number == overflowLine) {
            assembler.ErrorText.append(overflowMessage).append(kCrLf);
            overflowReported = true;
        }
        if (!assembler.ErrorText.empty()) {
            listing.append(assembler.ErrorText).append(kCrLf);
            if (showAssembly) window.append(assembler.ErrorText).append(kCrLf);
            CollectMessages(assembler.ErrorText, number, program.Messages);
            assembler.ErrorText.clear();
        }

        if (objectPart.size() == 5 && objectPart[0] == '*') program.StartAddress = std::string(objectPart.substr(1));
        lastObjectPart.assign(objectPart);
    }
    if (!overflowReported) {
        // The refused label lies after END: report it before the symbol table.
        listing.append(overflowMessage).append(kCrLf).append(kCrLf);
        if (showAssembly) window.append(overflowMessage).append(kCrLf).append(kCrLf);
        program.Messages.push_back({overflowLine, overflowMessage});
    }

    writer.EndObject(lastObjectPart);
    assembler.WriteSymbolReport(listing, showAssembly ? &window : nullptr, nullptr);
    return program;
}

void StoreCode(const AssembledProgram& program, Memory& memory) {
    for (const CodeSegment& s : program.Code) {
        std::uint16_t address = s.Address;
        for (std::size_t i = 0; i < s.Length; ++i) memory[address++] = program.Bytes[s.Offset + i];
    }
}

FileAssemblyResult RunFileAssembly(Assembler& assembler, Machine& machine, AnnotationTable& annotations,
                                   ObjectWriter& writer, const FileAssemblyRequest& request) {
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

    writer.HexOutput = request.Format == ObjectFormat::Hex;
    writer.ComOutput = request.Format == ObjectFormat::Com;
    writer.BinOutput = request.Format == ObjectFormat::Bin;
    writer.ObjectFile.clear();

    AssembledProgram program = AssembleSource(assembler, source, request.SourcePath.string(),
                                              OriginFor(request.Format), writer, request.ShowAssembly);
    if (program.TooLarge) {
        return fail(fmt::format("{}: line {} takes the code past {} MiB", request.SourcePath.string(),
                                program.TooLargeLine,
                                kMaxProgramBytes / (1024 * 1024)));
    }
    result.WindowText = std::move(program.WindowText);
    result.ErrorCount = program.Messages.size();
    result.Messages = std::move(program.Messages);

    if (!WriteFileAtomic(request.ListingPath, program.Listing, error)) return fail(error);
    result.ListingWritten = true;
    if (!WriteFileAtomic(request.ObjectPath, writer.ObjectFile, error))
        return fail(fmt::format("{} (the listing {} was written; memory is unchanged)", error,
                                request.ListingPath.string()));
    result.ObjectWritten = true;

    StoreCode(program, machine.Mem);
    assembler.Symbols.NameAddresses(annotations);
    result.StartAddress = program.StartAddress;
    result.Ok = true;
    result.Status = "Assembly Complete";
    return result;
}

}  // namespace tolvar
