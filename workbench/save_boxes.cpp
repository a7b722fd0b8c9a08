/*
 * Decides which save buttons a change of the range boxes enables, and turns the boxes' text into
 * 16-bit addresses when a save is asked for. The range readers build on ReadSaveBox and pass its
 * error up unchanged, so a refusal names the box at fault.
 */
#include "workbench/save_boxes.h"

#include <fmt/format.h>

#include "common/hex.h"
#include "common/message_quote.h"
#include "common/text.h"

namespace tolvar {

std::string NormaliseSaveBox(std::string_view text) { return NormaliseHexBox(text); }

SaveButtonsToEnable OnSaveStartChanged(std::string_view startText, std::string_view endText) {
    SaveButtonsToEnable b;
    // saveSource stays false even with both boxes filled; the end box's change enables it.
    if (!startText.empty() && !endText.empty()) b.saveCpm = b.saveBin = b.saveHex = true;
    return b;
}

SaveButtonsToEnable OnSaveEndChanged(std::string_view startText, std::string_view endText) {
    SaveButtonsToEnable b;
    if (!endText.empty()) b.saveBin = b.saveCpm = b.saveSource = true;
    if (!startText.empty() && !endText.empty()) b.saveHex = true;
    return b;
}

ValueResult<std::uint16_t> ReadSaveBox(std::string_view text, std::string_view boxName) {
    // Tested before parsing so that a box of spaces is reported as empty, not as bad hex.
    if (NormaliseHexBox(text).empty())
        return {.Error = fmt::format("not saved: the save {} address is empty", boxName)};
    if (const auto value = ParseHexAddress(text)) return {.Ok = true, .Value = *value};
    return {.Error = fmt::format("not saved: the save {} address \"{}\" is not a hex address (1 to 4 hex digits)",
                                 boxName, QuoteForMessage(text))};
}

ValueResult<SaveRange> ReadSaveRange(std::string_view startText, std::string_view endText) {
    // The start is read first, so its error wins when both boxes are bad. The order of the two
    // addresses is not checked here.
    ValueResult<std::uint16_t> start = ReadSaveBox(startText, "start");
    if (!start.Ok) return {.Error = std::move(start.Error)};
    ValueResult<std::uint16_t> end = ReadSaveBox(endText, "end");
    if (!end.Ok) return {.Error = std::move(end.Error)};
    return {.Ok = true, .Value = SaveRange{start.Value, end.Value}};
}

ValueResult<std::uint16_t> ReadCpmSaveEnd(std::string_view endText) { return ReadSaveBox(endText, "end"); }

ValueResult<SaveRange> ReadSourceSaveRange(std::string_view startText, std::string_view endText) {
    // Save Source has always read an empty box as 0000; only text that is
    // not hex is refused.
    const auto orZero = [](std::string_view text) { return TrimSpaces(text).empty() ? std::string_view("0000") : text; };
    // The zeros must be put in before this call, which refuses empty text: an empty start with
    // 00FF reads as 0000-00FF.
    ValueResult<SaveRange> range = ReadSaveRange(orZero(startText), orZero(endText));
    // Equal addresses pass: the range includes both ends, so that is one byte.
    if (range.Ok && range.Value.First > range.Value.Last)
        return {.Error = fmt::format("not saved: the start {} is above the end {}, so there is no source to write",
                                     Hex4(range.Value.First), Hex4(range.Value.Last))};
    return range;
}

}  // namespace tolvar
