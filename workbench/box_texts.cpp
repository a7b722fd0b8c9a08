/*
 * Formats engine results as the short texts of boxes, labels and status lines, and reads typed
 * addresses back through ParseHexAddress. The functions keep no state, so they can be called in
 * any order. Both BIN warnings wrap one shared description of the mismatch, and the run text
 * rewrites the debugger's own sentence with grouped digits.
 */
#include "workbench/box_texts.h"

#include <fmt/format.h>

#include "common/hex.h"
#include "common/message_quote.h"
#include "common/text.h"

namespace tolvar {

std::string AddressBoxText(std::uint16_t address) { return Hex4(address); }

// The test is for presence, not value, so a ViewStart of 0 still shows 0000.
std::string StartBoxText(const ImageResult& load) {
    return load.ViewStart ? AddressBoxText(*load.ViewStart) : std::string();
}

namespace {

// "the BIN header declares 3 bytes (0100-0102) but 37 more follow them"
std::string BinHeaderMismatch(const ImageResult& load) {
    // Callers must check BinExtraBytes first: a count of 0 would still be worded as a mismatch.
    const std::size_t extra = load.BinExtraBytes;
    // With nothing stored there is no First to Last range to print.
    if (load.BytesStored == 0)
        return fmt::format("the BIN header declares no bytes but {} follow it", extra);
    return fmt::format("the BIN header declares {} byte{} ({}-{}) but {} more follow {}", load.BytesStored,
                       load.BytesStored == 1 ? "" : "s", Hex4(load.First), Hex4(load.Last), extra,
                       load.BytesStored == 1 ? "it" : "them");
}

}  // namespace

std::string BinHeaderWarningText(std::string_view name, const ImageResult& load) {
    return fmt::format("{}: {}; if the file is raw bytes (as asm --format bin writes), load it with --raw ADDR", name,
                       BinHeaderMismatch(load));
}

std::string BinLoadedStatusText(std::string_view path, const ImageResult& load) {
    return fmt::format("Loaded {}; warning: {}: if the file is raw bytes, load it with Load CPM (at 0100) or as Intel HEX "
                       "with Load Hex",
                       path, BinHeaderMismatch(load));
}

std::string AssemblyStatusText(const FileAssemblyResult& result) {
    return result.Ok ? std::string("Assembly Complete") : "Assembly Failed - " + result.Error;
}

std::string UpperBoxText(std::string_view text) { return UpperAscii(text); }

std::optional<std::uint16_t> ReadHexBox(std::string_view text) { return ParseHexAddress(text); }

std::optional<std::uint16_t> PaneLineAddress(std::string_view line) {
    // Pane lines start "ADDR " (disasm/disasm_pane.h).
    if (line.size() < 5 || line[4] != ' ') return std::nullopt;
    // A line of blanks passes the length and space test, so it is this parse that turns it away.
    return ParseHexAddress(line.substr(0, 4));
}

std::string PaneAtPcText(std::uint16_t pc) { return fmt::format("Pane at PC {}", Hex4(pc)); }

std::string PaneAwayText(std::uint16_t origin, std::string_view name, std::uint16_t pc) {
    return fmt::format("Pane from {}{}{}; PC stays {}: Home, a step or PC typed in lists from PC again", Hex4(origin),
                       name.empty() ? "" : " ", name, Hex4(pc));
}

std::string WatchListText(const Watchpoint& w) {
    // Only an exact read or exact write value gets a single letter; any other value prints as rw.
    // The length is decimal while the address is hex.
    const char* access = w.access == kWatchRead ? "r" : w.access == kWatchWrite ? "w" : "rw";
    return fmt::format("{:04X}:{}:{}", w.address, w.length, access);
}

std::string BreakpointSetText(std::uint16_t address) { return fmt::format("Breakpoint at {:04X}", address); }

std::string BreakpointRefusedText(std::string_view reason) { return fmt::format("Breakpoint not set: {}", reason); }

std::string NoBreakpointSelectedText() { return "No breakpoint selected"; }

std::string WatchingText(const Watchpoint& w) {
    return fmt::format("Watching {:04X}, {} byte{}", w.address, w.length, w.length == 1 ? "" : "s");
}

std::string WatchpointRefusedText(std::string_view reason) { return fmt::format("Watchpoint not set: {}", reason); }

std::string NoWatchpointSelectedText() { return "No watchpoint selected"; }

std::string BudgetText(std::uint64_t instructions) { return fmt::format("Budget: {} instructions", instructions); }

// The limit prints in hex to match what the box accepts: a max of 255 reads "0 to FF".
std::string RegisterRefusedText(std::string_view name, std::string_view text, unsigned max) {
    return fmt::format("{} not changed: \"{}\" is not hex from 0 to {:X}", name, QuoteForMessage(text), max);
}

std::optional<std::uint16_t> ReadImmediateAddressBox(std::string_view text) { return ParseHexAddress(text); }

std::string GroupThousands(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in when the digits still to come, this one included, are a multiple of
        // three. For 1234567 that is at i = 1 (six left) and i = 4 (three left); i > 0 keeps
        // 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string RunStopText(const RunResult& result, const Machine& machine) {
    // Describe's counts close its text ("... after N instructions, N T-states").
    std::string text = Debugger::Describe(result, machine);
    // Builds the same closing words with either number formatter, so the plain and grouped forms
    // differ in their digits alone. The singular is chosen from the count itself, not from its
    // text.
    const auto counts = [&result](auto number) {
        return fmt::format("{} instruction{}, {} T-states", number(result.Executed), result.Executed == 1 ? "" : "s",
                           number(result.TStates));
    };
    const std::string plain = counts([](std::uint64_t n) { return std::to_string(n); });
    // Only the tail is replaced, so numbers earlier in the sentence, such as addresses, stay as
    // they are: "1500 instructions, 6000 T-states" becomes "1,500 instructions, 6,000 T-states".
    // The wording above must match Describe's exactly; if it does not, the text is returned
    // ungrouped.
    if (text.ends_with(plain)) text.replace(text.size() - plain.size(), plain.size(), counts(GroupThousands));
    return text;
}

}  // namespace tolvar
