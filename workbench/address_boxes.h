#pragma once
// The rules of the boxes that hold an address: the PC box of the register
// panel and the start box of the hex view. Both take Page Up/Down and the
// Up/Down arrows; what the keys add differs.
//
//   key          PC box      PC box +mod   start box   start box +mod
//   Page Up      +10H        +100H         +100H       +1000H
//   Page Down    -10H        -100H         -100H       -1000H
//   Up           +1          0             +10H        0
//   Down         -1          0             -10H        0
//
// "+mod" is Shift, Ctrl or Alt held. A result of 0 still rewrites the box
// (as four digits), which the PC box's change rule then applies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvar {

enum class StepKey { PageUp, PageDown, Up, Down };

// New text for the PC box, or nothing when the box is left alone: empty, or
// not 1-4 hex digits.
std::optional<std::string> StepPcBox(std::string_view text, StepKey key, bool modifier);

// New text for the start box; only a box of four hex digits moves.
std::optional<std::string> StepStartBox(std::string_view text, StepKey key, bool modifier);

// The PC box's change rule. At four characters the box is upper-cased in
// place; when they are all hex digits PC takes their value.
struct PcBoxChange {
    std::string Text;                  // what the box shows afterwards
    std::optional<std::uint16_t> Pc;   // new PC, if any
};
PcBoxChange OnPcBoxChanged(std::string_view text);

// Addresses read by the hex view from its start box: the last four
// characters, padded on the left with zeros. Empty or non-hex text reads
// as 0000.
std::uint16_t ReadStartBox(std::string_view text);

// Status-line texts for boxes that hold something they cannot use, or
// nothing when the text is fine. Each quotes the box as it shows it.
//
// PC box at four characters that are not all hex digits: PC stays as it is
// and the message gives its value.
std::optional<std::string> PcBoxProblem(std::string_view shownText, std::uint16_t pc);
// Start box with a character that is not a hex digit: the view shows from
// the address ReadStartBox gives.
std::optional<std::string> StartBoxProblem(std::string_view shownText);
// Immediate-assembly address box: empty continues after the previous line,
// one to four hex digits set the address; anything else refuses the line.
std::optional<std::string> ImmediateAddressProblem(std::string_view shownText);

}  // namespace tolvar
