/*
 * Splits source text into lines, from memory or from a file read in blocks. The file reader's Open
 * checks the file and sizes the buffer, Next cuts lines out of that buffer, and Fill refills it
 * when no complete line is left. A rewind starts the next pass and compares the file with what
 * Open recorded, while Fill compares the byte count with that of the first full read. The first
 * failure is kept and stops later calls to Next and Rewind.
 */
#include "asm/source_lines.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvar {

namespace {

// Seconds and nanoseconds join in one integer, so Rewind can detect a change with a single
// comparison.
std::int64_t ModificationNs(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

}  // namespace

// For "a\r\nb" the calls give "a" (pos_ becomes 3), "b" (pos_ 4), then false. A terminator at the
// very end adds no empty line after it.
bool TextLines::Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const char* begin = text_.data() + pos_;
    const char* end = text_.data() + text_.size();
    const char* p = begin;
    while (p != end && *p != '\n' && *p != '\r') ++p;
    line = std::string_view(begin, static_cast<std::size_t>(p - begin));
    // The p++ steps over the terminator whichever it is; only after a CR is a following LF taken
    // too, so LF CR counts as two line ends.
    if (p != end && *p++ == '\r' && p != end && *p == '\n') ++p;
    pos_ = static_cast<std::size_t>(p - text_.data());
    return true;
}

FileLines::~FileLines() {
    if (fd_ >= 0) ::close(fd_);
}

// Keeps the first reason, since later errors may only follow from it, and returns false so that
// callers can return the call itself.
bool FileLines::Fail(std::string_view reason) {
    if (error_.empty()) error_ = fmt::format("{}: {}", path_.string(), reason);
    return false;
}

bool FileLines::Open(const std::filesystem::path& path, std::size_t maxBytes) {
    path_ = path;
    maxBytes_ = maxBytes;
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; the
    // fstat below then refuses it anyway.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return Fail(std::strerror(errno));
    // The checks use the open descriptor, not the path, so they describe the very file that will
    // be read even if the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return Fail("is a folder, not a file");
    if (!S_ISREG(st.st_mode)) return Fail("is not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return Fail(fmt::format("file is larger than {} bytes", maxBytes));
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    size_ = st.st_size;
    mtimeNs_ = ModificationNs(st);
    buffer_.resize(kBlockBytes);
    return true;
}

bool FileLines::Rewind() {
    if (Failed() || fd_ < 0) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Fail(std::strerror(errno));
    if (st.st_size != size_ || ModificationNs(st) != mtimeNs_) return Fail("the file changed while it was assembled");
    if (::lseek(fd_, 0, SEEK_SET) != 0) return Fail(std::strerror(errno));
    // fullReadDone_ and firstPassBytes_ are left alone on purpose: they are the measure for the
    // next pass. The buffer also keeps any size it has grown to.
    begin_ = end_ = scanned_ = 0;
    lfKnown_ = crKnown_ = false;
    read_ = 0;
    eof_ = false;
    atStart_ = true;
    return true;
}

// False means either end or failure, so callers ask Failed() to tell them apart. Moving or growing
// the buffer invalidates the views Next handed out earlier.
bool FileLines::Fill() {
    lfKnown_ = crKnown_ = false;  // searched again in the new data
    // Moves the unfinished line to the front to make room behind it. scanned_ counts from begin_,
    // so it stays right after the move.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // A line longer than the buffer: the buffer grows (the size cap bounds it).
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(std::strerror(errno));
        }
        if (n == 0) {
            eof_ = true;
            // Only a pass that reaches the end sets the length to compare with; a pass rewound
            // earlier leaves it unset.
            if (!fullReadDone_) {
                fullReadDone_ = true;
                firstPassBytes_ = read_;
            } else if (read_ != firstPassBytes_) {
                return Fail("the file changed while it was assembled");
            }
            return false;
        }
        end_ += static_cast<std::size_t>(n);
        read_ += static_cast<std::uint64_t>(n);
        if (read_ > maxBytes_) return Fail(fmt::format("file is larger than {} bytes", maxBytes_));
        // A longer file is caught here as soon as it passes the old length; a shorter one shows
        // only at the end of the data.
        if (fullReadDone_ && read_ > firstPassBytes_) return Fail("the file changed while it was assembled");
        return true;
    }
}

bool FileLines::Next(std::string_view& line) {
    if (Failed() || fd_ < 0) return false;
    if (atStart_) {
        atStart_ = false;
        // A read may return fewer bytes than the mark has, so this repeats until there are enough
        // or the file ends.
        while (end_ - begin_ < kUtf8ByteOrderMark.size() && !eof_)
            if (!Fill() && Failed()) return false;
        const std::string_view head(buffer_.data() + begin_, end_ - begin_);
        begin_ += head.size() - SkipByteOrderMark(head).size();
    }
    for (;;) {
        const char* data = buffer_.data();
        // Each of LF and CR is searched again only once a line has passed
        // the last one found: a file of LF lines searches for CR once a
        // block, a file of CR lines for LF.
        const std::size_t from = begin_ + scanned_;
        if (!lfKnown_ || lfAt_ < from) {
            const void* lf = std::memchr(data + from, '\n', end_ - from);
            lfAt_ = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : end_;
            lfKnown_ = true;
        }
        if (!crKnown_ || crAt_ < from) {
            const void* cr = std::memchr(data + from, '\r', end_ - from);
            crAt_ = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - data) : end_;
            crKnown_ = true;
        }
        const std::size_t p = std::min(lfAt_, crAt_);
        // Bytes before p hold no terminator, so after a refill the search resumes there instead of
        // at the start of the line.
        scanned_ = p - begin_;
        // A CR at the end of the block may be the first half of CR LF.
        const bool found = p < end_ && !(data[p] == '\r' && p + 1 == end_ && !eof_);
        if (found) {
            line = std::string_view(data + begin_, p - begin_);
            std::size_t next = p + 1;
            if (data[p] == '\r' && next < end_ && data[next] == '\n') ++next;
            begin_ = next;
            scanned_ = 0;
            return true;
        }
        if (eof_) {
            if (begin_ == end_) return false;
            line = std::string_view(data + begin_, end_ - begin_);
            begin_ = end_;
            scanned_ = 0;
            return true;
        }
        // At the end of the file Fill returns false without a failure; the loop then runs once
        // more with eof_ set and delivers what is left.
        if (!Fill() && Failed()) return false;
    }
}

}  // namespace tolvar
