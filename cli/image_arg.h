#pragma once
// Loading the image named on the command line into a machine, shared by the
// subcommands that take one (run, disasm, convert).
//
// The format follows the extension, in either case: .bin (BIN image with its
// address header), .com (CP/M image at 0100; clears memory and annotations
// first), .hex or .ihx (Intel HEX): workbench/file_dialogs.h. With a raw address the file is taken as plain
// bytes at that address, whatever its name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/number_grammar.h"
#include "common/result.h"
#include "core/machine.h"
#include "disasm/annotation.h"

namespace tolvar::cli {

struct LoadImageResult {
    bool Ok = false;
    std::string Error;             // set when !Ok: names the file and the reason
    std::uint16_t First = 0x0100;  // lowest address loaded
    std::uint16_t Last = 0x0100;   // highest address loaded (inclusive); 0000-FFFF when the load wrapped
    std::uint16_t Entry = 0x0100;  // where PC goes
    bool Empty = true;             // the image held no bytes
    std::string Warning;           // loaded, but something was amiss (an Intel HEX checksum); else empty
};

enum class ImageKind { Bin, Cpm, Hex, Unknown };

// The image kind named by a path's extension, case-insensitive.
ImageKind ImageKindOf(const std::string& path);

// Loads each symbol file of a --symbols option into `table`, in order. A
// file's warning goes to `warnings` after `prefix` ("tolvar-cli run: ");
// the first file that cannot be read ends it with its error.
Result LoadSymbolFiles(const std::vector<std::string>& files, AnnotationTable& table, std::ostream& warnings,
                       std::string_view prefix);

// Loads `path` into `machine`. With `rawAddress` the file is taken as raw
// bytes at that address; otherwise the format follows the extension. On
// failure the result's Error names the file and the reason, and machine and
// annotations are unchanged. On success PC is `Entry`.
LoadImageResult LoadImageArg(const std::string& path, std::optional<std::uint16_t> rawAddress, Machine& machine,
                             AnnotationTable& annotations);

// Loads `path` as raw bytes at `address` (wrapping past FFFF); a file of
// more than 65536 bytes is refused. Needs no annotation table.
LoadImageResult LoadRawImage(const std::string& path, std::uint16_t address, Machine& machine);

// Reads an address argument in any of the forms of ParseAddressText
// (common/number_grammar.h): 1234, 0x1234, $1234 or 1234h.
std::optional<std::uint16_t> ParseAddressArg(std::string_view text);

// Reads the address options of a subcommand (common/number_grammar.h),
// each {text, option name}, in the order given: an empty text reads as
// nothing, and the first text that is not an address gives the Error,
// naming its option.
//
//   const auto read = ReadAddressOptions({{opt.from, "--from"}, {opt.raw, "--raw"}});
//   if (!read.Ok) ...;
//   const auto [from, raw] = read.Value;
template <std::size_t N>
ValueResult<std::array<std::optional<std::uint16_t>, N>> ReadAddressOptions(
    const std::pair<std::string_view, std::string_view> (&options)[N]) {
    ValueResult<std::array<std::optional<std::uint16_t>, N>> read;
    for (std::size_t i = 0; i < N; ++i) {
        ValueResult<std::optional<std::uint16_t>> one = ReadAddressOption(options[i].first, options[i].second);
        if (!one.Ok) return {.Error = std::move(one.Error)};
        read.Value[i] = one.Value;
    }
    read.Ok = true;
    return read;
}

// The message that refuses a CP/M image too large for 0100-FFFF, shared by
// every subcommand so that they refuse it alike; empty when it fits.
std::string CpmImageTooLarge(const std::string& path, std::size_t bytes);

}  // namespace tolvar::cli
