/*
 * Connects the profile options of a run to the files they name: a check before the run and the
 * writing after it. Both steps walk the list that Outputs builds, so they agree on which files are
 * asked for, their order and the names used in messages. The check refuses a bad path before any
 * work is done, yet the write still handles failure, since a folder can change meanwhile. The
 * options must stay the same between the two calls.
 */
#include "cli/run_profile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "cli/command_files.h"
#include "common/file_io.h"
#include "debugger/profile_report.h"
#include "debugger/profiler.h"
#include "disasm/annotation.h"
#include "disasm/annotation_file.h"

namespace tolvar::cli {

namespace fs = std::filesystem;

void AddRunProfileOptions(CLI::App& cmd, RunProfileOptions& opt) {
    cmd.add_option("--profile", opt.profile,
                   "Write the instructions run per address as CSV: address,label,count,tstates")
        ->option_text("FILE");
    cmd.add_option("--profile-calls", opt.calls,
                   "Write the calls per routine as CSV: address,label,calls,inclusive_tstates,exclusive_tstates,"
                   "min_tstates,max_tstates")
        ->option_text("FILE");
    cmd.add_option("--coverage", opt.coverage,
                   "Write an annotation file coding the bytes run as code I and the bytes only read as data B")
        ->option_text("FILE");
}

bool RunProfileRequested(const RunProfileOptions& opt) {
    return !opt.profile.empty() || !opt.calls.empty() || !opt.coverage.empty();
}

namespace {

// Points into the caller's RunProfileOptions, so an Output must not outlive that object.
struct Output {
    const std::string* path;
    const char* option;
    const char* noun;
};

std::vector<Output> Outputs(const RunProfileOptions& opt) {
    std::vector<Output> out;
    if (!opt.profile.empty()) out.push_back({&opt.profile, "--profile", "profile"});
    if (!opt.calls.empty()) out.push_back({&opt.calls, "--profile-calls", "calls profile"});
    if (!opt.coverage.empty()) out.push_back({&opt.coverage, "--coverage", "coverage file"});
    return out;
}

// What a save of `path` would find wrong before it writes anything.
Result Writable(const fs::path& path) {
    std::error_code ec;
    const auto fail = [&](std::string_view reason) { return Result{false, fmt::format("{}: {}", path.string(), reason)}; };
    if (fs::is_directory(path, ec)) return fail("is a folder, not a file");
    // A path where nothing exists yet passes; something else already there, such as a FIFO, is
    // refused.
    if (fs::exists(path, ec) && !fs::is_regular_file(path, ec)) return fail("is not a regular file");
    fs::path dir = path.parent_path();
    // A bare name such as "out.csv" has an empty parent path, which the folder tests below could
    // not use.
    if (dir.empty()) dir = ".";
    if (!fs::is_directory(dir, ec)) return fail("the folder does not exist");
    // The folder's permissions matter rather than the file's, because WriteFileAtomic creates a
    // temporary file there and renames it over the target.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return fail(std::strerror(errno));
    return {true, {}};
}

}  // namespace

Result CheckRunProfileOutputs(const RunProfileOptions& opt, const std::string& image) {
    std::vector<CommandFile> files{{"IMAGE", "image", image, false}};
    for (const Output& o : Outputs(opt)) {
        if (const Result ok = Writable(*o.path); !ok.Ok) return ok;
        files.push_back({o.option, o.noun, *o.path, true});
    }
    return CheckOutputsApart(files);
}

Result WriteRunProfile(const RunProfileOptions& opt, const Profiler& profiler, const Machine& machine,
                       const AnnotationTable& names) {
    std::vector<CommandFile> files;
    for (const Output& o : Outputs(opt)) files.push_back({o.option, o.noun, *o.path, true});
    // Holds pointers into `files`, which is therefore filled completely first: a later push_back
    // could move its elements.
    std::vector<const CommandFile*> written;
    for (std::size_t i = 0; i < files.size(); ++i) {
        Result saved;
        if (files[i].option == "--coverage") {
            AnnotationTable codes;
            CoverageCodes(profiler, machine.Mem, codes);
            saved = SaveAnnotationFile(files[i].path, codes);
        } else {
            saved = WriteFileAtomic(files[i].path, files[i].option == "--profile" ? ProfileCsv(profiler, names)
                                                                                  : CallsCsv(profiler, names));
        }
        if (!saved.Ok) {
            std::vector<const CommandFile*> notWritten;
            // Starts at the file that failed. With all three options given and the calls profile
            // failing (i = 1), `written` holds the profile and `notWritten` the calls profile and
            // the coverage file.
            for (std::size_t k = i; k < files.size(); ++k) notWritten.push_back(&files[k]);
            return {false, WithFilesWritten(saved.Error, written, notWritten)};
        }
        written.push_back(&files[i]);
    }
    return {true, {}};
}

}  // namespace tolvar::cli
