#pragma once
// Two-pass assembly of a source file: listing file, object file, code in
// memory and symbol names in the annotation table. The window's "Assemble
// File" button and `tolvar-cli asm` both run RunFileAssembly.
//
// Both passes run into memory buffers first; the listing and the object file
// are then written (each atomically), and only when both were written are the
// code bytes stored into Memory and the symbol names into the annotation
// table. A failure therefore changes nothing but what it reports.
//
// Listing file (CR LF line ends):
//   C:\src\PROG.Z80                      the source path
//   0100 3E05      LOOP: LD A,5          address, object part padded to 8, source line
//   0200 41424344   DB 'ABCDEF'          object parts of more than four bytes
//         4546                           continue in groups of four bytes
//   0300 0000       LD A,FOO
//   ### Undefined Symbol Referenced - FOO
//                                        messages, then an empty line
//   (empty line) "Symbol Table", then one line per symbol
//
// The listing window shows the same lines as
//   address "  " object part padded to 8 " " source line
// with continuation groups padded to 8, messages followed by one CR LF, no
// path line, and its own symbol table heading.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.h"
#include "core/machine.h"
#include "disasm/annotation.h"
#include "image/object_writer.h"

namespace tolvar {

enum class ObjectFormat { Hex, Com, Bin };

// Location counter at the start of each pass: a CP/M program runs from 0100.
inline std::int32_t OriginFor(ObjectFormat format) { return format == ObjectFormat::Com ? 0x0100 : 0x0000; }

struct FileAssemblyRequest {
    std::filesystem::path SourcePath;
    std::filesystem::path ListingPath;
    std::filesystem::path ObjectPath;
    ObjectFormat Format = ObjectFormat::Hex;
    bool ShowAssembly = false;  // also build the listing window's text
};

struct AssemblyMessage {
    std::size_t LineNumber = 0;  // 1-based source line
    std::string Text;            // "### ..." without line end
};

// A code segment of a second-pass line: Length bytes of Bytes from Offset,
// stored from Address upward, wrapping from FFFF to 0000.
struct CodeSegment {
    std::uint16_t Address = 0;
    std::size_t Offset = 0;
    std::size_t Length = 0;
};

// Both passes over a source held in memory; nothing outside the assembler
// and the object writer is touched.
struct AssembledProgram {
    std::string Listing;     // listing file content, symbol report included
    std::string WindowText;  // listing window text (only when asked for)
    std::vector<std::uint8_t> Bytes;
    std::vector<CodeSegment> Code;
    std::optional<std::string> StartAddress;  // four hex digits from END
    std::vector<AssemblyMessage> Messages;
    std::size_t LineCount = 0;
    // Set when the second pass stopped because the code passed
    // kMaxProgramBytes; the program is then incomplete and must not be used.
    bool TooLarge = false;
    std::size_t TooLargeLine = 0;
};

// Code bytes one file assembly may produce: 256 times the memory. Only DS
// can amplify a source this much (a 16 MiB source of DS 0FFFFH lines would
// otherwise ask for hundreds of gigabytes of listing).
inline constexpr std::size_t kMaxProgramBytes = 16u * 1024u * 1024u;

// Runs both passes over `source`. `pathLine` is the listing's first line.
// The object text goes to `writer` (its flags set by the caller, its
// ObjectFile emptied first).
AssembledProgram AssembleSource(Assembler& assembler, std::string_view source, std::string_view pathLine,
                                std::int32_t origin, ObjectWriter& writer, bool showAssembly);

// Stores the program's code into memory.
void StoreCode(const AssembledProgram& program, Memory& memory);

struct FileAssemblyResult {
    bool Ok = false;
    std::string Status;  // "Assembly Complete" or "Assembly Failed - " and the reason
    std::string WindowText;
    std::optional<std::string> StartAddress;  // for the PC box and the start box
    std::size_t ErrorCount = 0;               // "### " messages in the listing
    std::vector<AssemblyMessage> Messages;
    bool ListingWritten = false;
    bool ObjectWritten = false;
};

FileAssemblyResult RunFileAssembly(Assembler& assembler, Machine& machine, AnnotationTable& annotations,
                                   ObjectWriter& writer, const FileAssemblyRequest& request);

}  // namespace tolvar
