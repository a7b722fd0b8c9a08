/*
 * Applies edits from the two annotation boxes to the caller's AnnotationTable and keeps nothing
 * itself. Both functions parse the address before they touch the table, so a bad one leaves it
 * unchanged. They differ on a blank address: ApplyControlLetter refuses it, while SetSymbolName
 * takes it as 0000.
 */
#include "workbench/annotation_editor.h"

#include <optional>

#include "common/hex.h"
#include "common/text.h"

namespace tolvar {

ControlLetterResult ApplyControlLetter(AnnotationTable& table, std::string_view addressText,
                                       std::string_view letterText) {
    ControlLetterResult result;
    // Set before any check, so the caller gets text for the box even when nothing is stored.
    result.Text = UpperAscii(letterText);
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
        // Returns by itself, since the shared SetCode below stores one record only. At FFFE the
        // loop marks FFFE and FFFF, then stops; the 32-bit counter keeps it from wrapping to 0000.
        case 'E':
            // Five records so that a line starting inside an instruction that
            // covers the marked address still meets an End code. Addresses
            // past FFFF do not exist and are dropped rather than wrapped.
            for (std::uint32_t a = address; a < address + 5u && a <= 0xFFFFu; ++a)
                table.SetCode(static_cast<std::uint16_t>(a), ControlCode::CodeEnd);
            result.Edit = ControlEdit::EndStored;
            return result;
        case 'X':
            // What X does depends on the code already there: on an End code it clears the End
            // codes of the whole table, elsewhere just this address.
            if (table.Code(address) == ControlCode::CodeEnd) {
                for (std::uint32_t a = 0; a < AnnotationTable::kSize; ++a) {
                    const auto at = static_cast<std::uint16_t>(a);
                    if (table.Code(at) == ControlCode::CodeEnd) table.SetCode(at, ControlCode::CodeNone);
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
    table.SetCode(address, code);
    result.Edit = ControlEdit::Stored;
    return result;
}

bool SetSymbolName(AnnotationTable& table, std::string_view addressText, std::string_view name) {
    std::optional<std::uint16_t> address;
    // Also true for an empty box, where the search finds nothing either.
    if (addressText.find_first_not_of(' ') == std::string_view::npos)
        address = 0;
    else
        address = ParseHexAddress(addressText);
    if (!address) return false;
    table.SetName(*address, name);
    return true;
}

}  // namespace tolvar
