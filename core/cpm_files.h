#pragma once
// The CP/M 2.2 BDOS disk and file functions (13-40) on host folders: each
// drive A: to P: may be mapped onto a folder, and a program's files are the
// regular files in it whose names fit 8.3.
//
// Names. A CP/M name is the 11 bytes f1-f8 t1-t3 of an FCB, upper case,
// the high bits being attributes. A host file is visible when its name is
// NAME or NAME.TYP (1-8 and 0-3 printable ASCII characters, none of
// < > . , ; : = ? * [ ] | / \ "); it is matched case-insensitively, and a
// file made by a program is created in upper case. Only a validated 8.3
// name ever joins a folder into a path: nothing a program writes can name a
// place outside the folder. A symbolic link is followed only when its target
// is a regular file inside the same folder; devices, folders and other
// special files are invisible.
//
// Records. A file is a row of 128-byte records; its last record, when the
// host file's size is not a multiple of 128, reads padded with 1AH. The FCB
// position is CP/M's: record = s2 * 4096 + ex * 128 + cr (16 K logical
// extents, modules of 512 K); rc holds the records of the current extent
// (0-80H). A sequential read or write leaves cr one past the record, 80H at
// the end of an extent, and the next call goes on into the next extent. A
// random read or write leaves the position at its record. Writes go to the
// host file at once; nothing is kept back for a close. A file cannot grow
// past 8 MB (65536 records): such a write stops the program.
//
// The disk the program sees: 8 K blocks, 1024 of them (8 MB), 1024
// directory entries, each entry covering four logical extents (EXM = 3).
// The parameter block (function 31) and the allocation vector (function 27)
// are written above the BDOS entry, outside the TPA; directory entries
// (functions 17 and 18) are made up from the host files, block numbers
// counted from the folder's first file. User numbers are not kept apart:
// every user sees every file.
//
// Errors. Where CP/M 2.2 returns a code the program gets it (FFH for a file
// not found or a directory that cannot take another file, 1 at the end of a
// file, 2 for a full disk, 6 for a random record out of range), and a host
// error behind it (permission, a full disk, a folder that has gone) is also
// reported through CpmConsole::Report. Where CP/M 2.2 ends the program with
// "Bdos Err On X:" (a write to a read-only drive or file, an unmapped
// drive), the call stops the run with that text.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/result.h"
#include "core/machine.h"

namespace tolvar {

class CpmConsole;
enum class CpmStop;

class CpmFiles {
public:
    static constexpr std::uint16_t kDpb = 0xFE08;         // function 31's answer
    static constexpr std::uint16_t kAllocation = 0xFE20;  // function 27's answer, 128 bytes
    static constexpr std::uint32_t kMaxRecords = 65536;   // 8 MB

    CpmFiles() = default;
    ~CpmFiles();
    CpmFiles(const CpmFiles&) = delete;
    CpmFiles& operator=(const CpmFiles&) = delete;

    // Maps drive 0-15 (A: to P:) onto a folder; it must exist. An empty
    // path unmaps the drive.
    Result Map(int drive, const std::string& folder);
    // The folder of a drive (its canonical path), empty when not mapped.
    const std::string& Folder(int drive) const { return folders_[static_cast<std::size_t>(drive & 15)]; }

    // A new program: drive A:, DMA at 0080, no drive read-only, no search
    // going on, every host file closed.
    void Reset();

    // Whether `function` is one of the functions served here.
    static bool Serves(std::uint8_t function);

    // Performs the BDOS function in C with DE. Results in A and HL as CP/M
    // 2.2 returns them. On a stop `message` says why.
    CpmStop Call(Machine& machine, CpmConsole& console, std::string& message);

    std::uint8_t CurrentDrive() const { return drive_; }
    std::uint16_t Dma() const { return dma_; }

    // A visible host file: its name in the folder, its CP/M name (11 bytes,
    // upper case), its size and whether it can be written.
    struct HostFile {
        std::string host;
        std::array<std::uint8_t, 11> name{};
        std::uint64_t size = 0;
        bool readOnly = false;
        bool link = false;  // a symbolic link to a file in the same folder
    };
    // The 8.3 name of a host file name, if it has one.
    static bool CpmName(const std::string& host, std::array<std::uint8_t, 11>& name);

private:
    struct Open {
        int fd = -1;
        bool writable = false;
        std::string host;
    };
    struct Call_;

    bool List(int drive, std::vector<HostFile>& files, CpmConsole& console);
    int OpenHost(int drive, const HostFile& file, bool write, CpmConsole& console);
    void Forget(int drive, const std::array<std::uint8_t, 11>& name);
    void ForgetAll();

    std::array<std::string, 16> folders_{};
    std::uint8_t drive_ = 0;
    std::uint16_t dma_ = 0x0080;
    std::uint16_t readOnly_ = 0;  // drives write-protected by function 28
    // Functions 17 and 18: the directory entries still to hand out.
    std::vector<std::array<std::uint8_t, 32>> found_;
    std::size_t next_ = 0;
    // Host files a program has in use, by drive and CP/M name.
    std::map<std::string, Open> open_;

    friend struct Call_;
};

}  // namespace tolvar
