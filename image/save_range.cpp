#include "image/save_range.h"

#include <fmt/format.h>

#include "common/hex.h"

namespace tolvar {

std::string NormaliseSaveBox(std::string_view text) { return NormaliseHexBox(text); }

SaveButtonsToEnable OnSaveStartChanged(std::string_view startText, std::string_view endText) {
    SaveButtonsToEnable b;
    if (!startText.empty() && !endText.empty()) b.saveCpm = b.saveBin = b.saveHex = true;
    return b;
}

SaveButtonsToEnable OnSaveEndChanged(std::string_view startText, std::string_view endText) {
    SaveButtonsToEnable b;
    if (!endText.empty()) b.saveBin = b.saveCpm = b.saveSource = true;
    if (!startText.empty() && !endText.empty()) b.saveHex = true;
    return b;
}

std::optional<std::uint16_t> ReadSaveBox(std::string_view text, std::string_view boxName, std::string& error) {
    if (NormaliseHexBox(text).empty()) {
        error = fmt::format("the save {} address is empty", boxName);
        return std::nullopt;
    }
    auto value = ParseHexAddress(text);
    if (!value) error = fmt::format("the save {} address \"{}\" is not a hex address (1 to 4 hex digits)", boxName, text);
    return value;
}

}  // namespace tolvar
