// examples/chip/stats.com, a C program compiled for CP/M with sdcc, keeps
// its locals at (IX-n): it prints the right numbers only in Z80 chip mode.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/cli.h"

namespace tolvar {
namespace {

TEST(ChipExample, CompiledCRunsRightOnlyInChipMode) {
    const std::string program = std::string(TOLVAR_SOURCE_DIR) + "/examples/chip/stats.com";
    std::ostringstream out, err;
    EXPECT_EQ(cli::RunCli({"run", program, "--cpm", "--chip"}, out, err), 0);
    EXPECT_EQ(out.str(), "count 10, sum 645, smallest 9, largest 144\r\n");
    EXPECT_EQ(err.str(), "");

    // Unsigned displacements: main's stores miss the structure its helper fills.
    std::ostringstream plainOut, plainErr;
    EXPECT_EQ(cli::RunCli({"run", program, "--cpm", "--steps", "1000000"}, plainOut, plainErr), 0);
    EXPECT_EQ(plainOut.str(), "count 10, sum 645, smallest 65535, largest 0\r\n");
}

}  // namespace
}  // namespace tolvar
