/*
 * Puts the bytes of a file into the machine's memory and reports the address range they took and
 * where execution starts. A raw address decides first; without one the extension chooses the
 * loader. Size checks for raw and CP/M files come before the first write to memory, so a refused
 * file leaves the machine as it was. An image without bytes gets the entry address as both ends of
 * its range.
 */
#include "cli/image_arg.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/hex.h"
#include "common/number_grammar.h"
#include "disasm/symbol_file.h"
#include "image/images.h"
#include "workbench/box_texts.h"
#include "workbench/file_dialogs.h"

namespace tolvar::cli {

LoadImageResult LoadRawImage(const std::string& path, std::uint16_t base, Machine& machine) {
    LoadImageResult loaded;
    const TextResult read = ReadWholeFile(path);
    if (!read.Ok) {
        loaded.Error = read.Error;
        return loaded;
    }
    const std::string& bytes = read.Text;
    // Besides refusing the file, this bounds the second copy below: at most `base` bytes are left
    // for it, so it ends before the start of the first.
    if (bytes.size() > machine.Mem.size()) {
        loaded.Error = fmt::format("{}: {} bytes of raw image do not fit in 65536 bytes of memory", path, bytes.size());
        return loaded;
    }
    // Two copies at most: up to FFFF, then what wraps round to 0000.
    const std::size_t toTop = std::min(bytes.size(), machine.Mem.size() - base);
    // For example, 512 bytes at FF00 put 256 at FF00-FFFF and the other 256 at 0000-00FF.
    std::memcpy(machine.Mem.data() + base, bytes.data(), toTop);
    std::memcpy(machine.Mem.data(), bytes.data() + toTop, bytes.size() - toTop);
    machine.State.PC = base;
    loaded.Ok = true;
    loaded.Entry = base;
    loaded.Empty = bytes.empty();
    if (bytes.empty()) {
        // Handled apart because the sum below takes 1 off the size: with base 0000 and no bytes it
        // would go below zero and look like a wrapped load.
        loaded.First = loaded.Last = base;
    } else if (base + bytes.size() - 1 > 0xFFFF) {
        // One First-Last pair cannot describe two separate pieces, so a wrapped load reports all
        // of memory.
        loaded.First = 0x0000;
        loaded.Last = 0xFFFF;
    } else {
        loaded.First = base;
        loaded.Last = static_cast<std::uint16_t>(base + bytes.size() - 1);
    }
    return loaded;
}

ImageKind ImageKindOf(const std::string& path) {
    const std::optional<ImageFileFormat> format = ImageFileFormatOf(path);
    if (!format) return ImageKind::Unknown;
    switch (*format) {
        case ImageFileFormat::Bin: return ImageKind::Bin;
        case ImageFileFormat::Cpm: return ImageKind::Cpm;
        case ImageFileFormat::Hex: return ImageKind::Hex;
    }
    return ImageKind::Unknown;
}

// Nothing is rolled back: when a later file fails, the earlier ones have already been loaded into
// `table`.
Result LoadSymbolFiles(const std::vector<std::string>& files, AnnotationTable& table, std::ostream& warnings,
                       std::string_view prefix) {
    for (const std::string& file : files) {
        SymbolLoadResult symbols = LoadSymbolFile(file, table);
        if (!symbols.Ok) return {false, std::move(symbols.Error)};
        if (!symbols.Warning.empty()) warnings << prefix << "warning: " << symbols.Warning << '\n';
    }
    return {true, {}};
}

LoadImageResult LoadImageArg(const std::string& path, std::optional<std::uint16_t> rawAddress, Machine& machine,
                             AnnotationTable& annotations) {
    if (rawAddress) return LoadRawImage(path, *rawAddress, machine);

    LoadImageResult loaded;
    ImageResult r;
    switch (ImageKindOf(path)) {
        case ImageKind::Bin: r = LoadBin(path, machine); break;
        case ImageKind::Cpm: {
            // Read first: a CP/M image too large for 0100-FFFF would wrap
            // round and overwrite its own start.
            const TextResult read = ReadWholeFile(path);
            // Error serves both refusals, a failed read and a file too large, and either one
            // returns before the loader gets the machine.
            loaded.Error = read.Ok ? CpmImageTooLarge(path, read.Text.size()) : read.Error;
            if (!loaded.Error.empty()) return loaded;
            r = LoadCpmBytes(read.Text, machine, annotations);
            break;
        }
        case ImageKind::Hex: r = LoadHex(path, machine); break;
        case ImageKind::Unknown:
            loaded.Error = fmt::format("{}: unknown image type \"{}\": name it .bin, .com or .hex, or give --raw ADDR "
                                       "to load it as raw bytes",
                                       path, std::filesystem::path(path).extension().string());
            return loaded;
    }
    if (!r.Ok) {
        loaded.Error = r.Error;
        return loaded;
    }
    loaded.Ok = true;
    loaded.Warning = r.BinExtraBytes != 0 ? BinHeaderWarningText(path, r) : r.Warning;
    // An image that names no start address enters at 0000, not at the struct's default of 0100.
    loaded.Entry = r.PC.value_or(0);
    loaded.Empty = r.BytesStored == 0;
    loaded.First = loaded.Empty ? loaded.Entry : r.First;
    loaded.Last = loaded.Empty ? loaded.Entry : r.Last;
    return loaded;
}

std::optional<std::uint16_t> ParseAddressArg(std::string_view text) { return ParseAddressText(text); }

// The room is 65536 - 256 = 65280 bytes: a file of exactly that size ends at FFFF and fits, one
// byte more is refused.
std::string CpmImageTooLarge(const std::string& path, std::size_t bytes) {
    constexpr std::size_t kRoom = 0x10000 - 0x0100;
    if (bytes <= kRoom) return {};
    return fmt::format("{}: {} bytes of CP/M image do not fit in 0100-FFFF ({} bytes at most)", path, bytes, kRoom);
}

}  // namespace tolvar::cli
