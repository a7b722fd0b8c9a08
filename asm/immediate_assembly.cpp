#include "asm/immediate_assembly.h"

#include <algorithm>

#include "common/hex.h"

namespace tolvar {

void ImmediateKeyPress(Assembler& assembler) {
    assembler.ResetAssembler();
    assembler.FinalPass = false;
}

ImmediateResult AssembleImmediateLine(Assembler& assembler, Memory& memory, std::optional<std::uint16_t> start,
                                      std::string_view typed) {
    ImmediateKeyPress(assembler);
    assembler.FinalPass = true;
    if (start) {
        assembler.LocationCounter = *start;
        assembler.InstructionLength = 0;
    }
    assembler.ErrorText.clear();
    // A one-line box invites "LD A,5" typed from the first column; a known
    // mnemonic there is read as if indented, anything else stays a label.
    std::string_view line = typed;
    std::string indented;
    if (!line.empty() && line[0] != ' ' && line[0] != '\t' &&
        Assembler::IsKnownMnemonic(line.substr(0, line.find_first_of(" \t;")))) {
        indented.reserve(line.size() + 1);
        indented.append(" ").append(line);
        line = indented;
    }
    const LineCodeResult code = assembler.AssembleLineCode(line);
    const auto address = static_cast<std::uint16_t>(assembler.LocationCounter & 0xFFFF);

    // The window shows the first eight characters of the object part: at
    // most four code bytes.
    ImmediateResult out;
    AppendHex4(out.ListingLine, address);
    out.ListingLine.append("  ");
    const std::size_t partAt = out.ListingLine.size();
    AppendObjectPart(out.ListingLine, code.Object, code.Value, code.Bytes.first(std::min<std::size_t>(4, code.Bytes.size())));
    out.ListingLine.append(8 - std::min<std::size_t>(8, out.ListingLine.size() - partAt), ' ');
    out.ListingLine.append(" ").append(typed).append("\r\n");

    if (code.Object == LineObject::Code) {
        auto at = address;
        for (const std::uint8_t b : code.Bytes) memory[at++] = b;
        out.MemoryChanged = true;
    }
    out.NextAddress = static_cast<std::uint16_t>(static_cast<unsigned>(assembler.LocationCounter + assembler.InstructionLength) & 0xFFFF);
    out.Messages = std::move(assembler.ErrorText);
    assembler.ErrorText.clear();
    assembler.FinalPass = false;
    return out;
}

}  // namespace tolvar
