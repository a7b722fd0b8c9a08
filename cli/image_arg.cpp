#include "cli/image_arg.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/hex.h"
#include "common/number_grammar.h"
#include "image/images.h"

namespace tolvar::cli {

namespace {

std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

}  // namespace

bool LoadRawImage(const std::string& path, std::uint16_t base, Machine& machine, LoadedImage& loaded,
                  std::string& error) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error)) return false;
    if (bytes.size() > machine.Mem.size()) {
        error = fmt::format("{}: {} bytes of raw image do not fit in 65536 bytes of memory", path, bytes.size());
        return false;
    }
    for (std::size_t k = 0; k < bytes.size(); ++k)
        machine.Mem[static_cast<std::uint16_t>(base + k)] = static_cast<std::uint8_t>(bytes[k]);
    machine.State.PC = base;
    loaded.entry = base;
    loaded.empty = bytes.empty();
    if (bytes.empty()) {
        loaded.first = loaded.last = base;
    } else if (base + bytes.size() - 1 > 0xFFFF) {
        loaded.first = 0x0000;
        loaded.last = 0xFFFF;
    } else {
        loaded.first = base;
        loaded.last = static_cast<std::uint16_t>(base + bytes.size() - 1);
    }
    return true;
}

ImageKind ImageKindOf(const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext == ".bin") return ImageKind::Bin;
    if (ext == ".com") return ImageKind::Cpm;
    if (ext == ".hex") return ImageKind::Hex;
    return ImageKind::Unknown;
}

bool LoadImageArg(const std::string& path, std::optional<std::uint16_t> rawAddress, Machine& machine,
                  AnnotationTable& annotations, LoadedImage& loaded, std::string& error) {
    if (rawAddress) return LoadRawImage(path, *rawAddress, machine, loaded, error);

    ImageResult r;
    switch (ImageKindOf(path)) {
        case ImageKind::Bin: r = LoadBin(path, machine); break;
        case ImageKind::Cpm: {
            // Read first: a CP/M image too large for 0100-FFFF would wrap
            // round and overwrite its own start.
            std::string bytes;
            if (!ReadWholeFile(path, bytes, error)) return false;
            error = CpmImageTooLarge(path, bytes.size());
            if (!error.empty()) return false;
            r = LoadCpmBytes(bytes, machine, annotations);
            break;
        }
        case ImageKind::Hex: r = LoadHex(path, machine); break;
        case ImageKind::Unknown:
            error = fmt::format("{}: unknown image type \"{}\": name it .bin, .com or .hex, or give --raw ADDR to load "
                                "it as raw bytes",
                                path, std::filesystem::path(path).extension().string());
            return false;
    }
    if (!r.Ok) {
        error = r.Error;
        return false;
    }
    loaded.warning = r.Warning;
    loaded.entry = r.PC.value_or(0);
    loaded.empty = r.BytesStored == 0;
    loaded.first = loaded.empty ? loaded.entry : r.First;
    loaded.last = loaded.empty ? loaded.entry : r.Last;
    return true;
}

std::optional<std::uint16_t> ParseAddressArg(std::string_view text) { return ParseAddressText(text); }

bool ReadHexAddressOption(std::string_view text, std::string_view option, std::optional<std::uint16_t>& value,
                          std::string& error) {
    return ReadAddressOption(text, option, value, error);
}

std::string CpmImageTooLarge(const std::string& path, std::size_t bytes) {
    constexpr std::size_t kRoom = 0x10000 - 0x0100;
    if (bytes <= kRoom) return {};
    return fmt::format("{}: {} bytes of CP/M image do not fit in 0100-FFFF ({} bytes at most)", path, bytes, kRoom);
}

}  // namespace tolvar::cli
