#pragma once
// Loading and saving program images: Intel HEX, the BIN image (a start and
// an end address, then the bytes) and CP/M .COM images (always at 0100).
//
// Every load reads and checks the whole file before it touches the machine
// or the annotation table: a load that fails changes nothing. Every save
// builds the whole file in memory and writes it through WriteFileAtomic, so
// a failed save leaves an existing file as it was. Errors name the file (or
// the range box) and the reason.
//
// Saves take the path, memory and the first and last address; reading the
// window's range boxes is the workbench's (workbench/save_boxes.h). The
// loaders set machine.State.PC themselves and report it in `PC`; the
// window calls them from its buttons, then shows PC in the PC box and
// `ViewStart` in the hex view's start box (workbench/box_texts.h), and
// redraws when memory changed.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/machine.h"
#include "disasm/annotation.h"

namespace tolvar {

struct ImageResult {
    bool Ok = false;
    std::string Error;                 // set when !Ok
    std::optional<std::uint16_t> PC;   // new PC after a load
    // Where the hex view starts after a load; none when a HEX file stored
    // nothing (the start box is then left empty).
    std::optional<std::uint16_t> ViewStart;
    bool MemoryChanged = false;        // memory was written (or cleared)
    bool AnnotationsCleared = false;   // the annotation table was emptied
    // Extent of the bytes stored by a load: lowest and highest address
    // written. A load that wraps past FFFF covers 0000-FFFF. Meaningless
    // when BytesStored is 0.
    std::uint16_t First = 0;
    std::uint16_t Last = 0;
    std::uint32_t BytesStored = 0;     // bytes written to memory by a load
    std::string Warning;               // a load that succeeded but found something amiss; else empty
    // A BIN load whose header does not fit its file: this many bytes follow
    // the ones it declares (a raw image read as BIN, most likely; a header
    // that declares none followed by bytes counts too). The load itself is
    // as usual; the caller words the warning (workbench/box_texts.h).
    std::size_t BinExtraBytes = 0;
};

// Intel HEX. Only type-00 records are stored, at their 16-bit addresses,
// wrapping past FFFF; other record types are skipped. A UTF-8 byte-order
// mark before the first record is skipped. A record whose checksum does not
// match still loads, and extended-address records (02, 04) are skipped, but
// either sets `Warning`, naming the first such line. PC and ViewStart become the first data record's address (PC
// 0000 and no ViewStart when there is none). Fields are read
// leniently: a field that is not made of hex digits reads as the value of
// its leading hex digits. Blank lines are skipped; a line that ends before
// its fields or the bytes it declares fails the whole load.
ImageResult LoadHex(const std::filesystem::path& path, Machine& machine);
// Writes start-end inclusive as data records of up to sixteen bytes and the
// plain end record. Start above end writes only the end record.
ImageResult SaveHex(const std::filesystem::path& path, const Memory& memory, std::uint16_t first, std::uint16_t last);

// BIN image. The header's addresses must lie in 0000-FFFF and the file must
// hold every byte they declare (extra bytes after them are ignored, and
// counted in BinExtraBytes). PC becomes the start address, ViewStart its
// 256-byte page.
ImageResult LoadBin(const std::filesystem::path& path, Machine& machine);
ImageResult SaveBin(const std::filesystem::path& path, const Memory& memory, std::uint16_t first, std::uint16_t last);

// CP/M .COM image: clears memory and annotations, then stores the file from
// 0100 upward (a file longer than FF00 bytes continues at 0000); PC and
// ViewStart become 0100.
ImageResult LoadCpm(const std::filesystem::path& path, Machine& machine, AnnotationTable& annotations);
// Writes 0100 to end inclusive; an end below 0100 writes an empty file.
ImageResult SaveCpm(const std::filesystem::path& path, const Memory& memory, std::uint16_t last);

// Every byte of memory to 00 and every annotation to CodeNone with no name.
// Registers and DisasmEnd are not touched; the caller redraws.
void ClearMemory(Machine& machine, AnnotationTable& annotations);

// The pure halves of the loaders and savers, for callers that hold the file
// contents already. `name` is used in error messages only.
// With `written`, LoadHexText also marks every address it stored to.
ImageResult LoadHexText(std::string_view text, std::string_view name, Machine& machine,
                        std::bitset<65536>* written = nullptr);
ImageResult LoadBinBytes(std::string_view bytes, std::string_view name, Machine& machine);
ImageResult LoadCpmBytes(std::string_view bytes, Machine& machine, AnnotationTable& annotations);
std::string HexFileText(const Memory& memory, std::uint16_t start, std::uint16_t end);  // start > end: end record only
std::string HexFileText(const Memory& memory, const std::bitset<65536>& which);  // only the marked addresses
std::string BinFileBytes(const Memory& memory, std::uint16_t start, std::uint16_t end);
std::string CpmFileBytes(const Memory& memory, std::uint16_t end);

}  // namespace tolvar
