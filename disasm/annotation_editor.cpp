/*
 * Turns an address given as text, with a code letter or a name, into changes of the annotation
 * table. Both functions parse the address before they store anything, so refused input leaves the
 * table as it was.
 */
#include "disasm/annotation_editor.h"

#include <optional>

#include "common/hex.h"
#include "common/text.h"

namespace tolvar {

ControlLetterResult ApplyControlLetter(AnnotationTable& table, std::string_view addressText,
                                       std::string_view letterText) {
    ControlLetterResult result;
    result.Text = UpperAscii(letterText);
    // The upper-cased text goes back to the caller even when the input is refused here or below;
    // only Edit tells whether something was stored.
    if (result.Text.size() != 1) return result;
    const std::optional<std::uint16_t> parsed = ParseHexAddress(addressText);
    if (!parsed) return result;
    const std::uint16_t address = *parsed;

    ControlCode code;
    switch (result.Text[0]) {
        case 'A': code = ControlCode::CodeAscii; break;
        case 'B': code = ControlCode::CodeByte; break;
        case 'I': code = ControlCode::CodeInstruction; break;
        case 'S': code = ControlCode::CodeStorage; break;
        case 'W': code = ControlCode::CodeWord; break;
        // At FFFD this marks FFFD, FFFE and FFFF, and the loop stops there.
        case 'E':
            // Five records so that a line starting inside an instruction that
            // covers the marked address still meets an End code. Addresses
            // past FFFF do not exist and are dropped rather than wrapped.
            for (std::uint32_t a = address; a < address + 5u && a <= 0xFFFFu; ++a)
                table[static_cast<std::uint16_t>(a)].Code = ControlCode::CodeEnd;
            result.Edit = ControlEdit::EndStored;
            return result;
        case 'X':
            // On an END-coded address X removes every END in the table: one E stores up to five,
            // so clearing a single address would leave its neighbours ending the listing. On other
            // addresses X clears just that one code.
            if (table[address].Code == ControlCode::CodeEnd) {
                for (std::uint32_t a = 0; a < AnnotationTable::kSize; ++a) {
                    AddressInfo& info = table[static_cast<std::uint16_t>(a)];
                    if (info.Code == ControlCode::CodeEnd) info.Code = ControlCode::CodeNone;
                }
                table.DisasmEnd = kNoDisasmEnd;
                result.Edit = ControlEdit::EndsCleared;
                return result;
            }
            code = ControlCode::CodeNone;
            break;
        default:
            return result;
    }
    table[address].Code = code;
    result.Edit = ControlEdit::Stored;
    return result;
}

bool SetSymbolName(AnnotationTable& table, std::string_view addressText, std::string_view name) {
    std::optional<std::uint16_t> address;
    // An empty or all-space address means 0000 here, while ApplyControlLetter hands such text
    // straight to ParseHexAddress.
    if (addressText.find_first_not_of(' ') == std::string_view::npos)
        address = 0;
    else
        address = ParseHexAddress(addressText);
    if (!address) return false;
    table[*address].SymbolName.assign(name);
    return true;
}

}  // namespace tolvar
