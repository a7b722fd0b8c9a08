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

    result.ok = true;
    result.memoryChanged = true;
    result.annotationsCleared = true;
    result.bytesStored = static_cast<std::uint32_t>(bytes.size());
    if (!bytes.empty()) {
        const bool wraps = bytes.size() > machine.Mem.size() - kCpmBase;
        result.first = wraps ? 0 : kCpmBase;
        result.last = wraps ? 0xFFFF : static_cast<std::uint16_t>(kCpmBase + bytes.size() - 1);
    }
    result.pc = kCpmBase;
    result.startBoxText = "0100";
    machine.State.PC = kCpmBase;
    return result;
}

ImageResult LoadCpm(const std::filesystem::path& path, Machine& machine, AnnotationTable& annotations) {
    ImageResult result;
    std::string bytes;
    if (!ReadWholeFile(path, bytes, result.error)) return result;
    return LoadCpmBytes(bytes, machine, annotations);
}

std::string CpmFileBytes(const Memory& memory, std::uint16_t end) {
    if (end < kCpmBase) return {};
    return std::string(reinterpret_cast<const char*>(memory.data()) + kCpmBase, std::size_t{end} - kCpmBase + 1);
}

ImageResult SaveCpm(const std::filesystem::path& path, const Memory& memory, std::uint16_t last) {
    return SaveFileBytes(path, CpmFileBytes(memory, last));
}

}  // namespace tolvar
