#pragma once
// The number forms tolvar-cli reads in its options, one reader each, so that
// every subcommand (and every later option) takes the same spellings.
// docs/formats.md lists them beside the assembler's and the files' forms.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tolvar {

// An address: one to four hex digits in either case, written plain (1234),
// with a C prefix (0x1234, 0X1234), an assembler-style dollar ($1234) or an
// Intel suffix (1234h, 1234H). Spaces and tabs around it are ignored.
// Returns nothing for anything else (empty, five digits, a sign, "0x" alone).
std::optional<std::uint16_t> ParseAddressText(std::string_view text);

// A count: one or more decimal digits after an optional '+', spaces and tabs
// around them ignored. A value beyond 64 bits gives nothing on the command
// line; the window's step-count box saturates it to the largest count.
enum class CountOverflow { Refuse, Saturate };
std::optional<std::uint64_t> ParseCountText(std::string_view text, CountOverflow overflow = CountOverflow::Refuse);

// Reads an address option, as above; empty text means the option was not
// given and reads as nothing. Text that is not an address gives the Error
// `<option> "<text>" is not an address (...)`.
ValueResult<std::optional<std::uint16_t>> ReadAddressOption(std::string_view text, std::string_view option);

}  // namespace tolvar
