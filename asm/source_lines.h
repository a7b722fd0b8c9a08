#pragma once
// The source text of a file assembly, read line by line: once for each
// pass and once more for the listing, so a source need never be in memory
// as a whole. A line ends at CR LF, LF or CR; a final line without a
// terminator still counts. A UTF-8 byte-order mark at the start of the
// text is no part of the first line.
//
//   TextLines  over text already in memory (tests, callers with a string)
//   FileLines  streamed from a file in 256 KiB blocks; every read after the
//              first must find the same file with the same length, or the
//              reader fails (Error says why) instead of mixing two texts

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace tolvar {

class SourceLines {
public:
    virtual ~SourceLines() = default;
    // Back to the first line; false when the text can no longer be read.
    virtual bool Rewind() = 0;
    // The next line, valid until the next call; false at the end of the
    // text or on a failure.
    virtual bool Next(std::string_view& line) = 0;
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

protected:
    std::string error_;
};

class TextLines final : public SourceLines {
public:
    explicit TextLines(std::string_view text) : text_(SkipByteOrderMark(text)) {}
    bool Rewind() override {
        pos_ = 0;
        return true;
    }
    bool Next(std::string_view& line) override;

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

class FileLines final : public SourceLines {
public:
    FileLines() = default;
    FileLines(const FileLines&) = delete;
    FileLines& operator=(const FileLines&) = delete;
    ~FileLines() override;

    // Opens a regular file of at most `maxBytes`; false (and Error) for a
    // missing file, a folder, a device or pipe, or a larger file.
    bool Open(const std::filesystem::path& path, std::size_t maxBytes);
    bool Rewind() override;
    bool Next(std::string_view& line) override;

    static constexpr std::size_t kBlockBytes = 256 * 1024;
    // Next holds back a CR at the end of the data until the byte after it
    // is read, so a block must hold at least a CR LF pair; a line longer
    // than the buffer doubles it (tests/asm/source_lines_test.cpp covers
    // both).
    static_assert(kBlockBytes >= 2);

private:
    bool Fill();  // reads the next block; false at the end or on a failure
    bool Fail(std::string_view reason);

    std::filesystem::path path_;
    int fd_ = -1;
    std::size_t maxBytes_ = 0;
    std::int64_t size_ = 0;      // length and modification time at the open,
    std::int64_t mtimeNs_ = 0;   // checked again at every rewind
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0, scanned_ = 0;  // unread bytes [begin_, end_)
    // The first LF and CR at or after the last search, end_ for none;
    // searched again once a line passed them or the buffer changed.
    std::size_t lfAt_ = 0, crAt_ = 0;
    bool lfKnown_ = false, crKnown_ = false;
    std::uint64_t read_ = 0;                        // bytes read in this pass
    std::uint64_t firstPassBytes_ = 0;              // bytes of the first full read
    bool eof_ = false;
    bool fullReadDone_ = false;
    bool atStart_ = true;  // the next line is the first: a byte-order mark is skipped
};

}  // namespace tolvar
