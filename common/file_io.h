#pragma once
// Whole-file reading and crash-safe writing shared by every loader and saver.
//
// Reads refuse what is not a regular file (folders, devices, pipes) and
// anything over a size cap, so a hostile path can neither hang nor exhaust
// memory. Writes go to a temporary file beside the target and are renamed
// over it only when everything was written, so a failed save leaves an
// existing file exactly as it was. A save killed by SIGINT or SIGTERM
// removes its temporary file before the process ends, and a save onto a
// symbolic link replaces the file the link points to, leaving the link.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tolvar {

inline constexpr std::size_t kMaxInputFileBytes = 16u * 1024u * 1024u;

// Reads the whole file into the result's Text. On failure the Error names
// the file and the reason.
TextResult ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes = kMaxInputFileBytes);

// Writes `data` to `path` through a temporary file in the same folder.
// On failure the Error names the file and the reason, the temporary file is
// removed and any existing file at `path` is left untouched. When `path` is a symbolic link (or a
// chain of them) the file it leads to is written, through a temporary file
// in that file's folder; a dangling link gets its target created.
Result WriteFileAtomic(const std::filesystem::path& path, std::string_view data);

// The same for content made in pieces: `produce` is called once and hands
// the content over, piece by piece, to the writer it is given, so the whole
// of it need never be in memory. A failed write ends the file (later pieces
// are dropped) and fails the call as above.
using PieceWriter = std::function<void(std::string_view)>;
Result WriteFileAtomic(const std::filesystem::path& path, const std::function<void(const PieceWriter&)>& produce);

// Writes all of `data` to the open file `fd`, going on after partial writes
// and interrupted calls. Returns 0, or the errno of the write that failed;
// a write that takes nothing (it would be tried for ever) fails as ENOSPC.
int WriteAllTo(int fd, std::string_view data);

// Fault injection for tests: replaces the write(2) call the savers and
// WriteAllTo make (nullptr restores it) and returns the one it replaced.
using WriteCall = long (*)(int fd, const void* data, std::size_t size);
WriteCall SetWriteCallForTesting(WriteCall call);

// True when both paths name the same existing file (after resolving links).
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tolvar
