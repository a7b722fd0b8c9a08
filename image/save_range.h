#pragma once
// How every save ends: the built file written through WriteFileAtomic, so a
// failed save leaves an existing file as it was.

#include <filesystem>
#include <string_view>

#include "image/images.h"

namespace tolvar {

ImageResult SaveFileBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tolvar
