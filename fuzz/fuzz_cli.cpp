// tolvar-cli's argument parsing and commands on arbitrary argument vectors.
// The input is split into arguments at newlines and NUL bytes. Everything
// runs inside a private temporary folder holding a few small images, a
// subfolder and a symbolic link; an argument that could name a path outside
// it (an absolute path, also after a CP/M drive's "D:", a backslash, "..",
// "~") is dropped, so no run can write anywhere else. Paths inside the
// folder, slashes included, are fair game, and so is any step count: a run
// still going after a short while is stopped as Ctrl+C stops it (exit 130),
// so a long run by request is no hang.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "cli/cpm_run.h"

namespace fs = std::filesystem;

namespace {

fs::path gFolder;

void WriteFile(const fs::path& name, std::string_view bytes) {
    std::ofstream f(gFolder / name, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ResetFolder() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(gFolder, ec)) fs::remove_all(entry.path(), ec);
    WriteFile("a.com", std::string_view("\x3E\x05\x3D\x20\xFD\x76", 6));
    WriteFile("a.bin", std::string_view("\x00\x02\x03\x02\x3E\x07\x76\x00", 8));
    WriteFile("a.hex", ":0400000021341276F7\r\n:00000001FF\r\n");
    WriteFile("a.z80", "        ORG 100H\r\nSTART:  LD A,5\r\n        HALT\r\n        END START\r\n");
    fs::create_directory(gFolder / "d", ec);
    WriteFile("d/loop.com", std::string_view("\x18\xFE", 2));  // JR $: runs until stopped
    WriteFile("d/b.hex", "\xEF\xBB\xBF:020000040001F9\r\n:0201000076C9BF\r\n");
    fs::create_symlink("d/b.hex", gFolder / "l.hex", ec);
    // A symbol file and an annotation file for --symbols and --annotations.
    WriteFile("a.sym", "START   EQU 0100H\nLOOP: equ $0102\nVAL = 0x1234 ; c\n");
    WriteFile("a.ann", "0100-0103 I\n0104 B\n0100 =Start\n");
}

// ":/" would map a CP/M drive onto an absolute folder (--drive B:/x).
bool Safe(const std::string& arg) {
    return (arg.empty() || arg.front() != '/') && arg.find('\\') == std::string::npos &&
           arg.find(":/") == std::string::npos &&
           arg.find("..") == std::string::npos && arg.find('~') == std::string::npos;
}

// True when a run was asked for a step count no 64-bit counter holds: the
// digits of every --steps value, against 2^64-1.
bool AsksForMoreStepsThanFit(const std::vector<std::string>& args) {
    for (std::size_t k = 0; k < args.size(); ++k) {
        std::string value;
        if (args[k] == "--steps" && k + 1 < args.size())
            value = args[k + 1];
        else if (args[k].rfind("--steps=", 0) == 0)
            value = args[k].substr(8);
        else
            continue;
        std::size_t start = value.find_first_not_of(" \t+");
        if (start == std::string::npos) continue;
        std::string digits = value.substr(start);
        while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) digits.pop_back();
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        const std::string max = "18446744073709551615";
        if (digits.size() > max.size() || (digits.size() == max.size() && digits > max)) return true;
    }
    return false;
}

void RemoveFolder() {
    std::error_code ec;
    fs::remove_all(gFolder, ec);
}

// Stops a run that goes on for more than a moment, as Ctrl+C would.
class Watchdog {
public:
    Watchdog()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              if (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return done_; })) {
                  while (!done_) {
                      tolvar::cli::InterruptRun();
                      wake_.wait_for(lock, std::chrono::milliseconds(5), [this] { return done_; });
                  }
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "tolvar-fuzz-cli-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    gFolder = pattern;
    fs::current_path(gFolder);
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n' || data[i] == '\0') {
            if (!Safe(current)) return -1;  // not added to the corpus
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (args.size() > 16) return -1;
    ResetFolder();
    std::ostringstream out, err;
    int status;
    {
        Watchdog watchdog;
        status = tolvar::cli::RunCli(args, out, err);
    }
    // A run may also end by its budget, by a CP/M call it cannot serve, or
    // by the watchdog's Ctrl+C.
    const bool run = !args.empty() && args.front() == "run";
    const bool runStatus = status == tolvar::cli::kExitBudget || status == tolvar::cli::kExitCpmStopped ||
                           status == tolvar::cli::kExitInterrupted;
    if (!(run && runStatus) && (status < 0 || status > 2)) __builtin_trap();
    if (status == 2 && err.str().empty()) __builtin_trap();  // a failure says why
    // A step count beyond 64 bits must be refused, never read as another.
    if (status != 2 && AsksForMoreStepsThanFit(args)) __builtin_trap();
    if (fs::current_path() != gFolder) __builtin_trap();
    return 0;
}
