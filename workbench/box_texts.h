#pragma once
// The texts the window's boxes and labels get from the engine's results.
// The engine reports numbers and addresses; the words and the four-digit
// box texts are made here, so tolvar-cli and the window print the same.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "asm/file_assembly.h"
#include "image/images.h"
#include "debugger/debugger.h"

namespace tolvar {

// Four upper-case hex digits, as every address box shows an address.
std::string AddressBoxText(std::uint16_t address);

// What the hex view's start box gets after a load: the load's ViewStart,
// or an empty box when the load stored nothing that names one.
std::string StartBoxText(const ImageResult& load);

// A BIN load whose header does not fit its file (ImageResult::BinExtraBytes
// not 0): tolvar-cli's warning, which suggests --raw, and the window's
// status line after Load Bin, which suggests its other loads. Both name
// the file and what the header declares.
std::string BinHeaderWarningText(std::string_view name, const ImageResult& load);
std::string BinLoadedStatusText(std::string_view path, const ImageResult& load);

// The assembler panel's status label after "Assemble File", also the
// first word of tolvar-cli asm's report: "Assembly Complete", or
// "Assembly Failed - " and the reason.
std::string AssemblyStatusText(const FileAssemblyResult& result);

// A box's text with its ASCII letters in upper case, as the address boxes
// show their digits.
std::string UpperBoxText(std::string_view text);

// One to four hex digits (spaces around them allowed), or nothing.
std::optional<std::uint16_t> ReadHexBox(std::string_view text);

// The address a pane line starts with ("ADDR " then the line); blank lines
// and lines without one have none.
std::optional<std::uint16_t> PaneLineAddress(std::string_view line);

// The status line after Home in the pane, and after the pane moved away
// from PC (scrolled, or "Go to"): its first address and that address's
// name, if it has one.
std::string PaneAtPcText(std::uint16_t pc);
std::string PaneAwayText(std::uint16_t origin, std::string_view name, std::uint16_t pc);

// The Debug window's texts: a watchpoint in its list ("4000:16:w"), and
// the status label after a breakpoint or watchpoint was set or refused
// (with the parser's reason), a Remove found no row selected, the budget
// changed, or a register box refused its text.
std::string WatchListText(const Watchpoint& w);
std::string BreakpointSetText(std::uint16_t address);
std::string BreakpointRefusedText(std::string_view reason);
std::string NoBreakpointSelectedText();
std::string WatchingText(const Watchpoint& w);
std::string WatchpointRefusedText(std::string_view reason);
std::string NoWatchpointSelectedText();
std::string BudgetText(std::uint64_t instructions);
std::string RegisterRefusedText(std::string_view name, std::string_view text, unsigned max);

// A counter with its digits in groups of three: 1234567 gives "1,234,567".
std::string GroupThousands(std::uint64_t n);
// The Debug window's text for a finished run: Debugger::Describe with the
// counts grouped ("after 1,234,567 instructions"); tolvar-cli keeps them plain.
std::string RunStopText(const RunResult& result, const Machine& machine);

// The address the immediate-assembly box holds: one to four hex digits;
// none (empty or anything else) continues after the previous line.
std::optional<std::uint16_t> ReadImmediateAddressBox(std::string_view text);

}  // namespace tolvar
