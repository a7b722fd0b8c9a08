/*
 * Turns the texts of the PC box, the start box and the immediate-assembly address box into new
 * text, an address or a status message, and keeps no state between calls. A step looks up a signed
 * delta for the key and adds it modulo 10000H. StartBoxProblem takes its address from
 * ReadStartBox, so the message names the one the view uses.
 */
#include "workbench/address_boxes.h"

#include <fmt/format.h>

#include "common/hex.h"
#include "common/message_quote.h"
#include "common/text.h"

namespace tolvar {

namespace {

int PcDelta(StepKey key, bool modifier) {
    switch (key) {
    case StepKey::PageUp: return modifier ? 0x100 : 0x10;
    case StepKey::PageDown: return modifier ? -0x100 : -0x10;
    case StepKey::Up: return modifier ? 0 : 1;
    case StepKey::Down: return modifier ? 0 : -1;
    }
    return 0;
}

int StartDelta(StepKey key, bool modifier) {
    switch (key) {
    case StepKey::PageUp: return modifier ? 0x1000 : 0x100;
    case StepKey::PageDown: return modifier ? -0x1000 : -0x100;
    case StepKey::Up: return modifier ? 0 : 0x10;
    case StepKey::Down: return modifier ? 0 : -0x10;
    }
    return 0;
}

// Empty text passes, so callers that need digits test the length too; StartBoxProblem relies on it
// to accept an empty box.
bool AllHex(std::string_view text) {
    for (char c : text)
        if (HexDigitValue(c) < 0) return false;
    return true;
}

// The sum may be negative or past FFFF; the mask wraps it: FFFF plus 1 gives 0000, 0005 minus 10H
// gives FFF5.
std::string Moved(std::uint16_t value, int delta) {
    return Hex4(static_cast<unsigned>(value + delta) & 0xFFFFu);
}

}  // namespace

std::optional<std::string> StepPcBox(std::string_view text, StepKey key, bool modifier) {
    const auto value = ParseHexAddress(text);
    if (!value) return std::nullopt;
    return Moved(*value, PcDelta(key, modifier));
}

std::optional<std::string> StepStartBox(std::string_view text, StepKey key, bool modifier) {
    if (text.size() != 4 || !AllHex(text)) return std::nullopt;
    return Moved(*ParseHexAddress(text), StartDelta(key, modifier));
}

PcBoxChange OnPcBoxChanged(std::string_view text) {
    PcBoxChange change{std::string(text), std::nullopt};
    if (text.size() != 4) return change;
    change.Text = UpperAscii(text);
    if (AllHex(change.Text)) change.Pc = *ParseHexAddress(change.Text);
    return change;
}

std::uint16_t ReadStartBox(std::string_view text) {
    // "12345" reads as 2345. Characters cut off here are not checked: "G1234" reads as 1234, yet
    // StartBoxProblem tests the whole text and still reports it.
    if (text.size() > 4) text = text.substr(text.size() - 4);
    if (text.empty() || !AllHex(text)) return 0;
    return *ParseHexAddress(text);
}

std::optional<std::string> PcBoxProblem(std::string_view shownText, std::uint16_t pc) {
    if (shownText.size() != 4 || AllHex(shownText)) return std::nullopt;
    return fmt::format("PC not changed: \"{}\" is not four hex digits; PC is {}", QuoteForMessage(shownText),
                       Hex4(pc));
}

std::optional<std::string> StartBoxProblem(std::string_view shownText) {
    if (AllHex(shownText)) return std::nullopt;
    return fmt::format("Start Address \"{}\" is not hex digits; the view shows memory from {}",
                       QuoteForMessage(shownText), Hex4(ReadStartBox(shownText)));
}

std::optional<std::string> ImmediateAddressProblem(std::string_view shownText) {
    // Blank text has to be let through by its own test, as it holds no digits to parse.
    if (TrimSpaces(shownText).empty() || ParseHexAddress(shownText)) return std::nullopt;
    return fmt::format("Line not assembled: address \"{}\" is not 1-4 hex digits; nothing stored",
                       QuoteForMessage(shownText));
}

}  // namespace tolvar
