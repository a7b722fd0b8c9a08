#pragma once
// Two-pass assembly of a source file in three steps:
//
//   AssembleSource  source text in, AssembledProgram out: both passes, no
//                   files touched, no memory changed
//   WriteAssembly   the listing file and the object file, each atomically,
//                   streamed from the program's per-line records
//   ApplyProgram    the code bytes into memory, the symbol names into the
//                   annotation table
//
// RunFileAssembly (the window's "Assemble File") reads the source and runs
// all three; `tolvar-cli asm` runs AssembleFile, the first two only. Only
// when both files were written is anything applied, so a failure changes
// nothing but what it reports.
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
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.h"
#include "asm/line_table.h"
#include "asm/source_lines.h"
#include "common/file_io.h"
#include "core/machine.h"
#include "disasm/annotation.h"
#include "image/object_writer.h"

namespace tolvar {

// Location counter at the start of each pass: a CP/M program runs from 0100.
inline std::int32_t OriginFor(ObjectFormat format) { return format == ObjectFormat::Com ? 0x0100 : 0x0000; }

struct FileAssemblyRequest {
    std::filesystem::path SourcePath;
    std::filesystem::path ListingPath;
    std::filesystem::path ObjectPath;
    ObjectFormat Format = ObjectFormat::Hex;
    bool ShowAssembly = false;  // also build the listing window's text
    // The largest source read. The window keeps the cap every input file
    // has; tolvar-cli asm reads larger sources (kMaxCliSourceBytes).
    std::size_t MaxSourceBytes = kMaxInputFileBytes;
};

// The source cap of tolvar-cli asm: a million-line program is about 18 MB,
// and the source is streamed, so only the per-line records (8 bytes a
// line) grow with it.
inline constexpr std::size_t kMaxCliSourceBytes = 64u * 1024u * 1024u;

struct AssemblyMessage {
    std::size_t LineNumber = 0;  // 1-based source line
    std::string Text;            // "### ..." without line end
};

// A "### " message as it is shown outside the listing (standard error, the
// status line): its fixed words as they are, the operand after " - " (or
// "-") quoted as every message quotes input (common/message_quote.h). The
// listing itself keeps the message as the assembler wrote it.
std::string QuoteAssemblyMessage(std::string_view text);

// One second-pass line, in source order; the listing is made from these and
// the source text, line by line. The object part's kind is a LineObject
// (asm/object_text.h).
// Eight bytes, so a million lines keep 8 MB of records.
struct LineRecord {
    std::uint32_t CodeLength = 0;  // Code: the number of bytes; Value, Start: the value
    std::uint16_t Address = 0;     // the location counter of the line
    LineObject Object = LineObject::None;
    std::uint8_t Flags = 0;        // used while the passes run (file_assembly.cpp)
    std::uint16_t Value() const { return static_cast<std::uint16_t>(CodeLength); }
};
static_assert(sizeof(LineRecord) == 8);

struct AssembledProgram {
    std::vector<LineRecord> Lines;    // every line the second pass listed
    std::vector<std::uint8_t> Bytes;  // the code of every Code line, in order
    std::optional<std::uint16_t> StartAddress;  // the address END names
    std::vector<AssemblyMessage> Messages;    // in line order
    std::size_t LineCount = 0;                // lines of the source
    // Set when the code, or the space the first pass counted, passed
    // kMaxProgramBytes; the program is then incomplete and must not be used.
    bool TooLarge = false;
    std::size_t TooLargeLine = 0;
};

// Code bytes one file assembly may produce: 256 times the memory. Only DS
// can amplify a source this much (a 16 MiB source of DS 0FFFFH lines would
// otherwise ask for hundreds of gigabytes of listing). The first pass
// already refuses a source whose lines reserve more than this.
inline constexpr std::size_t kMaxProgramBytes = 16u * 1024u * 1024u;

// Runs both passes over `source`; the symbols stay in `assembler`. A line
// whose first-pass result cannot change (asm/assembler.h, LineCodeResult) is not
// assembled again in the second pass. When `source` fails (a file that
// changed or cannot be read) the program is incomplete: check
// source.Failed().
AssembledProgram AssembleSource(Assembler& assembler, SourceLines& source, std::int32_t origin);
AssembledProgram AssembleSource(Assembler& assembler, std::string_view source, std::int32_t origin);

// The listing file (`pathLine` first) and, when `window` is given, the
// listing window's text, made from the program's records; `source` must be
// the text the program was assembled from. `emit` receives the listing in
// blocks.
void StreamListing(const AssembledProgram& program, const Assembler& assembler, SourceLines& source,
                   std::string_view pathLine, const std::function<void(std::string_view)>& emit,
                   std::string* window);
void StreamListing(const AssembledProgram& program, const Assembler& assembler, std::string_view source,
                   std::string_view pathLine, const std::function<void(std::string_view)>& emit,
                   std::string* window);
std::string ListingText(const AssembledProgram& program, const Assembler& assembler, std::string_view source,
                        std::string_view pathLine, std::string* window = nullptr);

// The object file through `writer` (its format chosen by the caller); `emit`
// receives it in blocks.
void StreamObject(const AssembledProgram& program, ObjectWriter& writer,
                  const std::function<void(std::string_view)>& emit);

// Stores the program's code into memory, from each line's address upward,
// wrapping from FFFF to 0000.
void StoreCode(const AssembledProgram& program, Memory& memory);

// Stores the code and names the symbols' addresses.
void ApplyProgram(const AssembledProgram& program, const Assembler& assembler, Memory& memory,
                  AnnotationTable& annotations);

// The line table of `program`: every Code line with at least one byte, as
// a span of file 0, `file`.
LineTable MakeLineTable(const AssembledProgram& program, std::string file);

struct FileAssemblyResult {
    bool Ok = false;
    std::string Error;  // set when !Ok: the reason the assembly failed
    std::string WindowText;
    std::optional<std::uint16_t> StartAddress;  // the address END names, if it names one
    std::size_t ErrorCount = 0;                 // "### " messages in the listing
    std::vector<AssemblyMessage> Messages;
    bool ListingWritten = false;
    bool ObjectWritten = false;
    LineTable Lines;  // where each line's code went, when Ok
};

// Reads the source, assembles it and writes the listing and object files;
// memory and annotations are left alone. The program is kept in `program`
// when given (for ApplyProgram).
FileAssemblyResult AssembleFile(Assembler& assembler, ObjectWriter& writer, const FileAssemblyRequest& request,
                                AssembledProgram* program = nullptr);

// AssembleFile, then ApplyProgram when it succeeded.
FileAssemblyResult RunFileAssembly(Assembler& assembler, Machine& machine, AnnotationTable& annotations,
                                   ObjectWriter& writer, const FileAssemblyRequest& request);

}  // namespace tolvar
