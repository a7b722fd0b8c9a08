#include "common/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace tolvar {
namespace fs = std::filesystem;

namespace {

std::string Describe(const fs::path& path, std::string_view reason) {
    return fmt::format("{}: {}", path.string(), reason);
}

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace

bool ReadWholeFile(const fs::path& path, std::string& out, std::string& error, std::size_t maxBytes) {
    out.clear();
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; the
    // fstat below then refuses it anyway.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = Describe(path, ErrnoText(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = Describe(path, ErrnoText(errno));
        ::close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = Describe(path, "is a folder, not a file");
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = Describe(path, "is not a regular file");
        ::close(fd);
        return false;
    }
    if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        error = Describe(path, fmt::format("file is larger than {} bytes", maxBytes));
        ::close(fd);
        return false;
    }
    // Back to blocking reads for the regular file.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    // One byte more than the file holds, so that the read which finds the
    // end has room and the buffer is not grown (and copied) just for it.
    out.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            // The file may have grown since fstat: read on, up to the cap.
            if (out.size() >= maxBytes + 1) break;
            out.resize(std::min(maxBytes + 1, out.size() + 65536));
        }
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = Describe(path, ErrnoText(errno));
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > maxBytes) {
        error = Describe(path, fmt::format("file is larger than {} bytes", maxBytes));
        out.clear();
        return false;
    }
    out.resize(got);
    return true;
}

bool WriteFileAtomic(const fs::path& path, std::string_view data, std::string& error) {
    return WriteFileAtomic(path, [data](const PieceWriter& write) { write(data); }, error);
}

bool WriteFileAtomic(const fs::path& path, const std::function<void(const PieceWriter&)>& produce,
                     std::string& error) {
    if (path.empty()) {
        error = "no file name given";
        return false;
    }
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        error = Describe(path, "is a folder, not a file");
        return false;
    }
    // Only a regular file may be replaced: renaming over a FIFO or a device
    // would swap the node itself for a plain file.
    if (fs::exists(path, ec) && !fs::is_regular_file(path, ec)) {
        error = Describe(path, "is not a regular file");
        return false;
    }
    fs::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    if (!fs::is_directory(dir, ec)) {
        error = Describe(path, "the folder does not exist");
        return false;
    }

    std::random_device rd;
    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = dir / fmt::format(".{}.{:08x}.tmp", path.filename().string(), rd());
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = Describe(path, ErrnoText(errno));
        return false;
    }
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        error = Describe(path, ErrnoText(err));
        return false;
    };
    int writeError = 0;
    const PieceWriter write = [&](std::string_view data) {
        std::size_t done = 0;
        while (writeError == 0 && done < data.size()) {
            ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n < 0) {
                if (errno != EINTR) writeError = errno;
                continue;
            }
            done += static_cast<std::size_t>(n);
        }
    };
    try {
        produce(write);
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    if (writeError != 0) return fail(writeError);
    // Keep the permissions of the file we replace.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        error = Describe(path, ErrnoText(err));
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        error = Describe(path, ErrnoText(err));
        return false;
    }
    return true;
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace tolvar
