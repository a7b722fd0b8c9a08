#pragma once
// Loading the image named on the command line into a machine, shared by the
// subcommands that take one (run, disasm, convert).

#include <cstdint>
#include <optional>
#include <string>

#include "core/machine.h"
#include "disasm/annotation.h"

namespace tolvar::cli {

struct LoadedImage {
    std::uint16_t first = 0x0100;  // lowest address loaded
    std::uint16_t last = 0x0100;   // highest address loaded (inclusive)
    std::uint16_t entry = 0x0100;  // where PC goes
    bool empty = true;             // the image held no bytes
};

// Loads `path` into `machine`. With `rawAddress` the file is taken as raw
// bytes at that address; otherwise the format follows the extension. On
// failure returns false with a message naming the file and the reason.
bool LoadImageArg(const std::string& path, std::optional<std::uint16_t> rawAddress, Machine& machine,
                  AnnotationTable& annotations, LoadedImage& loaded, std::string& error);

}  // namespace tolvar::cli
