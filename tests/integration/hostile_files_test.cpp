// Files that are not what they seem, handed to every loader, the file
// assembly, the savers and tolvar-cli: a folder, endless devices, a FIFO with
// no writer, a file over the 16 MiB cap, a file that vanished, a file whose
// reads fail, and output paths that name the source. Each must give a clear
// error and change nothing: memory, registers, annotations, existing files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "asm/file_assembly.h"
#include "cli/cli.h"
#include "common/file_io.h"
#include "disasm/disassembler.h"
#include "disasm/source_export.h"
#include "image/images.h"
#include "workbench/box_texts.h"

namespace tolvar {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSource = "        ORG 100H\r\nSTART:  LD A,5\r\n        HALT\r\n        END START\r\n";

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `f`; if it is still blocked after half a minute on `fifo` (a reader
// waiting for a writer), opens the FIFO for writing to set it free, and
// reports the hang instead of hanging the test run.
bool FinishesWithoutWriter(const fs::path& fifo, const std::function<void()>& f) {
    std::atomic<bool> done{false};
    bool rescued = false;
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (done) return;
        rescued = true;
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    f();
    done = true;
    watchdog.join();
    return !rescued;
}

class HostileFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tolvar-hostile-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "folder.hex");
        fifo = dir / "fifo.hex";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        big = dir / "big.hex";
        std::ofstream(big).put(':');
        fs::resize_file(big, kMaxInputFileBytes + 1);  // sparse: costs no disk
        source = dir / "PROG.Z80";
        std::ofstream(source, std::ios::binary) << kSource;

        // A machine with something to lose.
        for (std::size_t i = 0; i < machine->Mem.size(); ++i) machine->Mem[i] = static_cast<std::uint8_t>(i ^ 0x5A);
        machine->State.PC = 0x1234;
        machine->State.SP = 0x8765;
        annotations.SetName(0x0100, "KEEP");
        annotations.SetCode(0x0100, ControlCode::CodeByte);
        memoryBefore = machine->Mem;
    }
    void TearDown() override { fs::remove_all(dir); }

    void ExpectUnchanged() {
        EXPECT_TRUE(machine->Mem == memoryBefore) << "memory changed";
        EXPECT_EQ(machine->State.PC, 0x1234);
        EXPECT_EQ(machine->State.SP, 0x8765);
        EXPECT_EQ(annotations.Name(0x0100), "KEEP");
        EXPECT_EQ(annotations.Code(0x0100), ControlCode::CodeByte);
        EXPECT_EQ(ReadAll(source), kSource);
    }

    // Paths that name no readable regular file, with what they are.
    struct Hostile {
        std::string what;
        fs::path path;
    };
    std::vector<Hostile> HostileInputs() {
        std::vector<Hostile> list = {
            {"a folder", dir / "folder.hex"},
            {"/dev/zero, endless", "/dev/zero"},
            {"/dev/urandom, endless", "/dev/urandom"},
            {"a FIFO with no writer", fifo},
            {"a file over 16 MiB", big},
            {"a file that vanished", dir / "gone.hex"},
        };
        // A file whose reads fail. chmod 000 stops no read for root, so
        // there use a file that opens but cannot be read: /proc/self/mem
        // at offset 0 (an unmapped address) fails every read with EIO.
        const fs::path locked = dir / "locked.hex";
        std::ofstream(locked) << ":00000001FF\r\n";
        fs::permissions(locked, fs::perms::none);
        if (::access(locked.c_str(), R_OK) != 0)
            list.push_back({"a file made unreadable", locked});
        else
            list.push_back({"a file whose reads fail (running as root)", "/proc/self/mem"});
        return list;
    }

    fs::path dir, fifo, big, source;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>();
    AnnotationTable annotations;
    Memory memoryBefore{};
};

TEST_F(HostileFiles, EveryLoaderRefusesAndChangesNothing) {
    using Loader = std::function<ImageResult(const fs::path&)>;
    const std::vector<std::pair<std::string, Loader>> loaders = {
        {"Load Hex", [&](const fs::path& p) { return LoadHex(p, *machine); }},
        {"Load Bin", [&](const fs::path& p) { return LoadBin(p, *machine); }},
        {"Load CPM", [&](const fs::path& p) { return LoadCpm(p, *machine, annotations); }},
    };
    for (const auto& entry : loaders) {
        const std::string& name = entry.first;
        for (const Hostile& h : HostileInputs()) {
            SCOPED_TRACE(name + " on " + h.what);
            ImageResult r;
            EXPECT_TRUE(FinishesWithoutWriter(fifo, [&] { r = entry.second(h.path); })) << "the load blocked";
            EXPECT_FALSE(r.Ok);
            EXPECT_NE(r.Error.find(h.path.string()), std::string::npos) << r.Error;
            EXPECT_FALSE(r.MemoryChanged);
            ExpectUnchanged();
        }
    }
}

TEST_F(HostileFiles, FileAssemblyRefusesAHostileSourceAndWritesNothing) {
    for (const Hostile& h : HostileInputs()) {
        SCOPED_TRACE(h.what);
        Assembler assembler;
        ObjectWriter writer;
        FileAssemblyRequest request{h.path, dir / "OUT.LST", dir / "OUT.HEX", ObjectFormat::Hex, true};
        FileAssemblyResult r;
        EXPECT_TRUE(FinishesWithoutWriter(fifo, [&] {
            r = RunFileAssembly(assembler, *machine, annotations, writer, request);
        })) << "the assembly blocked";
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(AssemblyStatusText(r).rfind("Assembly Failed - ", 0), 0u) << AssemblyStatusText(r);
        EXPECT_FALSE(fs::exists(dir / "OUT.LST"));
        EXPECT_FALSE(fs::exists(dir / "OUT.HEX"));
        ExpectUnchanged();
    }
}

// The assembler never writes over its own source, however the path is
// spelt, and refuses outputs that are not files it may replace.
TEST_F(HostileFiles, FileAssemblyNeverOverwritesItsSourceOrAnOddTarget) {
    fs::create_symlink(source, dir / "link.Z80");
    fs::create_hard_link(source, dir / "hard.Z80");
    const fs::path lst = dir / "PROG.LST", hex = dir / "PROG.HEX";
    const fs::path dotted = dir / "." / "PROG.Z80";
    struct Case {
        const char* what;
        fs::path listing, object;
        const char* reason;  // expected in the status
    };
    const Case cases[] = {
        {"listing is the source", source, hex, "overwrite the source"},
        {"object is the source", lst, source, "overwrite the source"},
        {"listing is the source by another spelling", dotted, hex, "overwrite the source"},
        {"object is a symbolic link to the source", lst, dir / "link.Z80", "overwrite the source"},
        {"object is a hard link to the source", lst, dir / "hard.Z80", "overwrite the source"},
        {"listing and object are one file", lst, lst, "same file"},
        {"listing is a folder", dir / "folder.hex", hex, "folder"},
        {"object is a FIFO", lst, fifo, "not a regular file"},
        {"object is in a missing folder", lst, dir / "missing" / "P.HEX", "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Assembler assembler;
        ObjectWriter writer;
        FileAssemblyRequest request{source, c.listing, c.object, ObjectFormat::Hex, false};
        FileAssemblyResult r;
        EXPECT_TRUE(FinishesWithoutWriter(fifo, [&] {
            r = RunFileAssembly(assembler, *machine, annotations, writer, request);
        })) << "the assembly blocked";
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(AssemblyStatusText(r).find(c.reason), std::string::npos) << AssemblyStatusText(r);
        EXPECT_FALSE(r.ObjectWritten);
        ExpectUnchanged();
        EXPECT_TRUE(fs::is_fifo(fifo));
        EXPECT_TRUE(fs::is_symlink(dir / "link.Z80"));
        EXPECT_TRUE(fs::is_directory(dir / "folder.hex"));
        fs::remove(lst);
    }
}

// A save onto something that is not a regular file refuses and leaves the
// node as it was (a FIFO stays a FIFO, a folder a folder).
TEST_F(HostileFiles, SavesRefuseFoldersAndSpecialFiles) {
    Disassembler engine(machine->Mem, annotations);
    using Saver = std::function<std::string(const fs::path&)>;
    const std::vector<std::pair<std::string, Saver>> savers = {
        {"Save Hex", [&](const fs::path& p) { return SaveHex(p, machine->Mem, 0x0100, 0x01FF).Error; }},
        {"Save Bin", [&](const fs::path& p) { return SaveBin(p, machine->Mem, 0x0100, 0x01FF).Error; }},
        {"Save CPM", [&](const fs::path& p) { return SaveCpm(p, machine->Mem, 0x01FF).Error; }},
        {"Save Source", [&](const fs::path& p) { return SaveSourceFile(p, engine, 0x0100, 0x0110).Error; }},
    };
    for (const auto& entry : savers) {
        const std::string& name = entry.first;
        for (const fs::path& target : {dir / "folder.hex", fifo}) {
            SCOPED_TRACE(name + " onto " + target.string());
            std::string error;
            EXPECT_TRUE(FinishesWithoutWriter(fifo, [&] { error = entry.second(target); })) << "the save blocked";
            EXPECT_NE(error, "");
            EXPECT_TRUE(fs::is_directory(dir / "folder.hex"));
            EXPECT_TRUE(fs::is_fifo(fifo));
        }
    }
    // Nothing but what SetUp made: no temporary file left behind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 4u);  // folder.hex, fifo.hex, big.hex, PROG.Z80
}

// The same inputs through the command line: exit status 2, a message that
// names the file, no output file.
TEST_F(HostileFiles, CliRefusesHostileInputs) {
    for (const Hostile& h : HostileInputs()) {
        const std::string p = h.path.string();
        const std::string out = (dir / "out.txt").string();
        const std::vector<std::vector<std::string>> commands = {
            {"run", p, "--steps", "5"},
            {"run", p, "--raw", "8000"},
            {"disasm", p, "-o", out},
            {"convert", p, (dir / "out.bin").string()},
            {"asm", p, "-l", (dir / "out.lst").string(), "-o", (dir / "out.hex").string()},
        };
        for (auto args : commands) {
            // tolvar-cli asm reads sources up to its own, larger cap: past it
            // the same refusal is expected.
            if (args[0] == "asm" && h.path == big) {
                args[1] = (dir / "big.asm").string();
                std::ofstream(args[1]).put(' ');
                fs::resize_file(args[1], kMaxCliSourceBytes + 1);  // sparse: costs no disk
            }
            SCOPED_TRACE(args[0] + " on " + h.what);
            std::ostringstream o, e;
            int status = -1;
            EXPECT_TRUE(FinishesWithoutWriter(fifo, [&] { status = cli::RunCli(args, o, e); })) << "blocked";
            EXPECT_EQ(status, cli::kExitUsage);
            EXPECT_NE(e.str().find(args[1]), std::string::npos) << e.str();
            for (const char* name : {"out.txt", "out.bin", "out.lst", "out.hex"}) EXPECT_FALSE(fs::exists(dir / name));
        }
    }
}

TEST_F(HostileFiles, CliAssemblerNeverOverwritesItsSource) {
    const std::string src = source.string();
    const std::vector<std::vector<std::string>> commands = {
        {"asm", src, "-l", src},
        {"asm", src, "-o", src},
        {"asm", src, "-o", (dir / "." / "PROG.Z80").string()},
        {"asm", (dir / "P.bin").string(), "--format", "bin"},  // derived object name = the source
    };
    std::ofstream(dir / "P.bin", std::ios::binary) << kSource;
    for (const auto& args : commands) {
        SCOPED_TRACE(args[1] + " " + args[args.size() - 2] + " " + args.back());
        std::ostringstream o, e;
        EXPECT_EQ(cli::RunCli(args, o, e), cli::kExitUsage);
        EXPECT_NE(e.str().find("overwrite the source"), std::string::npos) << e.str();
        EXPECT_EQ(ReadAll(source), kSource);
        EXPECT_EQ(ReadAll(dir / "P.bin"), kSource);
    }
}

// Writing the disassembly over the image it was read from would lose the
// program; the output must name another file.
TEST_F(HostileFiles, CliDisassemblyNeverOverwritesItsImage) {
    const fs::path image = dir / "P.com";
    const std::string program("\x3E\x05\x76", 3);
    std::ofstream(image, std::ios::binary) << program;
    fs::create_symlink(image, dir / "link.com");
    for (const fs::path& output : {image, dir / "." / "P.com", dir / "link.com"}) {
        SCOPED_TRACE(output.string());
        std::ostringstream o, e;
        EXPECT_EQ(cli::RunCli({"disasm", image.string(), "-o", output.string()}, o, e), cli::kExitUsage);
        EXPECT_NE(e.str().find("overwrite the image"), std::string::npos) << e.str();
        EXPECT_EQ(ReadAll(image), program);
    }
}

// Intel HEX files that load, but not as written: a byte-order mark before
// the first record, wrong or missing checksums, extended-address records.
// The bytes load as before; a warning names the first line of each kind.
TEST(HexQuirks, MarksAreSkippedAndDoubtfulRecordsWarned) {
    struct Case {
        const char* what;
        std::string text;
        std::uint16_t at;        // where the first data byte goes
        std::vector<std::string> warns;  // each in the warning; none: no warning
    } cases[] = {
        {"plain", ":020100003E01BE\r\n:00000001FF\r\n", 0x0100, {}},
        {"byte-order mark", "\xEF\xBB\xBF:020100003E01BE\r\n:00000001FF\r\n", 0x0100, {}},
        {"lower-case digits", ":020100003e01be\n", 0x0100, {}},
        {"wrong checksums", ":00000001FF\r\n:020100003E01BF\r\n:00000001FE\r\n", 0x0100,
         {"f.hex: line 2 and 1 more: checksum does not match (loaded as written)"}},
        {"no checksum", ":020100003E01\r\n", 0x0100, {"line 1: checksum"}},
        {"bad end record", ":020100003E01BE\r\n:00000001FE\r\n", 0x0100, {"line 2: checksum"}},
        {"extended linear", ":020000040001F9\r\n:020100003E01BE\r\n", 0x0100,
         {"line 1: extended-address record skipped"}},
        {"extended segment, bad sum", ":020000021000EC\r\n:020100003E01BF\r\n:020000021000EC\r\n", 0x0100,
         {"line 2: checksum", "; f.hex: line 1 and 1 more: extended-address"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = std::make_unique<Machine>();
        const ImageResult r = LoadHexText(c.text, "f.hex", *m);
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.BytesStored, 2u);
        EXPECT_EQ(r.PC, c.at);
        EXPECT_EQ(m->Mem[c.at], 0x3E);
        EXPECT_EQ(m->Mem[c.at + 1], 0x01);
        if (c.warns.empty()) {
            EXPECT_EQ(r.Warning, "");
        }
        for (const std::string& w : c.warns) EXPECT_NE(r.Warning.find(w), std::string::npos) << r.Warning;
    }
}

// tolvar-cli says so on standard error and goes on.
TEST_F(HostileFiles, CliWarnsOfDoubtfulHexRecords) {
    const fs::path hex = dir / "w.hex";
    std::ofstream(hex, std::ios::binary) << ":020100003E01BF\r\n";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"run", hex.string()}, {"disasm", hex.string()}, {"convert", hex.string(), (dir / "w.bin").string()}}) {
        std::ostringstream o, e;
        EXPECT_EQ(cli::RunCli(args, o, e), cli::kExitOk) << args[0] << ": " << e.str();
        EXPECT_NE(e.str().find("tolvar-cli " + args[0] + ": warning: " + hex.string() + ": line 1: checksum"),
                  std::string::npos)
            << e.str();
    }
}

}  // namespace
}  // namespace tolvar
