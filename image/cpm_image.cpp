// CP/M .COM image: the bytes from 0100 upward, nothing else; the file's
// length gives the number of bytes.

#include <algorithm>

#include <fmt/format.h>

#include "common/file_io.h"
#include "image/images.h"
#include "image/save_range.h"

namespace tolvar {

namespace {
constexpr std::uint16_t kCpmBase = 0x0100;
}

void ClearMemory(Machine& machine, AnnotationTable& annotations) {
    machine.Mem.fill(0);
    annotations.Clear();
}

ImageResult LoadCpmBytes(std::string_view bytes, Machine& machine, AnnotationTable& annotations) {
    ImageResult result;
    ClearMemory(machine, annotations);
    const auto* src = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The k-th byte (from 0) goes to (0100 + k) mod 10000; past FFFF it wraps
    // to 0000 and later bytes overwrite earlier ones.
    std::size_t k = 0;
    std::size_t address = kCpmBase;
    while (k < bytes.size()) {
        const std::size_t run = std::min(bytes.size() - k, machine.Mem.size() - address);
        std::copy_n(src + k, run, machine.Mem.begin() + static_cast<std::ptrdiff_t>(address));
        k += run;
        address = 0;
    }

    const bool wraps = bytes.size() > machine.Mem.size() - kCpmBase;
    const auto first = wraps ? std::uint16_t{0} : kCpmBase;
    const auto last = static_cast<std::uint16_t>(wraps ? 0xFFFF : kCpmBase + bytes.size() - 1);
    FinishLoad(result, machine, static_cast<std::uint32_t>(bytes.size()), first, last, kCpmBase, kCpmBase);
    result.MemoryChanged = true;  // cleared, even by an empty file
    result.AnnotationsCleared = true;
    return result;
}

ImageResult LoadCpm(const std::filesystem::path& path, Machine& machine, AnnotationTable& annotations) {
    return LoadFile(path, [&](std::string_view bytes) { return LoadCpmBytes(bytes, machine, annotations); });
}

std::string CpmFileBytes(const Memory& memory, std::uint16_t end) {
    if (end < kCpmBase) return {};
    return std::string(reinterpret_cast<const char*>(memory.data()) + kCpmBase, std::size_t{end} - kCpmBase + 1);
}

ImageResult SaveCpm(const std::filesystem::path& path, const Memory& memory, std::uint16_t last) {
    return SaveFileBytes(path, CpmFileBytes(memory, last));
}

}  // namespace tolvar
