#pragma once
// The files a subcommand reads and writes, checked and reported alike by
// every subcommand:
//
// - before anything is written, an output that is the same file as an input
//   or as another output of the command is refused (a save would destroy
//   the input, or one output replace the other);
// - when an output fails after others were written, the message says which
//   files were written and which were not.

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace tolvar::cli {

// A file named on the command line, or a default name the command derived.
struct CommandFile {
    std::string option;  // how the user named it: "-o", "--save-annotations", "IMAGE", "-l (default)"
    std::string noun;    // what it holds: "image", "listing", "annotation file", ...
    std::filesystem::path path;
    bool output = false;
};

// Refuses an output that is the same file as an input or as an earlier
// output (outputs are listed in the order they are written). Files that
// exist are compared by device and inode, through symbolic and hard links;
// an output that does not exist yet by its resolved path (links followed as
// a save follows them). An input that does not exist is left to its load.
// The error names both options and files:
//   "--save-annotations p.com and IMAGE p.com are the same file: the
//    annotation file would overwrite the image"
Result CheckOutputsApart(const std::vector<CommandFile>& files);

// The message of a write that failed after the command wrote other files:
// `error`, then which files were written and which were not:
//   "p.sym: No space left on device; the listing p.LST and the object file
//    p.HEX were written, the symbol file p.sym was not"
// With both lists empty, `error` alone.
std::string WithFilesWritten(const std::string& error, const std::vector<const CommandFile*>& written,
                             const std::vector<const CommandFile*>& notWritten);

}  // namespace tolvar::cli
