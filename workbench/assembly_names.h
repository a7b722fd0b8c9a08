#pragma once
// The listing and object names derived from a source file's name, for the
// window's "Source File" button and for `tolvar-cli asm` alike.
//
//   source name (after the last '/')   derived listing
//   TEST.asm, prog.z80, x.äbc          TEST.LST, prog.LST, x.LST
//   abc, a.z, notes.text, .asm         abc.LST, a.z.LST, notes.text.LST, .asm.LST
//
// A name that ends in '.' and three characters, with something before the
// dot, loses those four characters; any other name keeps all of it and gets
// the new extension appended, so a derived file always stays beside its
// source in the same folder and is never a hidden file.

#include <optional>
#include <string>
#include <string_view>

#include "asm/file_assembly.h"

namespace tolvar {

// The source path with its extension replaced by (or, by the rule above,
// extended with) `extension`, given with its dot (".LST").
std::string DerivedFileName(std::string_view sourcePath, std::string_view extension);

// ".LST" for the listing; ".HEX" or ".com" for the object, and for BIN no
// object name (the object box keeps its text).
struct DerivedFileNames {
    std::string ListingPath;
    std::optional<std::string> ObjectPath;
};
DerivedFileNames DeriveAssemblyFileNames(std::string_view sourcePath, ObjectFormat format);

}  // namespace tolvar
