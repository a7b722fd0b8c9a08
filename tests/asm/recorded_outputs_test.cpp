// Every program in tests/asm/data/programs, assembled in each object format,
// must give the listing file, the listing window text and the object file
// recorded in tests/asm/data/before, byte for byte. The records were made
// before the assembler's internals were reworked; any change to them is a
// change of behaviour.
//
// To record them again (only for an intended change of output):
//   TOLVAR_RECORD_OUTPUTS=1 ./tolvar_asm_tests --gtest_filter='RecordedOutputs.*'

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "asm/file_assembly.h"
#include "common/file_io.h"

namespace tolvar {
namespace {
namespace fs = std::filesystem;

const fs::path kData = TOLVAR_TEST_DATA;

std::string Read(const fs::path& p) {
    TextResult read = ReadWholeFile(p);
    EXPECT_TRUE(read.Ok) << read.Error;
    return std::move(read.Text);
}

// The listing's first line is the source path, which differs between runs.
std::string WithoutFirstLine(const std::string& text) {
    const std::size_t end = text.find("\r\n");
    return end == std::string::npos ? text : text.substr(end + 2);
}

struct Recorded {
    std::string Listing;
    std::string Window;
    std::string Object;
};

Recorded AssembleProgram(const fs::path& source, ObjectFormat format, const fs::path& dir) {
    Assembler assembler;
    Machine machine;
    AnnotationTable annotations;
    ObjectWriter writer;
    FileAssemblyRequest request;
    request.SourcePath = source;
    request.ListingPath = dir / "OUT.LST";
    request.ObjectPath = dir / "OUT.OBJ";
    request.Format = format;
    request.ShowAssembly = true;
    const FileAssemblyResult r = RunFileAssembly(assembler, machine, annotations, writer, request);
    EXPECT_TRUE(r.Ok) << source << ": " << r.Error;
    const std::string listing = Read(request.ListingPath);
    EXPECT_EQ(listing.substr(0, listing.find("\r\n")), source.string());
    return {WithoutFirstLine(listing), r.WindowText, Read(request.ObjectPath)};
}

TEST(RecordedOutputs, EveryProgramInEveryFormat) {
    const bool record = std::getenv("TOLVAR_RECORD_OUTPUTS") != nullptr;
    const fs::path dir = fs::temp_directory_path() / ("tolvar_recorded_" + std::to_string(::getpid()));
    fs::create_directories(dir);

    std::vector<fs::path> programs;
    for (const auto& e : fs::directory_iterator(kData / "programs")) programs.push_back(e.path());
    std::sort(programs.begin(), programs.end());
    ASSERT_GE(programs.size(), 10u);

    const std::pair<ObjectFormat, const char*> formats[] = {
        {ObjectFormat::Hex, "hex"}, {ObjectFormat::Com, "com"}, {ObjectFormat::Bin, "bin"}};
    for (const fs::path& program : programs) {
        for (const auto& [format, name] : formats) {
            SCOPED_TRACE(program.filename().string() + " " + name);
            const Recorded now = AssembleProgram(program, format, dir);
            const fs::path base = kData / "before" / (program.stem().string() + "." + name);
            const std::pair<const std::string*, const char*> parts[] = {
                {&now.Listing, ".lst"}, {&now.Window, ".win"}, {&now.Object, ".obj"}};
            for (const auto& [text, suffix] : parts) {
                const fs::path file = base.string() + suffix;
                if (record) {
                    const Result written = WriteFileAtomic(file, *text);
                    ASSERT_TRUE(written.Ok) << written.Error;
                    continue;
                }
                EXPECT_TRUE(*text == Read(file)) << "differs from " << file;
            }
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace tolvar
