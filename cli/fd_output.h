#pragma once
// tolvar-cli's standard output and standard error: a stream buffer over a
// file descriptor whose writes go through WriteAllTo (common/file_io.h). A
// write that takes nothing fails the stream, where the C++ library's own
// file buffer would try it again for ever; after a failed write every
// later one fails too, so the stream reports it.

#include <cstddef>
#include <memory>
#include <streambuf>

namespace tolvar::cli {

class FdOutputBuffer final : public std::streambuf {
public:
    // Keeps up to `size` bytes before it writes them; 0 writes each piece
    // at once.
    explicit FdOutputBuffer(int fd, std::size_t size = 64 * 1024);
    ~FdOutputBuffer() override;  // writes what is kept
    FdOutputBuffer(const FdOutputBuffer&) = delete;
    FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

private:
    // Writes what is kept; false once a write has failed.
    bool Drain();
    bool Put(const char* data, std::size_t size);

    int fd_;
    std::unique_ptr<char[]> buffer_;  // not cleared: only what is put in it is written
    std::size_t size_;
    bool failed_ = false;
};

}  // namespace tolvar::cli
