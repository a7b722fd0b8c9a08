// Runs every line of data/instructions.txt:
//
//   bytes ; setup words ; expected words
//
// The bytes go at PC (after the setup), `steps=N` in the setup runs N
// instructions (default 1). The expected machine is the machine before the
// run with the expected words applied, R advanced once per instruction
// unless R is given, and StopRequested false unless halt=1 is given: every
// register, flag and memory byte not named must come out unchanged.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/hex.h"
#include "core/cpu.h"
#include "cpu_fixture.h"

namespace tolvar {
namespace {

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

TEST(GoldenInstructions, EveryLineOfTheTable) {
    std::ifstream file(std::string(TOLVAR_TEST_DATA) + "/instructions.txt");
    ASSERT_TRUE(file) << "cannot open instructions.txt";
    int lineNo = 0, cases = 0;
    for (std::string line; std::getline(file, line);) {
        ++lineNo;
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        SCOPED_TRACE("instructions.txt:" + std::to_string(lineNo) + ": " + line);
        const auto semi1 = line.find(';');
        const auto semi2 = semi1 == std::string::npos ? semi1 : line.find(';', semi1 + 1);
        ASSERT_NE(semi2, std::string::npos) << "need 'bytes ; setup ; expected'";

        auto machine = test::NewMachine();
        unsigned long steps = 1;
        for (const std::string& w : Words(line.substr(semi1 + 1, semi2 - semi1 - 1))) {
            if (w.rfind("steps=", 0) == 0) {
                steps = std::stoul(w.substr(6));
                continue;
            }
            const Result applied = test::ApplyWord(*machine, w);
            ASSERT_TRUE(applied.Ok) << applied.Error;
        }
        std::uint16_t at = machine->State.PC;
        for (const std::string& b : Words(line.substr(0, semi1))) {
            ASSERT_TRUE(b.size() == 2 && HexDigitValue(b[0]) >= 0 && HexDigitValue(b[1]) >= 0) << "bad byte " << b;
            machine->Mem[at++] = static_cast<std::uint8_t>(HexDigitValue(b[0]) * 16 + HexDigitValue(b[1]));
        }

        auto expected = std::make_unique<Machine>(*machine);
        expected->State.R = static_cast<std::uint8_t>((machine->State.R + steps) & 0x7F);
        expected->State.StopRequested = false;
        for (const std::string& w : Words(line.substr(semi2 + 1))) {
            const Result applied = test::ApplyWord(*expected, w);
            ASSERT_TRUE(applied.Ok) << applied.Error;
        }

        Cpu cpu(*machine);
        for (unsigned long k = 0; k < steps; ++k) cpu.ExecuteInstruction();
        EXPECT_EQ(test::DiffMachines(*expected, *machine), "");
        ++cases;
    }
    EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace tolvar
