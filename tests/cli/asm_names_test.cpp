// `tolvar-cli asm` names its listing and object beside the source, by the
// same rule as the window's "Source File" button.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/cli.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class AsmNames : public tolvar::testing_support::TempDirTest {};

TEST_F(AsmNames, DerivedFilesStayBesideTheSource) {
    fs::create_directories(P("proj/src"));
    const std::string unrelated = Write("proj/src.HEX", "someone else's file");
    struct Case {
        const char* source;
        const char* listing;
        const char* object;
    };
    const Case cases[] = {
        {"proj/src/abc", "proj/src/abc.LST", "proj/src/abc.HEX"},  // not proj/src.LST and proj/src.HEX
        {"proj/a.z", "proj/a.z.LST", "proj/a.z.HEX"},              // not the hidden proj/.LST
        {"proj/prog.asm", "proj/prog.LST", "proj/prog.HEX"},
    };
    for (const Case& c : cases) {
        const std::string src = Write(c.source, " NOP\n END\n");
        std::ostringstream out, err;
        EXPECT_EQ(tolvar::cli::RunCli({"asm", src}, out, err), 0) << err.str();
        EXPECT_TRUE(fs::exists(P(c.listing))) << c.source;
        EXPECT_TRUE(fs::exists(P(c.object))) << c.source;
    }
    EXPECT_EQ(Slurp("proj/src.HEX"), "someone else's file");
    EXPECT_FALSE(fs::exists(P("proj/.LST")));
}

}  // namespace
