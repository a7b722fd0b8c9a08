/*
 * Gathers a stream's bytes and hands them to the descriptor in large pieces. They wait between
 * pbase and pptr until a full buffer, a flush or the destructor calls Drain, which passes them to
 * Put. Put sets failed_ on the first failed write, and nothing here clears it.
 */
#include "cli/fd_output.h"

#include <cstring>
#include <string_view>

#include "common/file_io.h"

namespace tolvar::cli {

FdOutputBuffer::FdOutputBuffer(int fd, std::size_t size)
    : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(size)), size_(size) {
    setp(buffer_.get(), buffer_.get() + size_);
}

FdOutputBuffer::~FdOutputBuffer() { Drain(); }

bool FdOutputBuffer::Put(const char* data, std::size_t size) {
    if (!failed_ && size > 0) failed_ = WriteAllTo(fd_, std::string_view(data, size)) != 0;
    return !failed_;
}

bool FdOutputBuffer::Drain() {
    const bool ok = Put(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    // Emptied after a failed write too: those bytes are dropped, not tried again.
    setp(buffer_.get(), buffer_.get() + size_);
    return ok;
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type c) {
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    // Without a buffer pptr has no room, so the byte is written directly.
    if (size_ == 0) return Put(&byte, 1) ? c : traits_type::eof();
    *pptr() = byte;
    pbump(1);
    return c;
}

std::streamsize FdOutputBuffer::xsputn(const char* data, std::streamsize size) {
    if (failed_ || size <= 0) return 0;
    const auto n = static_cast<std::size_t>(size);
    if (n > static_cast<std::size_t>(epptr() - pptr())) {
        // What is kept goes out first, so that the bytes stay in order.
        if (!Drain()) return 0;
        // Too large to keep: written as it is.
        if (n >= size_) return Put(data, n) ? size : 0;
    }
    std::memcpy(pptr(), data, n);
    pbump(static_cast<int>(n));
    return size;
}

int FdOutputBuffer::sync() { return Drain() ? 0 : -1; }

}  // namespace tolvar::cli
