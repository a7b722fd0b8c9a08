#pragma once
// The save-range boxes of the Load/Save panel (txtSaveStart, txtSaveEnd):
// how they normalise their text, which save buttons a change enables, and
// how the four save buttons read them before a dialog opens.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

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
ValueResult<std::uint16_t> ReadSaveBox(std::string_view text, std::string_view boxName);

struct SaveRange {
    std::uint16_t First = 0;
    std::uint16_t Last = 0;
};

// What each save button reads before its dialog opens; a result that is
// not Ok refuses the save with its Error (no dialog, no file touched).
//   Save CPM     the end box (the range always starts at 0100)
//   Save Bin     both boxes; a start above the end still saves (header only)
//   Save Hex     both boxes; a start above the end still saves (end record)
//   Save Source  both boxes, an empty one reading as 0000, and the start not
//                above the end: the export of such a range is empty and would
//                only empty the chosen file
ValueResult<SaveRange> ReadSaveRange(std::string_view startText, std::string_view endText);
ValueResult<std::uint16_t> ReadCpmSaveEnd(std::string_view endText);
ValueResult<SaveRange> ReadSourceSaveRange(std::string_view startText, std::string_view endText);

}  // namespace tolvar
