// The assembler on arbitrary text: the scanner and expression evaluator on
// every line, the line assembler in both passes (one that has seen every
// earlier line, and a fresh one for each of the first 256 lines), the
// immediate assembler, and a whole two-pass assembly through the object
// writer in one of the formats.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.h"
#include "asm/file_assembly.h"
#include "asm/immediate_assembly.h"
#include "common/hex.h"
#include "core/machine.h"
#include "image/object_writer.h"

namespace {

constexpr std::size_t kFreshLines = 256;

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

// Object text always begins with the line's four address digits.
void CheckObject(const std::string& result) {
    if (result.size() < 4) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> lines = SplitLines(text);

    static tolvar::Assembler fresh;
    static tolvar::Assembler running;
    running.ResetAssembler();
    running.LocationCounter = 0x100;
    for (const bool finalPass : {false, true}) {
        running.FinalPass = finalPass;
        running.LocationCounter = 0x100;
        running.EndSeen = false;
        std::size_t lineIndex = 0;
        for (std::string_view line : lines) {
            (void)tolvar::Assembler::ExpandTabs(line);
            (void)tolvar::Assembler::ClassifyOperand(line);
            (void)tolvar::Assembler::IsKnownMnemonic(line);

            running.ErrorText.clear();
            CheckObject(running.AssembleLine(line));
            // A fresh assembler for the first lines only: the running one
            // sees every line, and a long input's thousands of lines would
            // otherwise each be assembled twice over.
            if (lineIndex++ >= kFreshLines) continue;
            fresh.ResetAssembler();
            fresh.FinalPass = finalPass;
            fresh.LocationCounter = 0xFFF0;
            fresh.ErrorText.clear();
            CheckObject(fresh.AssembleLine(line));
            fresh.SplitLine(line);
            (void)fresh.EvaluateWord(line);
            (void)fresh.EvaluateByte(line);
            (void)tolvar::Assembler::BinaryToDecimal(line);
        }
    }

    static tolvar::Machine machine;
    static tolvar::Assembler immediate;
    if (lines.size() <= 64) {
        for (std::string_view line : lines) {
            // The line's first four characters stand in for the address box.
            const auto r =
                tolvar::AssembleImmediateLine(immediate, machine.Mem, tolvar::ParseHexAddress(line.substr(0, 4)), line);
            if (r.ListingLine.size() < 17 || r.ListingLine.substr(r.ListingLine.size() - 2) != "\r\n") __builtin_trap();
        }
    }

    // The whole text in one of the three formats, picked by the input's
    // length (each format's writer is small; the assembly is what costs).
    static tolvar::Assembler whole;
    constexpr tolvar::ObjectFormat kFormats[] = {tolvar::ObjectFormat::Hex, tolvar::ObjectFormat::Com,
                                                 tolvar::ObjectFormat::Bin};
    {
        const tolvar::ObjectFormat format = kFormats[size % 3];
        tolvar::ObjectWriter writer(format);
        const tolvar::AssembledProgram program = tolvar::AssembleSource(whole, text, tolvar::OriginFor(format));
        std::size_t code = 0;
        for (const auto& line : program.Lines)
            if (line.Object == tolvar::LineObject::Code) code += line.CodeLength;
        if (code != program.Bytes.size()) __builtin_trap();
        std::string window;
        const std::string listing = tolvar::ListingText(program, whole, text, "FUZZ.Z80", &window);
        if (listing.compare(0, 10, "FUZZ.Z80\r\n") != 0) __builtin_trap();
        tolvar::StreamObject(program, writer, [](std::string_view) {});
        tolvar::StoreCode(program, machine.Mem);
    }
    return 0;
}
