#include "asm/immediate_assembly.h"

#include <algorithm>

#include "common/hex.h"

namespace tolvar {

void ImmediateKeyPress(Assembler& assembler) {
    assembler.ResetAssembler();
    assembler.FinalPass = false;
}

ImmediateResult AssembleImmediateLine(Assembler& assembler, Memory& memory, std::string_view addressBox,
                                      std::string_view typed) {
    ImmediateKeyPress(assembler);
    assembler.FinalPass = true;
    if (const auto address = ParseHexAddress(addressBox)) {
        assembler.LocationCounter = *address;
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
    const std::string result = assembler.AssembleLine(line);
    const std::string_view objectPart = std::string_view(result).substr(4);

    ImmediateResult out;
    out.ListingLine.append(result, 0, 4).append("  ");
    out.ListingLine.append(objectPart.substr(0, 8));
    out.ListingLine.append(8 - std::min<std::size_t>(8, objectPart.size()), ' ');
    out.ListingLine.append(" ").append(typed).append("\r\n");

    if (IsCodeBytes(objectPart)) {
        auto at = static_cast<std::uint16_t>(assembler.LocationCounter & 0xFFFF);
        for (std::size_t i = 0; i + 1 < objectPart.size(); i += 2)
            memory[at++] = static_cast<std::uint8_t>(HexDigitValue(objectPart[i]) * 16 + HexDigitValue(objectPart[i + 1]));
        out.MemoryChanged = true;
    }
    out.AddressBox = Hex4(static_cast<unsigned>(assembler.LocationCounter + assembler.InstructionLength) & 0xFFFF);
    out.Messages = std::move(assembler.ErrorText);
    assembler.ErrorText.clear();
    assembler.FinalPass = false;
    return out;
}

}  // namespace tolvar
