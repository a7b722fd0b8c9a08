#include "image/save_range.h"

#include "common/file_io.h"

namespace tolvar {

ImageResult SaveFileBytes(const std::filesystem::path& path, std::string_view bytes) {
    ImageResult result;
    result.ok = WriteFileAtomic(path, bytes, result.error);
    return result;
}

}  // namespace tolvar
