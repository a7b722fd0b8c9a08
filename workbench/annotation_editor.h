#pragma once
// The two annotation editors of the main window, as plain functions: the
// window's change and key handlers pass the boxes' texts in, show what comes
// back, then redraw the disassembly pane and move the focus themselves.
//
// Control-code editor (txtCtrlAdd + txtCtrlWord):
//   - a change of txtCtrlAdd empties txtCtrlWord; at 4 characters the focus
//     moves to txtCtrlWord;
//   - a change of txtCtrlWord calls ApplyControlLetter and sets the box to
//     the text it returns, then redraws the pane (always, even when nothing
//     was stored) and gives the focus back to txtCtrlAdd.
// Symbol editor (txtLabelAdd + txtLabelName):
//   - a change of txtLabelAdd empties txtLabelName; at 4 characters the focus
//     moves to txtLabelName;
//   - Enter in txtLabelName calls SetSymbolName, the key is consumed, the box
//     is emptied, the pane redrawn and the focus goes back to txtLabelAdd.

#include <string>
#include <string_view>

#include "disasm/annotation.h"

namespace tolvar {

// The legend beside txtCtrlWord: CR LF between entries, none after the last.
inline constexpr std::string_view kControlLegend =
    "A - ASCII\r\nB - Byte\r\nE - END\r\nI - Instruction\r\nS - Storage\r\nW - Word\r\nX - Clear";

// Initial texts of the editor boxes.
inline constexpr std::string_view kControlAddressInitial = "0000";
inline constexpr std::string_view kControlLetterInitial = "I";
inline constexpr std::string_view kSymbolAddressInitial = "0000";
inline constexpr std::string_view kSymbolNameInitial = " ";

// What one letter of the control-code editor did to the table.
enum class ControlEdit {
    None,        // not a code letter, or the address is not hex: nothing stored
    Stored,      // A B I S W at one address, or X at an address coded 0-5
    EndStored,   // E: CodeEnd at the address and the four after it (not past FFFF)
    EndsCleared, // X at an End-coded address: every CodeEnd in the table
                 // cleared and DisasmEnd back to kNoDisasmEnd
};

struct ControlLetterResult {
    std::string Text;  // the letter text upper-cased: what txtCtrlWord shows
    ControlEdit Edit = ControlEdit::None;
};

// Applies the letter typed into txtCtrlWord to the address in txtCtrlAdd.
// Letters A B E I S W X in either case; anything else (empty text, two
// characters, another letter) stores nothing. An address that is not 1-4
// hex digits (spaces around allowed), the empty box included, stores nothing.
ControlLetterResult ApplyControlLetter(AnnotationTable& table, std::string_view addressText,
                                       std::string_view letterText);

// Enter in txtLabelName: sets the SymbolName of the address in txtLabelAdd
// to `name` exactly as typed (an empty name removes it). An empty address
// box reads as 0000. Returns false, storing nothing, when the address is not
// hex.
bool SetSymbolName(AnnotationTable& table, std::string_view addressText, std::string_view name);

}  // namespace tolvar
