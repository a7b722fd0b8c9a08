#include "cli/command_files.h"

#include <sys/stat.h>

#include <system_error>

#include <fmt/format.h>

namespace tolvar::cli {

namespace fs = std::filesystem;

namespace {

struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    fs::path resolved;  // of a file that does not exist
};

// The file a save to `path` would make: symbolic links followed as
// WriteFileAtomic follows them (a dangling link names its target), then the
// folders resolved.
fs::path SavedPath(fs::path path) {
    std::error_code ec;
    for (int hops = 0; hops < 40; ++hops) {
        if (!fs::is_symlink(fs::symlink_status(path, ec))) break;
        fs::path target = fs::read_symlink(path, ec);
        if (ec) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return path.lexically_normal();
    const fs::path resolved = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : resolved;
}

Identity IdentityOf(const fs::path& path) {
    Identity id;
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    } else {
        id.resolved = SavedPath(path);
    }
    return id;
}

bool Same(const Identity& a, const Identity& b) {
    if (a.exists != b.exists) return false;
    if (a.exists) return a.device == b.device && a.inode == b.inode;
    return a.resolved == b.resolved;
}

// "the listing a.LST", "the listing a.LST and the object file a.HEX",
// "the listing a.LST, the object file a.HEX and the symbol file a.sym"
std::string Listed(const std::vector<const CommandFile*>& files) {
    std::string out;
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (k > 0) out += k + 1 == files.size() ? " and " : ", ";
        out += fmt::format("the {} {}", files[k]->noun, files[k]->path.string());
    }
    return out;
}

}  // namespace

Result CheckOutputsApart(const std::vector<CommandFile>& files) {
    std::vector<Identity> ids;
    ids.reserve(files.size());
    for (const CommandFile& f : files) ids.push_back(IdentityOf(f.path));
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i].output || files[i].path.empty()) continue;
        for (std::size_t j = 0; j < files.size(); ++j) {
            // Inputs anywhere, outputs written before this one.
            if (j == i || files[j].path.empty() || (files[j].output && j > i)) continue;
            if (!files[j].output && !ids[j].exists) continue;
            if (!Same(ids[i], ids[j])) continue;
            return {false, fmt::format("{} {} and {} {} are the same file: the {} would overwrite the {}",
                                       files[i].option, files[i].path.string(), files[j].option,
                                       files[j].path.string(), files[i].noun, files[j].noun)};
        }
    }
    return {true, {}};
}

std::string WithFilesWritten(const std::string& error, const std::vector<const CommandFile*>& written,
                             const std::vector<const CommandFile*>& notWritten) {
    std::string out = error;
    if (!written.empty()) out += "; " + Listed(written) + (written.size() == 1 ? " was written" : " were written");
    if (notWritten.empty()) return out;
    const char* verb = notWritten.size() == 1 ? " was not" : " were not";
    if (written.empty()) return out + "; " + Listed(notWritten) + verb + " written";
    return out + ", " + Listed(notWritten) + verb;
}

}  // namespace tolvar::cli
