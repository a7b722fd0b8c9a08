#include "workbench/save_boxes.h"

#include <fmt/format.h>

#include "common/hex.h"
#include "common/message_quote.h"
#include "common/text.h"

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
        error = fmt::format("not saved: the save {} address is empty", boxName);
        return std::nullopt;
    }
    auto value = ParseHexAddress(text);
    if (!value)
        error = fmt::format("not saved: the save {} address \"{}\" is not a hex address (1 to 4 hex digits)", boxName,
                            QuoteForMessage(text));
    return value;
}

std::optional<SaveRange> ReadSaveRange(std::string_view startText, std::string_view endText, std::string& error) {
    const auto start = ReadSaveBox(startText, "start", error);
    const auto end = start ? ReadSaveBox(endText, "end", error) : std::nullopt;
    if (!start || !end) return std::nullopt;
    return SaveRange{*start, *end};
}

std::optional<std::uint16_t> ReadCpmSaveEnd(std::string_view endText, std::string& error) {
    return ReadSaveBox(endText, "end", error);
}

std::optional<SaveRange> ReadSourceSaveRange(std::string_view startText, std::string_view endText, std::string& error) {
    // Save Source has always read an empty box as 0000; only text that is
    // not hex is refused.
    const auto orZero = [](std::string_view text) { return TrimSpaces(text).empty() ? std::string_view("0000") : text; };
    auto range = ReadSaveRange(orZero(startText), orZero(endText), error);
    if (range && range->First > range->Last) {
        error = fmt::format("not saved: the start {} is above the end {}, so there is no source to write",
                            Hex4(range->First), Hex4(range->Last));
        return std::nullopt;
    }
    return range;
}

}  // namespace tolvar
