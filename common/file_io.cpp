#include "common/file_io.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <random>
#include <utility>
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

long SystemWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
std::atomic<WriteCall> gWriteCall{&SystemWrite};

// Temporary files being written, so that SIGINT and SIGTERM can remove
// them. A slot is claimed (state 1), filled, then published (state 2); the
// handler touches published slots only and calls nothing but unlink.
struct TempSlot {
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
constexpr int kTempSlots = 8;
TempSlot gTempSlots[kTempSlots];
struct sigaction gPreviousInt, gPreviousTerm;

void RemoveTempFilesOnSignal(int sig, siginfo_t* info, void* context) {
    const int saved = errno;
    for (TempSlot& slot : gTempSlots)
        if (slot.state.load(std::memory_order_acquire) == 2) ::unlink(slot.path);
    errno = saved;
    // Then what would have happened without us.
    const struct sigaction& previous = sig == SIGINT ? gPreviousInt : gPreviousTerm;
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler == SIG_DFL) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    } else if (previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
    }
}

// Installs the handler once, for each signal the process does not ignore.
void InstallTempFileCleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction ours {};
        ours.sa_sigaction = &RemoveTempFilesOnSignal;
        ours.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&ours.sa_mask);
        for (auto [sig, previous] : {std::pair{SIGINT, &gPreviousInt}, std::pair{SIGTERM, &gPreviousTerm}}) {
            if (::sigaction(sig, nullptr, previous) != 0) continue;
            if (!(previous->sa_flags & SA_SIGINFO) && previous->sa_handler == SIG_IGN) continue;
            ::sigaction(sig, &ours, nullptr);
        }
    });
}

// Keeps a temporary file's name where the signal handler finds it, for as
// long as the file may exist. A name that does not fit a slot (or a ninth
// save at once) is simply not cleaned up on a signal.
class TempFileGuard {
public:
    explicit TempFileGuard(const fs::path& path) {
        InstallTempFileCleanup();
        const std::string& text = path.native();
        if (text.size() >= PATH_MAX) return;
        for (TempSlot& candidate : gTempSlots) {
            int expected = 0;
            if (candidate.state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
                std::memcpy(candidate.path, text.c_str(), text.size() + 1);
                candidate.state.store(2, std::memory_order_release);
                slot_ = &candidate;
                return;
            }
        }
    }
    ~TempFileGuard() {
        if (slot_) slot_->state.store(0, std::memory_order_release);
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;

private:
    TempSlot* slot_ = nullptr;
};

// Follows symbolic links from `path` to the file they lead to (which need
// not exist). Returns `path` itself when it is no link; nothing after 40
// links (a loop).
std::optional<fs::path> FollowLinks(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
        fs::path target = fs::read_symlink(path, ec);
        if (ec) return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return std::nullopt;
}

// A temporary name for `target` in `dir`: ".<name>.<8 hex digits>.tmp", the
// name cut short (at a character boundary) when the whole would be longer
// than the folder allows, so that every name that fits gets a temporary
// name that fits too.
fs::path TemporaryName(const fs::path& dir, const std::string& name, std::uint32_t random) {
    long nameMax = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = NAME_MAX;
    constexpr std::size_t kAdded = 14;  // "." + "." + 8 digits + ".tmp"
    std::size_t keep = name.size();
    if (keep + kAdded > static_cast<std::size_t>(nameMax)) {
        keep = static_cast<std::size_t>(nameMax) > kAdded ? static_cast<std::size_t>(nameMax) - kAdded : 0;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    }
    return dir / fmt::format(".{}.{:08x}.tmp", std::string_view(name).substr(0, keep), random);
}

}  // namespace

int WriteAllTo(int fd, std::string_view data) {
    const WriteCall writeCall = gWriteCall.load();
    std::size_t done = 0;
    while (done < data.size()) {
        const long n = writeCall(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno != 0 ? errno : EIO;
        }
        // A write that takes nothing would be tried forever: a device
        // that accepts no more is full.
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

WriteCall SetWriteCallForTesting(WriteCall call) {
    return gWriteCall.exchange(call != nullptr ? call : &SystemWrite);
}

Result WriteFileAtomic(const fs::path& path, std::string_view data) {
    return WriteFileAtomic(path, [data](const PieceWriter& write) { write(data); });
}

TextResult ReadWholeFile(const fs::path& path, std::size_t maxBytes) {
    TextResult read;
    std::string& out = read.Text;
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; the
    // fstat below then refuses it anyway.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The reason is made before the file is closed, which may change errno.
    const auto fail = [&fd](std::string error) -> TextResult {
        if (fd >= 0) ::close(fd);
        return {false, std::move(error), {}};
    };
    if (fd < 0) return fail(Describe(path, ErrnoText(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(Describe(path, ErrnoText(errno)));
    if (S_ISDIR(st.st_mode)) return fail(Describe(path, "is a folder, not a file"));
    if (!S_ISREG(st.st_mode)) return fail(Describe(path, "is not a regular file"));
    if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        return fail(Describe(path, fmt::format("file is larger than {} bytes", maxBytes)));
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
            return fail(Describe(path, ErrnoText(errno)));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > maxBytes) return {false, Describe(path, fmt::format("file is larger than {} bytes", maxBytes)), {}};
    out.resize(got);
    read.Ok = true;
    return read;
}

Result WriteFileAtomic(const fs::path& given, const std::function<void(const PieceWriter&)>& produce) {
    if (given.empty()) return {false, "no file name given"};
    // Through a symbolic link to its target: renaming over the link itself
    // would turn it into a plain file and leave the target as it was.
    const std::optional<fs::path> resolved = FollowLinks(given);
    if (!resolved) return {false, Describe(given, ErrnoText(ELOOP))};
    const fs::path& path = *resolved;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return {false, Describe(given, "is a folder, not a file")};
    // Only a regular file may be replaced: renaming over a FIFO or a device
    // would swap the node itself for a plain file.
    if (fs::exists(path, ec) && !fs::is_regular_file(path, ec)) {
        return {false, Describe(given, "is not a regular file")};
    }
    fs::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    if (!fs::is_directory(dir, ec)) return {false, Describe(given, "the folder does not exist")};

    std::random_device rd;
    fs::path tmp;
    int fd = -1;
    std::optional<TempFileGuard> guard;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = TemporaryName(dir, path.filename().string(), rd());
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return {false, Describe(given, ErrnoText(errno))};
    // Published once the file is ours: a name that failed with EEXIST
    // belongs to someone else and must never be removed.
    guard.emplace(tmp);
    auto fail = [&](int err) -> Result {
        ::close(fd);
        ::unlink(tmp.c_str());
        return {false, Describe(given, ErrnoText(err))};
    };
    int writeError = 0;
    const PieceWriter write = [&](std::string_view data) {
        if (writeError == 0) writeError = WriteAllTo(fd, data);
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
        return {false, Describe(given, ErrnoText(err))};
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return {false, Describe(given, ErrnoText(err))};
    }
    return {true, {}};
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace tolvar
