// BIN image file (multi-byte fields little-endian):
//
//   offset  size             field
//   0       4                start address, 32-bit signed, 0000-FFFF
//   4       4                end address, 32-bit signed, 0000-FFFF, inclusive
//   8       end - start + 1  the bytes from start to end; none when start > end

#include <algorithm>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/hex.h"
#include "image/images.h"
#include "image/save_range.h"

namespace tolvar {

namespace {

constexpr std::size_t kBinHeaderBytes = 8;

// Each byte passes through uint8_t first, because a plain char of 80 or above may sign-extend and
// fill the upper bits. The caller must make sure that four bytes exist at `at`. The bytes 34 12 00
// 00 give 1234, and FF FF FF FF gives -1.
std::int32_t ReadLe32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<std::uint8_t>(bytes[at + i])} << (8 * i);
    return static_cast<std::int32_t>(v);
}

void AppendLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// All checks run before the first write, so a refused file leaves the machine as it was.
ImageResult LoadBinBytes(std::string_view bytes, std::string_view name, Machine& machine) {
    ImageResult result;
    if (bytes.size() < kBinHeaderBytes) {
        result.Error = fmt::format("{}: too short for a BIN image: {} bytes, the header alone takes 8", name,
                                   bytes.size());
        return result;
    }
    const std::int32_t start = ReadLe32(bytes, 0);
    const std::int32_t end = ReadLe32(bytes, 4);
    for (auto [label, value] : {std::pair{"start", start}, std::pair{"end", end}}) {
        // This bound keeps the count below from overflowing and the copy inside the 64K memory.
        if (value < 0 || value > 0xFFFF) {
            result.Error = fmt::format("{}: the {} address in the BIN header, {:08X}, lies outside 0000-FFFF", name,
                                       label, static_cast<std::uint32_t>(value));
            return result;
        }
    }
    // Both ends are inclusive: 0100-01FF gives 256 bytes and 0000-FFFF gives 65536, which would
    // not fit in 16 bits.
    const std::size_t count = start <= end ? static_cast<std::size_t>(end - start + 1) : 0;
    const std::size_t held = bytes.size() - kBinHeaderBytes;
    if (held < count) {
        result.Error = fmt::format("{}: the BIN header declares {} bytes ({}-{}) but the file holds only {}", name,
                                   count, Hex4(static_cast<unsigned>(start)), Hex4(static_cast<unsigned>(end)), held);
        return result;
    }
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()) + kBinHeaderBytes, count,
                machine.Mem.begin() + start);

    // The last argument is the start rounded down to a 256-byte boundary, so 0123 becomes 0100.
    // With start > end the count is 0 and the range is passed on reversed.
    FinishLoad(result, machine, static_cast<std::uint32_t>(count), static_cast<std::uint16_t>(start),
               static_cast<std::uint16_t>(end), static_cast<std::uint16_t>(start),
               static_cast<std::uint16_t>(start & 0xFF00));
    // Bytes beyond the declared range are not loaded, only counted: a 20-byte file declaring 10
    // bytes reports 2.
    result.BinExtraBytes = held - count;
    return result;
}

ImageResult LoadBin(const std::filesystem::path& path, Machine& machine) {
    return LoadFile(path, [&](std::string_view bytes) { return LoadBinBytes(bytes, path.string(), machine); });
}

// A reversed range yields the 8-byte header alone, which LoadBinBytes accepts as an image of zero
// bytes.
std::string BinFileBytes(const Memory& memory, std::uint16_t start, std::uint16_t end) {
    std::string out;
    out.reserve(kBinHeaderBytes + (start <= end ? std::size_t{end} - start + 1 : 0));
    AppendLe32(out, start);
    AppendLe32(out, end);
    if (start <= end) out.append(reinterpret_cast<const char*>(memory.data()) + start, std::size_t{end} - start + 1);
    return out;
}

ImageResult SaveBin(const std::filesystem::path& path, const Memory& memory, std::uint16_t first, std::uint16_t last) {
    return SaveFileBytes(path, BinFileBytes(memory, first, last));
}

}  // namespace tolvar
