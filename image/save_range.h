#pragma once
// The save-range boxes of the Load/Save panel (txtSaveStart, txtSaveEnd):
// how they normalise their text, which save buttons a change enables, and
// how the savers read them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "image/images.h"

namespace tolvar {

// Buttons that a change of a range box enables. A change never disables a
// button: false means "leave it as it is".
struct SaveButtonsToEnable {
    bool saveCpm = false;
    bool saveBin = false;
    bool saveHex = false;
    bool saveSource = false;
};

// The text a range box holds after its change: trimmed of spaces, upper case.
std::string NormaliseSaveBox(std::string_view text);

// After txtSaveStart changed (both texts already normalised): both boxes
// holding text enable Save CPM, Save Bin and Save Hex.
SaveButtonsToEnable OnSaveStartChanged(std::string_view startText, std::string_view endText);
// After txtSaveEnd changed: an end enables Save Bin, Save CPM and Save
// Source; both boxes holding text enable Save Hex as well.
SaveButtonsToEnable OnSaveEndChanged(std::string_view startText, std::string_view endText);

// Reads a range box for a save: one to four hex digits, spaces around them
// ignored. `boxName` ("start" or "end") goes into the error text.
std::optional<std::uint16_t> ReadSaveBox(std::string_view text, std::string_view boxName, std::string& error);

// The start and end boxes read for a save, in that order: the first box in
// error stops the reading and says why in `error`.
struct SaveRange {
    std::uint16_t start = 0;
    std::uint16_t end = 0;
};
std::optional<SaveRange> ReadSaveRange(std::string_view startText, std::string_view endText, std::string& error);

// How every save ends: refused because of a range box ("<path>: not saved:
// <why>", no file touched), or the built file written through WriteFileAtomic.
ImageResult SaveRefused(const std::filesystem::path& path, std::string_view why);
ImageResult SaveFileBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tolvar
