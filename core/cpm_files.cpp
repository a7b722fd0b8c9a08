/*
 * Serves CP/M disk calls from host folders: each call names its file in an FCB in emulated memory,
 * and the matching host file is found, opened and read or written in 128-byte records. Call()
 * bundles the machine, console and FCB address into a Call_ object, whose Run() picks the handler
 * by the function number in C. The drives' folders, the current drive, the DMA address, the
 * write-protect bits, the search results and a table of open descriptors outlive each call. A
 * handler answers through the registers and the FCB, or ends the run by returning Unsupported with
 * a message. Search next depends on an earlier search first, and sequential transfers depend on
 * the position the previous one left in the FCB.
 */
#include "core/cpm_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "core/cpm.h"
#include "core/cpu.h"

namespace tolvar {

namespace {

using Name = std::array<std::uint8_t, 11>;

constexpr std::uint32_t kRecord = 128;
// An extent is 16 K, and 32 of them make a module of 4096 records (512 K).
constexpr std::uint32_t kExtentRecords = 128;
constexpr std::uint32_t kModuleRecords = 4096;
constexpr std::uint32_t kBlockRecords = 64;  // 8 K blocks
// 1024 blocks of 64 records give 65536 records, a drive of 8 MB.
constexpr std::uint32_t kBlocks = 1024;
// Four 8 K blocks hold 1024 directory entries of 32 bytes, which agrees with the DRM and AL0
// values function 31 reports.
constexpr std::uint32_t kDirectoryBlocks = 4;
// One entry covers 4 x 128 = 512 records, which is 8 blocks; as 16-bit numbers they exactly fill
// the entry's 16 allocation bytes.
constexpr std::uint32_t kEntryExtents = 4;  // EXM = 3
constexpr std::uint8_t kEof = 0x1A;
constexpr std::uint8_t kNotFound = 0xFF;

// FCB offsets.
constexpr std::uint16_t kDr = 0, kEx = 12, kS2 = 14, kRc = 15, kAlloc = 16, kCr = 32, kR0 = 33;

// The range test must come first: strchr would also match a zero byte, at the end of its list.
// With '/' excluded, a name is always a single path component; with '?' and '*' excluded, a
// wildcard never passes as a file name.
bool NameChar(std::uint8_t c) {
    if (c <= 0x20 || c >= 0x7F) return false;
    return std::strchr("<>.,;:=?*[]|/\\\"", c) == nullptr;
}

std::uint8_t Upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c; }

// Owns one descriptor and closes it on scope exit; -1 means there is none. Copying is disabled
// because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Turns the blank-padded form into the usual one: "PROG    COM" becomes PROG.COM, and a blank type
// gives no dot. Each part stops at its first blank.
std::string ShownName(const Name& n) {
    std::string s;
    for (int i = 0; i < 8 && n[static_cast<std::size_t>(i)] != ' '; ++i) s += static_cast<char>(n[static_cast<std::size_t>(i)]);
    if (n[8] != ' ') s += '.';
    for (int i = 8; i < 11 && n[static_cast<std::size_t>(i)] != ' '; ++i) s += static_cast<char>(n[static_cast<std::size_t>(i)]);
    return s;
}

char DriveLetter(int drive) { return static_cast<char>('A' + (drive & 15)); }

// Rounds up, so a partial last record counts: 200 bytes give (200 + 127) / 128 = 2 records. The
// result is clamped rather than wrapped for huge files.
std::uint32_t RecordsOf(std::uint64_t size) {
    const std::uint64_t r = (size + kRecord - 1) / kRecord;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(r, 0xFFFFFFFFu));
}

// Records of logical extent `extent` in a file of `total` records.
std::uint8_t ExtentRecords(std::uint32_t total, std::uint32_t extent) {
    // For 300 records, extents 0 and 1 hold 128 each, extent 2 holds 300 - 256 = 44, and extent 3
    // holds 0. The product is 64-bit so that a large extent number cannot wrap.
    const std::uint64_t first = static_cast<std::uint64_t>(extent) * kExtentRecords;
    if (total <= first) return 0;
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(total - first, kExtentRecords));
}

}  // namespace

CpmFiles::~CpmFiles() { ForgetAll(); }

// Binds a drive to a folder, or unbinds it when `folder` is empty. The slot changes only on
// success, so a bad folder leaves the earlier mapping in place.
Result CpmFiles::Map(int drive, const std::string& folder) {
    std::string& slot = folders_[static_cast<std::size_t>(drive & 15)];
    if (folder.empty()) {
        slot.clear();
        return {true, {}};
    }
    std::error_code ec;
    // The canonical form matters later: List and OpenHost compare a link target's parent with this
    // string, and would reject every link if it held a relative or linked path.
    const std::filesystem::path path = std::filesystem::canonical(folder, ec);
    if (ec) return {false, fmt::format("drive {}: {}: {}", DriveLetter(drive), folder, ec.message())};
    if (!std::filesystem::is_directory(path, ec))
        return {false, fmt::format("drive {}: {} is not a folder", DriveLetter(drive), folder)};
    slot = path.string();
    return {true, {}};
}

// Returns to drive A, the default DMA address, no write protection and no search in progress, and
// closes the open files. The folder mappings stay.
void CpmFiles::Reset() {
    ForgetAll();
    drive_ = 0;
    dma_ = 0x0080;
    readOnly_ = 0;
    found_.clear();
    next_ = 0;
}

bool CpmFiles::Serves(std::uint8_t function) {
    // Functions 25, 32, 38 and 39 are not claimed here, and Run() has no case for them either.
    return (function >= 13 && function <= 31 && function != 25) || (function >= 33 && function <= 37) ||
           function == 40;
}

// Converts a host name to the upper-case, blank-padded 8+3 form, or returns false when it has
// none. `name` may be partly filled after a failure.
bool CpmFiles::CpmName(const std::string& host, Name& name) {
    name.fill(' ');
    const std::size_t dot = host.find('.');
    const std::size_t base = dot == std::string::npos ? host.size() : dot;
    const std::size_t type = dot == std::string::npos ? 0 : host.size() - dot - 1;
    // Rejects an empty base (which covers ".", ".." and dot files), parts that are too long, and a
    // trailing dot. A second dot, as in "A.B.C", lands in the type and is refused by NameChar.
    if (base == 0 || base > 8 || type > 3 || (dot != std::string::npos && type == 0)) return false;
    for (std::size_t i = 0; i < base; ++i) {
        const auto c = static_cast<std::uint8_t>(host[i]);
        if (!NameChar(c)) return false;
        name[i] = Upper(c);
    }
    for (std::size_t i = 0; i < type; ++i) {
        const auto c = static_cast<std::uint8_t>(host[dot + 1 + i]);
        if (!NameChar(c)) return false;
        name[8 + i] = Upper(c);
    }
    return true;
}

void CpmFiles::ForgetAll() {
    for (auto& [key, open] : open_)
        if (open.fd >= 0) ::close(open.fd);
    open_.clear();
}

namespace {
// The key is the drive number as one byte followed by the 11 name bytes, so the same name on two
// drives gets separate entries.
std::string Key(int drive, const Name& name) {
    std::string k(1, static_cast<char>(drive));
    k.append(name.begin(), name.end());
    return k;
}
}  // namespace

// Closes and drops the descriptor kept for a name, if there is one. The calls that delete, rename
// or recreate a file use it so that Lookup does not go on serving the old descriptor.
void CpmFiles::Forget(int drive, const Name& name) {
    const auto it = open_.find(Key(drive, name));
    if (it == open_.end()) return;
    if (it->second.fd >= 0) ::close(it->second.fd);
    open_.erase(it);
}

// The visible files of a drive's folder, sorted by CP/M name; of two host
// names with the same CP/M name only the first (by host name) counts.
bool CpmFiles::List(int drive, std::vector<HostFile>& files, CpmConsole& console) {
    files.clear();
    const std::string& folder = Folder(drive);
    const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // closedir closes the descriptor given to fdopendir, so it gets a duplicate; `dir` stays open
    // for the fstatat and faccessat calls and closes itself.
    DIR* d = dir.get() < 0 ? nullptr : ::fdopendir(::dup(dir.get()));
    if (d == nullptr) {
        console.Report(fmt::format("drive {}: {}: {}", DriveLetter(drive), folder, std::strerror(errno)));
        return false;
    }
    while (const dirent* e = ::readdir(d)) {
        HostFile f;
        f.host = e->d_name;
        // Host files whose names do not fit 8+3 are simply invisible to the program.
        if (!CpmName(f.host, f.name)) continue;
        struct stat st {};
        // Looks at the link itself rather than its target, so that links can be told apart and
        // checked below.
        if (::fstatat(dir.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            // Only a link to a regular file in the same folder.
            std::error_code ec;
            const std::filesystem::path target = std::filesystem::canonical(std::filesystem::path(folder) / f.host, ec);
            if (ec || target.parent_path() != std::filesystem::path(folder)) continue;
            // Replaces the link's own data, so the type, size and mode used below are those of the
            // target.
            if (::stat(target.c_str(), &st) != 0) continue;
            f.link = true;
        }
        if (!S_ISREG(st.st_mode)) continue;
        f.size = static_cast<std::uint64_t>(st.st_size);
        // No write permission bit at all counts even for a user who could
        // write anyway (root): that is how function 30 marks a file.
        f.readOnly = (st.st_mode & 0222) == 0 || ::faccessat(dir.get(), e->d_name, W_OK, 0) != 0;
        files.push_back(std::move(f));
    }
    ::closedir(d);
    // The host name breaks ties, which makes the choice below repeatable: FOO.TXT sorts before
    // foo.txt and is the one kept, whatever order readdir gave.
    std::sort(files.begin(), files.end(), [](const HostFile& a, const HostFile& b) {
        return a.name != b.name ? a.name < b.name : a.host < b.host;
    });
    std::vector<HostFile> unique;
    for (HostFile& f : files)
        if (std::none_of(unique.begin(), unique.end(), [&](const HostFile& u) { return u.name == f.name; }))
            unique.push_back(std::move(f));
    files = std::move(unique);
    return true;
}

// An fd for a visible file, kept for the calls that follow. `write` asks for
// one that can write; a read-only file gives -1 then.
int CpmFiles::OpenHost(int drive, const HostFile& file, bool write, CpmConsole& console) {
    const std::string key = Key(drive, file.name);
    // A kept descriptor serves again if it belongs to the same host file and is writable when that
    // is needed. Otherwise it is closed and the file opened afresh, which is how a read-only
    // descriptor gives way to a writable one. The table keeps ownership, so callers must not close
    // the result.
    if (const auto it = open_.find(key); it != open_.end()) {
        if (it->second.host == file.host && (it->second.writable || !write)) return it->second.fd;
        if (it->second.fd >= 0) ::close(it->second.fd);
        open_.erase(it);
    }
    std::string path = Folder(drive) + "/" + file.host;
    // The link is resolved again because it may have changed since the listing. Opening the
    // resolved path also lets O_NOFOLLOW stay in force for links.
    if (file.link) {
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::canonical(path, ec);
        if (ec || target.parent_path() != std::filesystem::path(Folder(drive))) return -1;
        path = target.string();
    }
    // O_NONBLOCK keeps the open from waiting if the name has meanwhile become a FIFO; the fstat
    // below then turns away anything but a regular file.
    const int flags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // Tries for write access even when only reading, so a later write to the same file can use
    // this descriptor.
    int fd = ::open(path.c_str(), flags | O_RDWR);
    bool writable = fd >= 0;
    // Falls back to reading only when the refusal was about permission; other errors are reported
    // as they are.
    if (fd < 0 && !write && (errno == EACCES || errno == EROFS || errno == EPERM)) fd = ::open(path.c_str(), flags | O_RDONLY);
    if (fd < 0) {
        console.Report(fmt::format("{}:{}: {}", DriveLetter(drive), ShownName(file.name), std::strerror(errno)));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    open_[key] = {fd, writable, file.host};
    return fd;
}

// One BDOS call: the machine, its FCB and the helpers the functions share.
struct CpmFiles::Call_ {
    CpmFiles& files;
    Machine& machine;
    CpmConsole& console;
    std::string& message;
    MachineState& s;
    Memory& mem;
    // Holds DE whatever the function is, so it is an FCB address only for the functions that take
    // one.
    std::uint16_t fcb;

    // The 16-bit cast wraps an FCB near the top of memory round to 0000, as the machine's own
    // addressing would.
    std::uint8_t& At(unsigned offset) { return mem[static_cast<std::uint16_t>(fcb + offset)]; }
    void Byte(std::uint8_t v) {
        s.A = s.L = v;
        s.B = s.H = 0;
    }
    void Word(std::uint16_t v) {
        s.L = s.A = static_cast<std::uint8_t>(v);
        s.H = s.B = static_cast<std::uint8_t>(v >> 8);
    }
    // The word on the stack is the return address, and a CALL is three bytes long: a return to
    // 0153 means the call was made at 0150.
    std::uint16_t Caller() { return static_cast<std::uint16_t>(Cpu(machine).ReadWord(s.SP) - 3); }
    // Prepares a stop that ends the program, for conditions without a result code. The register
    // results are left as they were.
    CpmStop Fatal(int drive, std::string_view what) {
        message = fmt::format("Bdos Err On {}: {} (BDOS function {}, called from {:04X})", DriveLetter(drive), what,
                              s.C, Caller());
        return CpmStop::Unsupported;
    }
    // The FCB's drive: its own, or the current one.
    int Drive() {
        const std::uint8_t dr = At(kDr) & 0x1F;
        return dr == 0 || dr == '?' ? files.drive_ : (dr - 1) & 15;
    }
    // Takes 11 name bytes from the FCB without their attribute bits (bit 7) and in upper case. A
    // '?' passes through, so callers that need one exact file use Valid or an equality test.
    // Offset 17 reads the second name of a rename.
    Name Pattern(unsigned offset = 1) {
        Name n;
        for (unsigned i = 0; i < 11; ++i) n[i] = Upper(At(offset + i) & 0x7F);
        return n;
    }
    static bool Matches(const Name& pattern, const Name& name) {
        for (std::size_t i = 0; i < 11; ++i)
            if (pattern[i] != '?' && pattern[i] != name[i]) return false;
        return true;
    }
    // A name a file can be made with: no wildcards, valid characters,
    // blanks only at the end of each part.
    static bool Valid(const Name& n) {
        // The name part must not be empty; the type may be all blanks.
        if (n[0] == ' ') return false;
        for (std::size_t part : {std::size_t{0}, std::size_t{8}}) {
            const std::size_t end = part == 0 ? 8 : 11;
            bool blank = false;
            for (std::size_t i = part; i < end; ++i) {
                if (n[i] == ' ') blank = true;
                else if (blank || !NameChar(n[i])) return false;
            }
        }
        return true;
    }
    static std::string HostName(const Name& n) { return ShownName(n); }

    // Looks for an exact name through a full folder listing. A '?' is not a wildcard here, and no
    // listed name contains one, so such a pattern finds nothing. A folder that cannot be read also
    // gives false.
    bool Find(int drive, const Name& name, HostFile& found) {
        std::vector<HostFile> list;
        if (!files.List(drive, list, console)) return false;
        for (HostFile& f : list)
            if (f.name == name) {
                found = std::move(f);
                return true;
            }
        return false;
    }
    // A file for a read or write: the one the program has in use when it
    // is still there (no folder listing per record), else by its name.
    // `fd` is -1 when it cannot be opened as asked.
    bool Lookup(int drive, const Name& name, bool write, HostFile& f, int& fd) {
        // The return value says whether the file exists and `fd` whether it can be used. A write
        // to a read-only file gives true with -1, which lets Write tell "File R/O" from a missing
        // file.
        fd = -1;
        if (const auto it = files.open_.find(Key(drive, name)); it != files.open_.end() && (it->second.writable || !write)) {
            struct stat st {};
            // A link count of zero means the file was deleted on the host while open; the search
            // then goes by name again.
            if (::fstat(it->second.fd, &st) == 0 && st.st_nlink > 0) {
                f.host = it->second.host;
                f.name = name;
                f.size = static_cast<std::uint64_t>(st.st_size);
                f.readOnly = (st.st_mode & 0222) == 0;
                fd = it->second.fd;
                return true;
            }
        }
        if (!Find(drive, name, f)) return false;
        if (!(write && f.readOnly)) fd = files.OpenHost(drive, f, write, console);
        return true;
    }
    // Module 1, extent 2, record 5 gives 4096 + 256 + 5 = 4357. A record byte of 128 needs no
    // special case: it counts as the first record of the next extent.
    std::uint32_t Position() { return (At(kS2) & 0x3Fu) * kModuleRecords + (At(kEx) & 0x1Fu) * kExtentRecords + At(kCr); }
    // Splits a record number back into the FCB fields: 4357 is extent 34, stored as ex 2 and s2 1,
    // with cr 5. With `past` the FCB points one record further but stays in the same extent: after
    // record 127 cr is 128, and the next Position() gives 128, the start of extent 1.
    void SetPosition(std::uint32_t record, std::uint32_t total, bool past) {
        const std::uint32_t extent = record / kExtentRecords;
        At(kEx) = static_cast<std::uint8_t>(extent & 0x1F);
        At(kS2) = static_cast<std::uint8_t>(extent / 32);
        At(kCr) = static_cast<std::uint8_t>(record % kExtentRecords + (past ? 1 : 0));
        At(kRc) = ExtentRecords(total, extent);
    }
    // A 24-bit number with the low byte first, so it can exceed the size of a drive; callers
    // compare it with kMaxRecords.
    std::uint32_t RandomRecord() { return At(kR0) | (At(kR0 + 1) << 8) | (At(kR0 + 2) << 16); }
    std::string What(int drive, const Name& n) { return fmt::format("{}:{}", DriveLetter(drive), ShownName(n)); }
    void Report(int drive, const Name& n, int error) {
        console.Report(fmt::format("{}: {}", What(drive, n), std::strerror(error)));
    }
    bool Mapped(int drive) { return !files.Folder(drive).empty(); }

    CpmStop Run();
    CpmStop Search(bool first);
    CpmStop OpenFile();
    CpmStop Make();
    CpmStop Delete();
    CpmStop Rename();
    CpmStop Attributes();
    CpmStop Read(bool random);
    CpmStop Write(bool random);
    CpmStop Size();
    void Directory(const HostFile& f, std::uint32_t& block, std::vector<std::array<std::uint8_t, 32>>* out,
                   const Name* pattern, int exFilter, int s2Filter);
};

CpmStop CpmFiles::Call(Machine& machine, CpmConsole& console, std::string& message) {
    Call_ c{*this, machine, console, message, machine.State, machine.Mem, Cpu::Pair(machine.State.D, machine.State.E)};
    return c.Run();
}

CpmStop CpmFiles::Call_::Run() {
    switch (s.C) {
        case 13:  // reset disk system
            files.Reset();
            // The low half of 0004 is the current drive, now A; the high half, the user number, is
            // kept.
            mem[4] = static_cast<std::uint8_t>(mem[4] & 0xF0);
            Byte(0);
            return CpmStop::None;
        case 14: {  // select disk
            const int drive = s.E & 15;
            if (!Mapped(drive)) return Fatal(drive, "Select");
            files.drive_ = static_cast<std::uint8_t>(drive);
            mem[4] = static_cast<std::uint8_t>((mem[4] & 0xF0) | drive);
            Byte(0);
            return CpmStop::None;
        }
        case 15: return OpenFile();
        case 16: {  // close: the writes are on the host already
            const int drive = Drive();
            if (!Mapped(drive)) return Fatal(drive, "Select");
            HostFile f;
            const bool found = Find(drive, Pattern(), f);
            // Drops the descriptor even if the file has gone from the folder, so nothing stays
            // open after a close.
            files.Forget(drive, Pattern());
            Byte(found ? 0 : kNotFound);
            return CpmStop::None;
        }
        case 17: return Search(true);
        case 18: return Search(false);
        case 19: return Delete();
        case 20: return Read(false);
        case 21: return Write(false);
        case 22: return Make();
        case 23: return Rename();
        case 24: {  // login vector: the mapped drives
            std::uint16_t v = 0;
            for (int d = 0; d < 16; ++d)
                if (Mapped(d)) v = static_cast<std::uint16_t>(v | (1u << d));
            Word(v);
            return CpmStop::None;
        }
        case 26:
            // For this function DE is the new DMA address, not an FCB.
            files.dma_ = fcb;
            return CpmStop::None;
        case 27: {  // allocation vector of the current drive
            std::vector<HostFile> list;
            std::fill_n(mem.begin() + kAllocation, kBlocks / 8, std::uint8_t{0});
            std::uint32_t used = kDirectoryBlocks;
            // Directory is called here only to count blocks: with a null pattern nothing matches,
            // so `out` is never used. If the folder cannot be read, just the directory blocks show
            // as taken.
            if (files.List(files.drive_, list, console))
                for (const HostFile& f : list) Directory(f, used, nullptr, nullptr, 0, 0);
            // The host folder may hold more than 8 MB; without the limit the bits would run past
            // the 128-byte vector.
            used = std::min(used, kBlocks);
            // Blocks are handed out in sequence, so the used ones are simply the first `used`
            // bits, highest bit first: the four directory blocks alone give F0.
            for (std::uint32_t b = 0; b < used; ++b)
                mem[static_cast<std::uint16_t>(kAllocation + b / 8)] |= static_cast<std::uint8_t>(0x80 >> (b % 8));
            Word(kAllocation);
            return CpmStop::None;
        }
        case 28:  // write-protect the current drive
            // One bit per drive, tested by the functions that change files. It lasts until
            // function 37 names the drive or function 13 resets everything.
            files.readOnly_ = static_cast<std::uint16_t>(files.readOnly_ | (1u << files.drive_));
            Byte(0);
            return CpmStop::None;
        case 29: Word(files.readOnly_); return CpmStop::None;
        case 30: return Attributes();
        case 31: {  // disk parameter block
            // These figures must agree with the constants at the top: a shift of 6 is 64 records
            // per block, the mask is 63, and DSM is the highest block number, 1023.
            const std::uint8_t dpb[15] = {64, 0,                        // SPT
                                          6,  63, 3,                    // BSH BLM EXM
                                          static_cast<std::uint8_t>((kBlocks - 1) & 0xFF),
                                          static_cast<std::uint8_t>((kBlocks - 1) >> 8),  // DSM
                                          0xFF, 0x03,                   // DRM 1023
                                          0xF0, 0x00,                   // AL0 AL1
                                          0,  0,                        // CKS
                                          0,  0};                       // OFF
            std::copy(std::begin(dpb), std::end(dpb), mem.begin() + kDpb);
            Word(kDpb);
            return CpmStop::None;
        }
        case 33: return Read(true);
        // Function 40 can share the code of 34 because a write beyond the end of a host file
        // leaves a gap that reads as zeros.
        case 34:
        case 40: return Write(true);
        case 35: return Size();
        case 36: {  // set random record from the sequential position
            const std::uint32_t r = Position();
            At(kR0) = static_cast<std::uint8_t>(r);
            At(kR0 + 1) = static_cast<std::uint8_t>(r >> 8);
            At(kR0 + 2) = static_cast<std::uint8_t>(r >> 16);
            return CpmStop::None;
        }
        case 37:  // reset drives: their write protection goes
            // Each bit set in DE lifts the protection of one drive; bit 0 is A.
            files.readOnly_ = static_cast<std::uint16_t>(files.readOnly_ & ~Cpu::Pair(s.D, s.E));
            Byte(0);
            return CpmStop::None;
        default: break;
    }
    Byte(kNotFound);
    return CpmStop::None;
}

// The directory entries of a file: one per four logical extents (at least
// one), each with its user, name, attributes, last extent, module, record
// count and 16-bit block numbers. Counts the blocks into `block`; appends
// to `out` the entries that match `pattern` (ex and s2 too unless -1).
void CpmFiles::Call_::Directory(const HostFile& f, std::uint32_t& block,
                                std::vector<std::array<std::uint8_t, 32>>* out, const Name* pattern, int exFilter,
                                int s2Filter) {
    const std::uint32_t total = RecordsOf(f.size);
    // An empty file still gets one entry, or a search would not show it.
    const std::uint32_t extents = std::max<std::uint32_t>(1, (total + kExtentRecords - 1) / kExtentRecords);
    const bool matches = pattern != nullptr && Matches(*pattern, f.name);
    for (std::uint32_t first = 0; first < extents; first += kEntryExtents) {
        // An entry carries the number of the last extent it covers. A file of 700 records has 6
        // extents and two entries: the first says extent 3 with 512 records in 8 blocks, the
        // second extent 5 with 188 records in 3 blocks and a record count of 700 - 640 = 60.
        const std::uint32_t last = std::min(first + kEntryExtents, extents) - 1;
        const std::uint32_t firstRecord = first * kExtentRecords;
        const std::uint32_t records = total > firstRecord ? std::min(total - firstRecord, kEntryExtents * kExtentRecords) : 0;
        const std::uint32_t blocks = (records + kBlockRecords - 1) / kBlockRecords;
        std::array<std::uint8_t, 32> e{};
        e[0] = 0;
        std::copy(f.name.begin(), f.name.end(), e.begin() + 1);
        // Bit 7 of the first type letter is the read-only attribute.
        if (f.readOnly) e[9] |= 0x80;
        e[kEx] = static_cast<std::uint8_t>(last & 0x1F);
        e[kS2] = static_cast<std::uint8_t>(last / 32);
        e[kRc] = ExtentRecords(total, last);
        for (std::uint32_t b = 0; b < blocks; ++b, ++block) {
            // Blocks beyond the drive's end are listed as 0, while `block` keeps counting so the
            // caller still sees the true total.
            const std::uint32_t n = block < kBlocks ? block : 0;
            e[kAlloc + 2 * b] = static_cast<std::uint8_t>(n);
            e[kAlloc + 2 * b + 1] = static_cast<std::uint8_t>(n >> 8);
        }
        // Any extent in the entry's group of four selects it: a filter of 6 becomes 4 and matches
        // the entry that starts at extent 4.
        const bool exOk = exFilter < 0 || (static_cast<std::uint32_t>(exFilter) & ~3u) == (first & 0x1F);
        const bool s2Ok = s2Filter < 0 || static_cast<std::uint32_t>(s2Filter) == first / 32;
        if (matches && exOk && s2Ok) out->push_back(e);
    }
}

CpmStop CpmFiles::Call_::Search(bool first) {
    // Search first collects all the matches at once and search next only steps through them, so
    // files deleted or made between the calls do not disturb the sequence.
    if (first) {
        files.found_.clear();
        files.next_ = 0;
        const int drive = Drive();
        if (!Mapped(drive)) return Fatal(drive, "Select");
        const bool any = At(kDr) == '?';
        // A '?' in the drive or extent byte asks for every entry of a file; otherwise just the one
        // holding the given extent is returned.
        const int ex = any || At(kEx) == '?' ? -1 : At(kEx) & 0x1F;
        const int s2 = any || At(kEx) == '?' ? -1 : At(kS2) & 0x3F;
        Name pattern = Pattern();
        if (any) pattern.fill('?');
        std::vector<HostFile> list;
        // The counter runs on through all listed files, matching or not, so each file's blocks get
        // numbers of their own.
        std::uint32_t block = kDirectoryBlocks;
        if (files.List(drive, list, console))
            for (const HostFile& f : list) Directory(f, block, &files.found_, &pattern, ex, s2);
    }
    if (files.next_ >= files.found_.size()) {
        Byte(kNotFound);
        return CpmStop::None;
    }
    // The entry's place in its directory record: the DMA buffer holds the
    // record, the other three entries empty (E5).
    const std::uint8_t slot = static_cast<std::uint8_t>(files.next_ % 4);
    for (unsigned i = 0; i < 128; ++i) mem[static_cast<std::uint16_t>(files.dma_ + i)] = 0xE5;
    const auto& e = files.found_[files.next_++];
    for (unsigned i = 0; i < 32; ++i) mem[static_cast<std::uint16_t>(files.dma_ + 32 * slot + i)] = e[i];
    // The program finds its entry at DMA + 32 x A; the fifth match is back at slot 0.
    Byte(slot);
    return CpmStop::None;
}

CpmStop CpmFiles::Call_::OpenFile() {
    const int drive = Drive();
    if (!Mapped(drive)) return Fatal(drive, "Select");
    const Name pattern = Pattern();
    std::vector<HostFile> list;
    if (files.List(drive, list, console)) {
        for (const HostFile& f : list) {
            if (!Matches(pattern, f.name)) continue;
            const std::uint32_t total = RecordsOf(f.size);
            const std::uint32_t extent = (At(kS2) & 0x3Fu) * 32 + (At(kEx) & 0x1Fu);
            // Extent 0 can be opened even in an empty file. For 300 records, extent 2 starts at
            // 256 and opens, while extent 3 starts at 384 and does not exist.
            if (extent > 0 && extent * kExtentRecords >= total) break;  // no such extent
            if (files.OpenHost(drive, f, false, console) < 0) break;
            // Writes the found name back, so an FCB opened with wildcards names one exact file for
            // the reads and writes that follow. The attribute bits already in the FCB are kept.
            for (unsigned i = 0; i < 11; ++i) At(1 + i) = static_cast<std::uint8_t>(f.name[i] | (At(1 + i) & 0x80));
            if (f.readOnly) At(9) |= 0x80;
            At(kS2) = static_cast<std::uint8_t>(At(kS2) & 0x3F);
            At(kRc) = ExtentRecords(total, extent);
            // Counted as if this were the drive's only file, so these block numbers can differ
            // from those a search shows. Read and Write work from the name and position and do not
            // consult them.
            std::uint32_t block = kDirectoryBlocks;
            std::vector<std::array<std::uint8_t, 32>> entries;
            const Name exact = f.name;
            Directory(f, block, &entries, &exact, static_cast<int>(extent & 0x1F), static_cast<int>(extent / 32));
            for (unsigned i = 0; i < 16; ++i) At(kAlloc + i) = entries.empty() ? 0 : entries[0][kAlloc + i];
            Byte(0);
            return CpmStop::None;
        }
    }
    Byte(kNotFound);
    return CpmStop::None;
}

CpmStop CpmFiles::Call_::Make() {
    const int drive = Drive();
    if (!Mapped(drive)) return Fatal(drive, "Select");
    if (files.readOnly_ & (1u << drive)) return Fatal(drive, "R/O");
    const Name name = Pattern();
    if (!Valid(name)) {
        console.Report(fmt::format("{}: not a name a file can have", What(drive, name)));
        Byte(kNotFound);
        return CpmStop::None;
    }
    HostFile existing;
    const Fd dir(::open(files.Folder(drive).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        Report(drive, name, errno);
        Byte(kNotFound);
        return CpmStop::None;
    }
    // Making extent 0 empties an existing file, whereas making a later extent must not lose the
    // data before it.
    const bool fresh = (At(kEx) & 0x1F) == 0 && (At(kS2) & 0x3F) == 0;
    if (Find(drive, name, existing)) {
        // Made again: the file starts over (a later extent keeps it).
        if (existing.readOnly) return Fatal(drive, "File R/O");
        // Drops any kept descriptor first, so that the file truncated is the one the listing just
        // found.
        files.Forget(drive, name);
        const int fd = files.OpenHost(drive, existing, true, console);
        if (fd < 0) {
            Byte(kNotFound);
            return CpmStop::None;
        }
        if (fresh && ::ftruncate(fd, 0) != 0) {
            Report(drive, name, errno);
            Byte(kNotFound);
            return CpmStop::None;
        }
    } else {
        const std::string host = HostName(name);
        // O_EXCL makes this fail if the name is taken by something the listing hides, such as a
        // folder.
        const int fd = ::openat(dir.get(), host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            Report(drive, name, errno);
            Byte(kNotFound);  // CP/M's "directory full"
            return CpmStop::None;
        }
        // An entry can remain from a file removed on the host; assigning over it without closing
        // would leak its descriptor.
        files.Forget(drive, name);
        files.open_[Key(drive, name)] = {fd, true, host};
    }
    At(kS2) = static_cast<std::uint8_t>(At(kS2) & 0x3F);
    At(kRc) = 0;
    for (unsigned i = 0; i < 16; ++i) At(kAlloc + i) = 0;
    Byte(0);
    return CpmStop::None;
}

CpmStop CpmFiles::Call_::Delete() {
    const int drive = Drive();
    if (!Mapped(drive)) return Fatal(drive, "Select");
    if (files.readOnly_ & (1u << drive)) return Fatal(drive, "R/O");
    const Name pattern = Pattern();
    std::vector<HostFile> list;
    if (!files.List(drive, list, console)) {
        Byte(kNotFound);
        return CpmStop::None;
    }
    // A separate pass before any removal: one read-only match stops the call with all files still
    // in place.
    for (const HostFile& f : list)
        if (Matches(pattern, f.name) && f.readOnly) return Fatal(drive, "File R/O");
    const Fd dir(::open(files.Folder(drive).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    bool any = false;
    for (const HostFile& f : list) {
        if (!Matches(pattern, f.name)) continue;
        // Comes before the unlink so that the name does not keep a descriptor to the removed file.
        files.Forget(drive, f.name);
        if (::unlinkat(dir.get(), f.host.c_str(), 0) == 0) any = true;
        else Report(drive, f.name, errno);
    }
    Byte(any ? 0 : kNotFound);
    return CpmStop::None;
}

CpmStop CpmFiles::Call_::Rename() {
    const int drive = Drive();
    if (!Mapped(drive)) return Fatal(drive, "Select");
    if (files.readOnly_ & (1u << drive)) return Fatal(drive, "R/O");
    // The second name starts at 17 because byte 16 is that half's own drive byte, which is not
    // used here.
    const Name from = Pattern(), to = Pattern(17);
    HostFile f;
    if (!Valid(from) || !Find(drive, from, f)) {
        Byte(kNotFound);
        return CpmStop::None;
    }
    if (f.readOnly) return Fatal(drive, "File R/O");
    HostFile other;
    // Renaming a file to its own name is allowed, and changes a host file such as foo.txt to
    // FOO.TXT.
    if (!Valid(to) || (to != from && Find(drive, to, other))) {
        console.Report(fmt::format("{}: cannot be renamed to {}: {}", What(drive, from), ShownName(to),
                                   Valid(to) ? "a file of that name exists" : "not a name a file can have"));
        Byte(kNotFound);
        return CpmStop::None;
    }
    const Fd dir(::open(files.Folder(drive).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // After a rename the kept descriptor would still have a link count above zero, and Lookup
    // would go on finding the old name.
    files.Forget(drive, from);
    const std::string host = HostName(to);
    // Never over another host file, visible or not.
    const int done = host == f.host ? 0 : ::renameat2(dir.get(), f.host.c_str(), dir.get(), host.c_str(), RENAME_NOREPLACE);
    if (done != 0) {
        Report(drive, from, errno);
        Byte(kNotFound);
        return CpmStop::None;
    }
    Byte(0);
    return CpmStop::None;
}

// Function 30: t1' (read-only) becomes the host file's write permission;
// the other attributes are not kept.
CpmStop CpmFiles::Call_::Attributes() {
    const int drive = Drive();
    if (!Mapped(drive)) return Fatal(drive, "Select");
    if (files.readOnly_ & (1u << drive)) return Fatal(drive, "R/O");
    const Name pattern = Pattern();
    const bool readOnly = (At(9) & 0x80) != 0;
    std::vector<HostFile> list;
    bool any = false;
    if (files.List(drive, list, console)) {
        for (const HostFile& f : list) {
            if (!Matches(pattern, f.name)) continue;
            files.Forget(drive, f.name);
            const int fd = files.OpenHost(drive, f, false, console);
            struct stat st {};
            if (fd < 0 || ::fstat(fd, &st) != 0) continue;
            // Setting read-only removes every write bit, which is what List looks for; clearing it
            // gives write permission back to the owner only.
            const mode_t mode = readOnly ? st.st_mode & ~mode_t{0222} : st.st_mode | S_IWUSR;
            if (::fchmod(fd, mode & 07777) != 0) Report(drive, f.name, errno);
            else any = true;
            // The kept descriptor was opened under the old permissions, so the next call must open
            // the file again.
            files.Forget(drive, f.name);
        }
    }
    Byte(any ? 0 : kNotFound);
    return CpmStop::None;
}

CpmStop CpmFiles::Call_::Read(bool random) {
    const int drive = Drive();
    if (!Mapped(drive)) return Fatal(drive, "Select");
    const Name name = Pattern();
    HostFile f;
    int fd;
    if (!Lookup(drive, name, false, f, fd)) {
        Byte(random ? 4 : 1);
        return CpmStop::None;
    }
    const std::uint32_t total = RecordsOf(f.size);
    std::uint32_t record;
    if (random) {
        record = RandomRecord();
        if (record >= kMaxRecords) {
            Byte(6);
            return CpmStop::None;
        }
        // The sequential position is set even when the record turns out to be missing, so it
        // follows the program's last random request.
        SetPosition(record, total, false);
        if (record >= total) {
            // Inside an extent of the file: unwritten data; beyond: no extent.
            Byte(record / kExtentRecords * kExtentRecords < total ? 1 : 4);
            return CpmStop::None;
        }
    } else {
        record = Position();
        if (record >= total) {
            At(kRc) = ExtentRecords(total, (At(kS2) & 0x3Fu) * 32 + (At(kEx) & 0x1Fu));
            Byte(1);
            return CpmStop::None;
        }
    }
    std::array<std::uint8_t, kRecord> buffer;
    // A short last record reads as data followed by 1A bytes: record 1 of a 200-byte file has 72
    // bytes of data and 56 of padding.
    buffer.fill(kEof);
    // Stays -1 if the file could not be opened, which leads to the same error result as a failed
    // read.
    ssize_t n = -1;
    if (fd >= 0) {
        do n = ::pread(fd, buffer.data(), kRecord, static_cast<off_t>(record) * kRecord);
        while (n < 0 && errno == EINTR);
        if (n < 0) Report(drive, name, errno);
    }
    // Zero is possible too, if the file shrank after its size was taken; the DMA buffer is then
    // left untouched.
    if (n <= 0) {
        Byte(1);
        return CpmStop::None;
    }
    for (unsigned i = 0; i < kRecord; ++i) mem[static_cast<std::uint16_t>(files.dma_ + i)] = buffer[i];
    // A sequential read moves on to the next record. A random read stays on its own, so a
    // sequential read after it returns the same record again.
    SetPosition(record, total, !random);
    Byte(0);
    return CpmStop::None;
}

CpmStop CpmFiles::Call_::Write(bool random) {
    const int drive = Drive();
    if (!Mapped(drive)) return Fatal(drive, "Select");
    if (files.readOnly_ & (1u << drive)) return Fatal(drive, "R/O");
    const Name name = Pattern();
    const std::uint32_t record = random ? RandomRecord() : Position();
    // Checked before the file is looked up, so a runaway random record number cannot create a huge
    // host file.
    if (record >= kMaxRecords) {
        message = fmt::format("{}: the program writes past 8 MB (record {}; BDOS function {}, called from {:04X})",
                              What(drive, name), record, s.C, Caller());
        return CpmStop::Unsupported;
    }
    HostFile f;
    int fd;
    if (!Lookup(drive, name, true, f, fd)) {
        console.Report(fmt::format("{}: written but not made", What(drive, name)));
        Byte(random ? 5 : 1);
        return CpmStop::None;
    }
    if (f.readOnly) return Fatal(drive, "File R/O");
    if (fd < 0) {
        Byte(random ? 3 : 1);  // reported by OpenHost
        return CpmStop::None;
    }
    std::array<std::uint8_t, kRecord> buffer;
    for (unsigned i = 0; i < kRecord; ++i) buffer[i] = mem[static_cast<std::uint16_t>(files.dma_ + i)];
    ssize_t n;
    // Always writes a full record, so a host file of 200 bytes grows to 256 when its record 1 is
    // written.
    do n = ::pwrite(fd, buffer.data(), kRecord, static_cast<off_t>(record) * kRecord);
    while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(kRecord)) {
        // A short write sets no errno, so it is treated as a full disk.
        const int error = n < 0 ? errno : ENOSPC;
        Report(drive, name, error);
        // A full disk is CP/M's 2; anything else "cannot extend" (1, or 3
        // for a random write).
        Byte(error == ENOSPC || error == EDQUOT || error == EFBIG ? 2 : random ? 3 : 1);
        return CpmStop::None;
    }
    // `f.size` was taken before the write, so a record added at the end must be counted here for
    // the FCB's record count to be right.
    const std::uint32_t total = std::max(RecordsOf(f.size), record + 1);
    SetPosition(record, total, !random);
    Byte(0);
    return CpmStop::None;
}

CpmStop CpmFiles::Call_::Size() {
    const int drive = Drive();
    if (!Mapped(drive)) return Fatal(drive, "Select");
    HostFile f;
    if (!Find(drive, Pattern(), f)) {
        Byte(kNotFound);
        return CpmStop::None;
    }
    // The result is the number of the first record after the end, which a program can use directly
    // for appending with random writes. It is held to kMaxRecords for larger host files.
    const std::uint32_t total = std::min(RecordsOf(f.size), kMaxRecords);
    At(kR0) = static_cast<std::uint8_t>(total);
    At(kR0 + 1) = static_cast<std::uint8_t>(total >> 8);
    At(kR0 + 2) = static_cast<std::uint8_t>(total >> 16);
    Byte(0);
    return CpmStop::None;
}

}  // namespace tolvar
