// tolvar-cli against odd arguments and failing output: every address option
// in every spelling, names that look like options, CP/M images too large
// for memory, a standard output that fails, Ctrl+C during a run.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "tests/support/temp_dir.h"

namespace {

// A standard output on a full device: every write fails.
class FullDevice : public std::streambuf {
protected:
    int overflow(int) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

struct Result {
    int status;
    std::string out, err;
};

class HostileArgs : public tolvar::testing_support::TempDirTest {
protected:
    Result Run(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        const int status = tolvar::cli::RunCli(args, out, err);
        return {status, out.str(), err.str()};
    }
    Result RunToFullDevice(const std::vector<std::string>& args) {
        FullDevice device;
        std::ostream out(&device);
        std::ostringstream err;
        const int status = tolvar::cli::RunCli(args, out, err);
        return {status, "", err.str()};
    }
};

// LD A,05 / HALT at 0100, and a loop that never ends (JR $).
const std::string kProgram("\x3E\x05\x76", 3);
const std::string kLoop("\x18\xFE", 2);

TEST_F(HostileArgs, EveryAddressOptionTakesEverySpelling) {
    const std::string raw = Write("p.raw", kProgram);
    for (const std::string at : {"0100", "0x100", "0X0100", "$100", "100h", "0100H"}) {
        SCOPED_TRACE(at);
        const std::vector<std::vector<std::string>> commands = {
            {"run", raw, "--raw", at, "--steps", "2"},
            {"run", raw, "--raw", "100", "--pc", at, "--steps", "2"},
            {"disasm", raw, "--raw", at},
            {"disasm", raw, "--raw", "100", "--from", at, "--to", at},
            {"convert", raw, P("o.bin"), "--raw", at},
            {"convert", raw, P("o.bin"), "--raw", "100", "--from", at, "--to", "102"},
        };
        for (const auto& args : commands) {
            const Result r = Run(args);
            EXPECT_EQ(r.status, 0) << args[0] << ' ' << args[3] << ": " << r.err;
            if (args[0] == "run") {
                EXPECT_NE(r.out.find("A=05 "), std::string::npos) << r.out;
            }
            if (args[0] == "disasm") {
                EXPECT_NE(r.out.find(";0100 3E05"), std::string::npos) << r.out;
            }
            if (args[0] == "convert") {
                EXPECT_EQ(Slurp("o.bin").substr(8), kProgram);
            }
        }
    }
    for (const std::string bad : {"0x", "$", "12345", "-1", "0x1g"}) {
        for (const std::string cmd : {"run", "disasm"}) {
            const Result r = Run({cmd, raw, "--raw", bad});
            EXPECT_EQ(r.status, tolvar::cli::kExitUsage) << cmd << ' ' << bad;
            EXPECT_NE(r.err.find("--raw \"" + bad + "\" is not an address"), std::string::npos) << r.err;
        }
    }
}

TEST_F(HostileArgs, NamesThatLookLikeOptionsAreExplained) {
    Write("-d.hex", ":0201000076C9BE\r\n");
    const Result missing = Run({"convert", "-d.hex", P("x.bin")});
    EXPECT_EQ(missing.status, tolvar::cli::kExitUsage);
    EXPECT_NE(missing.err.find("'--'"), std::string::npos) << missing.err;
    // And that is the way through.
    const Result through = Run({"convert", "--", P("-d.hex"), P("x.bin")});
    EXPECT_EQ(through.status, 0) << through.err;
    // A mistake with no dash in sight gets no such hint.
    EXPECT_EQ(Run({"convert", P("a.hex")}).err.find("'--'"), std::string::npos);
}

// A CP/M image of more than FF00H bytes would wrap round and overwrite its
// own start: refused alike by every command.
TEST_F(HostileArgs, CpmImagesTooLargeForMemoryAreRefusedEverywhere) {
    const std::string fits = Write("fits.com", std::string(0xFF00, '\x76'));
    const std::string big = Write("big.com", std::string(0xFF01, '\x76'));
    const std::string want = big + ": 65281 bytes of CP/M image do not fit in 0100-FFFF (65280 bytes at most)";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"run", big}, {"disasm", big}, {"convert", big, P("o.hex")}}) {
        const Result r = Run(args);
        EXPECT_EQ(r.status, tolvar::cli::kExitUsage) << args[0];
        EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "o.hex"));
    EXPECT_EQ(Run({"run", fits}).status, 0);
    EXPECT_EQ(Run({"convert", fits, P("o.bin")}).status, 0);
}

// A report that cannot be written is a failure, whichever command makes it.
TEST_F(HostileArgs, AFailingStandardOutputEndsWithStatus2) {
    const std::string raw = Write("p.raw", kProgram);
    const std::string src = Write("p.z80", " ORG 100H\n LD A,5\n END\n");
    const std::vector<std::vector<std::string>> commands = {
        {"run", raw, "--raw", "100"},
        {"disasm", raw, "--raw", "100"},
        {"asm", src, "-o", P("p.hex"), "-l", P("p.lst")},
        {"convert", raw, P("o.hex"), "--raw", "100"},
    };
    for (const auto& args : commands) {
        const Result r = RunToFullDevice(args);
        EXPECT_EQ(r.status, tolvar::cli::kExitUsage) << args[0];
        EXPECT_NE(r.err.find("standard output: write failed"), std::string::npos) << args[0] << ": " << r.err;
    }
}

// A trace of an endless loop onto a full device stops at once rather than
// running (and failing to print) every step asked for.
TEST_F(HostileArgs, TraceToAFullDeviceStopsAtTheFirstFailedWrite) {
    const std::string loop = Write("loop.com", kLoop);
    const Result r = RunToFullDevice({"run", loop, "--trace", "--steps", "18446744073709551615"});
    EXPECT_EQ(r.status, tolvar::cli::kExitUsage);
    EXPECT_NE(r.err.find("write failed"), std::string::npos) << r.err;
}

// Ctrl+C during a long run: the usual report of where it stopped, then 130.
TEST_F(HostileArgs, InterruptedRunReportsWhereItStopped) {
    const std::string loop = Write("loop.com", kLoop);
    struct Case {
        const char* name;
        std::vector<std::string> extra;
    };
    const Case cases[] = {{"plain", {}},
                          {"trace", {"--trace"}},
                          {"debugger", {"--break", "FFFF", "--max-steps", "18446744073709551615"}},
                          {"debugger trace", {"--until", "FFFF", "--trace"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> done{false};
        // Asks again and again: the run clears the request when it starts.
        std::thread ctrlC([&] {
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                tolvar::cli::InterruptRun();
            }
        });
        std::vector<std::string> args = {"run", loop, "--steps", "18446744073709551615"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = Run(args);
        done = true;
        ctrlC.join();
        EXPECT_EQ(r.status, tolvar::cli::kExitInterrupted) << r.err;
        const auto last = r.out.rfind("PC=0100 ");
        ASSERT_NE(last, std::string::npos) << r.out.substr(0, 300);
        EXPECT_NE(r.out.find("\nsteps=", last), std::string::npos);
        EXPECT_NE(r.out.find(" halted=0 stop=interrupt tstates="), std::string::npos) << r.out.substr(last);
        EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    }
    // A run after that one goes to its end.
    EXPECT_EQ(Run({"run", loop, "--steps", "1000"}).status, 0);
}

// The same for a CP/M program on the plain console, with and without a
// step budget and the register lines: it used to run on unstopped.
TEST_F(HostileArgs, InterruptedCpmRunStops) {
    const std::string loop = Write("loop.com", kLoop);
    for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>>{
             {}, {"--regs"}, {"--steps", "18446744073709551615", "--regs"}, {"--", "TAIL"}}) {
        std::atomic<bool> done{false};
        std::thread ctrlC([&] {
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                tolvar::cli::InterruptRun();
            }
        });
        std::vector<std::string> args = {"run", loop, "--cpm"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result r = Run(args);
        done = true;
        ctrlC.join();
        EXPECT_EQ(r.status, tolvar::cli::kExitInterrupted) << r.err;
        EXPECT_NE(r.err.find("interrupted after "), std::string::npos) << r.err;
        if (extra.size() > 1 && extra.back() == "--regs") {
            EXPECT_NE(r.out.find("PC=0100 "), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("\nsteps="), std::string::npos) << r.out;
        }
    }
}

}  // namespace
