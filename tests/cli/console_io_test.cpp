// Standard input and output that misbehave: an input that is a folder is
// named as such, and an output whose writes take nothing fails the command
// instead of being tried for ever.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "cli/cli.h"
#include "cli/cpm_run.h"
#include "cli/fd_output.h"
#include "common/file_io.h"
#include "tests/support/temp_dir.h"

namespace {

class ConsoleIo : public tolvar::testing_support::TempDirTest {};

TEST_F(ConsoleIo, AFolderAsStandardInputIsNamed) {
    // LD C,1 / CALL 5 / RET: reads a key.
    tolvar::cli::CpmRunRequest request;
    request.image = Write("key.com", std::string("\x0E\x01\xCD\x05\x00\xC9", 6));
    const int folder = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    std::ostringstream out, err;
    tolvar::cli::Io io{out, err};
    const int status = tolvar::cli::RunCpmProgram(request, io, folder);
    ::close(folder);
    EXPECT_EQ(status, tolvar::cli::kExitCpmStopped);
    EXPECT_EQ(err.str(), "tolvar-cli run: the program asks for console input and standard input is a folder\n");
}

TEST_F(ConsoleIo, AnOutputWhoseWritesTakeNothingFails) {
    const std::string com = Write("p.com", std::string("\x3E\x41\x76", 3));
    const std::string hello = Write("hello.com", std::string("\x0E\x02\x1E\x48\xCD\x05\x00\xC9", 8));  // prints H
    const int fd = ::open((dir_ / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const tolvar::WriteCall before =
        tolvar::SetWriteCallForTesting([](int, const void*, std::size_t) -> long { return 0; });
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"disasm", com}, {"run", com}, {"run", hello, "--cpm"}}) {
        SCOPED_TRACE(args[0] + " " + args.back());
        tolvar::cli::FdOutputBuffer buffer(fd);
        std::ostream out(&buffer);
        std::ostringstream err;
        EXPECT_EQ(tolvar::cli::RunCli(args, out, err), tolvar::cli::kExitUsage);
        EXPECT_NE(err.str().find("standard output: write failed"), std::string::npos) << err.str();
    }
    tolvar::SetWriteCallForTesting(before);
    // Written for real, the same buffer carries the text whole.
    {
        tolvar::cli::FdOutputBuffer buffer(fd, 4);
        std::ostream out(&buffer);
        std::ostringstream err;
        EXPECT_EQ(tolvar::cli::RunCli({"disasm", com}, out, err), 0) << err.str();
    }
    ::close(fd);
    EXPECT_EQ(Slurp("out.txt"),
              "        ORG   00100H          ;\r\n"
              "        LD    A,41H           ;0100 3E41\r\n"
              "        HALT                  ;0102 76\r\n");
}

}  // namespace
