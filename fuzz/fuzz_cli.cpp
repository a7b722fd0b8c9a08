// tolvar-cli's argument parsing and commands on arbitrary argument vectors.
// The input is split into arguments at newlines and NUL bytes. Everything
// runs inside a private temporary folder holding a few small images; an
// argument that could name a path outside it (a slash or backslash, "..",
// "~") is dropped, so no run can write anywhere else.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace fs = std::filesystem;

namespace {

fs::path gFolder;

void WriteFile(const char* name, std::string_view bytes) {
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
}

bool Safe(const std::string& arg) {
    return arg.find('/') == std::string::npos && arg.find('\\') == std::string::npos &&
           arg.find("..") == std::string::npos && arg.find('~') == std::string::npos;
}

void RemoveFolder() {
    std::error_code ec;
    fs::remove_all(gFolder, ec);
}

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
    // Keep runs short: a step count of more than five digits is a hang by
    // request, not a fault.
    for (const std::string& a : args) {
        std::size_t digits = 0;
        for (char c : a) {
            digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
            if (digits > 5) return -1;
        }
    }
    ResetFolder();
    std::ostringstream out, err;
    const int status = tolvar::cli::RunCli(args, out, err);
    if (status < 0 || status > 2) __builtin_trap();
    if (status == 2 && err.str().empty()) __builtin_trap();  // a failure says why
    if (fs::current_path() != gFolder) __builtin_trap();
    return 0;
}
