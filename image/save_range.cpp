/*
 * Closes image saves and loads: the outcome of the atomic write becomes an ImageResult, and a
 * successful load fills in its totals and sets the machine's PC.
 */
#include "image/save_range.h"

#include "common/file_io.h"

namespace tolvar {

ImageResult SaveFileBytes(const std::filesystem::path& path, std::string_view bytes) {
    const Result written = WriteFileAtomic(path, bytes);
    ImageResult result;
    result.Ok = written.Ok;
    result.Error = written.Error;
    return result;
}

void FinishLoad(ImageResult& result, Machine& machine, std::uint32_t count, std::uint16_t first, std::uint16_t last,
                std::uint16_t pc, std::optional<std::uint16_t> viewStart) {
    result.Ok = true;
    result.BytesStored = count;
    result.MemoryChanged = count > 0;
    if (count > 0) {
        result.First = first;
        result.Last = last;
    }
    // Set even when no byte was stored, so result and machine agree.
    result.PC = pc;
    result.ViewStart = viewStart;
    machine.State.PC = pc;
}

}  // namespace tolvar
