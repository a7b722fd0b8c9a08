#include "cli/image_arg.h"

#include <algorithm>

#include "common/file_io.h"

namespace tolvar::cli {

// For now every image is raw bytes, at 0100 unless an address is given.
bool LoadImageArg(const std::string& path, std::optional<std::uint16_t> rawAddress, Machine& machine,
                  AnnotationTable& /*annotations*/, LoadedImage& loaded, std::string& error) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error)) return false;
    const std::uint16_t base = rawAddress.value_or(0x0100);
    for (std::size_t k = 0; k < bytes.size(); ++k)
        machine.Mem[static_cast<std::uint16_t>(base + k)] = static_cast<std::uint8_t>(bytes[k]);
    loaded.first = base;
    loaded.entry = base;
    loaded.empty = bytes.empty();
    loaded.last = static_cast<std::uint16_t>(base + (bytes.empty() ? 0 : std::min<std::size_t>(bytes.size(), 65536) - 1));
    return true;
}

}  // namespace tolvar::cli
