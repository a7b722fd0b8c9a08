#pragma once
// How every load and save of an image ends. A save writes the built file
// through WriteFileAtomic, so a failed save leaves an existing file as it
// was; a load reads the whole file before its pure half looks at it.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/file_io.h"
#include "image/images.h"

namespace tolvar {

ImageResult SaveFileBytes(const std::filesystem::path& path, std::string_view bytes);

// The file's bytes handed to `load` (a pure half: ImageResult(std::string_view)),
// or the reason it could not be read.
template <typename Load>
ImageResult LoadFile(const std::filesystem::path& path, Load load) {
    const TextResult read = ReadWholeFile(path);
    if (!read.Ok) {
        ImageResult result;
        result.Error = read.Error;
        return result;
    }
    return load(std::string_view(read.Text));
}

// A load that stored `count` bytes at first..last succeeded: the result's
// fields (the extent only when count > 0) and the machine's PC.
void FinishLoad(ImageResult& result, Machine& machine, std::uint32_t count, std::uint16_t first, std::uint16_t last,
                std::uint16_t pc, std::optional<std::uint16_t> viewStart);

}  // namespace tolvar
