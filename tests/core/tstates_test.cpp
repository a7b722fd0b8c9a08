// T-states counted by the executor against the published Z80 timings, a
// few cases from every group, both paths of the conditional forms and the
// block repeats' iterations. The setup words are the golden file's
// (cpu_fixture.h); the bytes go at PC = 4000.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/hex.h"
#include "core/cpu.h"
#include "core/multi_step.h"
#include "cpu_fixture.h"

namespace tolvar {
namespace {

struct TimingCase {
    const char* bytes;
    const char* setup;
    std::uint64_t tstates;
};

constexpr TimingCase kCases[] = {
    // Unprefixed
    {"00", "", 4},                       // NOP
    {"41", "", 4},                       // LD B,C
    {"7E", "", 7},                       // LD A,(HL)
    {"36 12", "", 10},                   // LD (HL),n
    {"34", "", 11},                      // INC (HL)
    {"01 34 12", "", 10},                // LD BC,nn
    {"03", "", 6},                       // INC BC
    {"09", "", 11},                      // ADD HL,BC
    {"22 00 90", "", 16},                // LD (nn),HL
    {"3A 00 90", "", 13},                // LD A,(nn)
    {"86", "", 7},                       // ADD A,(HL)
    {"C6 01", "", 7},                    // ADD A,n
    {"27", "", 4},                       // DAA
    {"C3 00 50", "", 10},                // JP nn
    {"C2 00 50", "flags=Z", 10},         // JP NZ, not taken
    {"C2 00 50", "flags=-", 10},         // JP NZ, taken
    {"18 10", "", 12},                   // JR e
    {"20 10", "flags=Z", 7},             // JR NZ, not taken
    {"20 10", "flags=-", 12},            // JR NZ, taken
    {"38 10", "flags=C", 12},            // JR C, taken
    {"10 10", "BC=0100", 8},             // DJNZ, B becomes 0
    {"10 10", "BC=0200", 13},            // DJNZ, jumps
    {"CD 00 50", "SP=8000", 17},         // CALL nn
    {"C4 00 50", "flags=Z SP=8000", 10}, // CALL NZ, not taken
    {"C4 00 50", "flags=- SP=8000", 17}, // CALL NZ, taken
    {"C9", "SP=8000", 10},               // RET
    {"C0", "flags=Z SP=8000", 5},        // RET NZ, not taken
    {"C0", "flags=- SP=8000", 11},       // RET NZ, taken
    {"FF", "SP=8000", 11},               // RST 38H
    {"C5", "SP=8000", 11},               // PUSH BC
    {"C1", "SP=8000", 10},               // POP BC
    {"E3", "SP=8000", 19},               // EX (SP),HL
    {"E9", "", 4},                       // JP (HL)
    {"F9", "", 6},                       // LD SP,HL
    {"D3 10", "", 11},                   // OUT (n),A: no port, published time
    {"DB 10", "", 11},                   // IN A,(n)
    {"F3", "", 4},                       // DI
    {"76", "", 4},                       // HALT
    // CB
    {"CB 00", "", 8},                    // RLC B
    {"CB 06", "", 15},                   // RLC (HL)
    {"CB 46", "", 12},                   // BIT 0,(HL)
    {"CB 7F", "", 8},                    // BIT 7,A
    {"CB C6", "", 15},                   // SET 0,(HL)
    {"CB 30", "", 8},                    // SLL B: skipped, 4 per byte
    // DD / FD
    {"DD 21 34 12", "", 14},             // LD IX,nn
    {"DD 09", "", 15},                   // ADD IX,BC
    {"DD 23", "", 10},                   // INC IX
    {"DD 2A 00 90", "", 20},             // LD IX,(nn)
    {"DD 34 05", "", 23},                // INC (IX+d)
    {"DD 36 05 12", "", 19},             // LD (IX+d),n
    {"FD 7E 05", "", 19},                // LD A,(IY+d)
    {"FD 77 05", "", 19},                // LD (IY+d),A
    {"FD BE 05", "", 19},                // CP (IY+d)
    {"DD E5", "SP=8000", 15},            // PUSH IX
    {"DD E1", "SP=8000", 14},            // POP IX
    {"FD E3", "SP=8000", 23},            // EX (SP),IY
    {"DD E9", "", 8},                    // JP (IX)
    {"DD F9", "", 10},                   // LD SP,IX
    {"DD 44", "", 8},                    // LD B,IXH: skipped here
    {"FD 00", "", 8},                    // FD + other byte
    // DD CB / FD CB
    {"DD CB 05 06", "", 23},             // RLC (IX+d)
    {"DD CB 05 46", "", 20},             // BIT 0,(IX+d)
    {"FD CB 05 FE", "", 23},             // SET 7,(IY+d)
    {"FD CB 05 00", "", 16},             // undocumented op: skipped
    {"DD CB 05 36", "", 16},             // SLL (IX+d): skipped
    // ED
    {"ED 42", "", 15},                   // SBC HL,BC
    {"ED 7A", "", 15},                   // ADC HL,SP
    {"ED 43 00 90", "", 20},             // LD (nn),BC
    {"ED 7B 00 90", "", 20},             // LD SP,(nn)
    {"ED 44", "", 8},                    // NEG
    {"ED 45", "SP=8000", 14},            // RETN
    {"ED 4D", "SP=8000", 14},            // RETI
    {"ED 46", "", 8},                    // IM 0
    {"ED 47", "", 9},                    // LD I,A
    {"ED 5F", "", 9},                    // LD A,R
    {"ED 67", "", 18},                   // RRD
    {"ED 78", "", 12},                   // IN A,(C)
    {"ED 79", "", 12},                   // OUT (C),A
    {"ED A0", "BC=0005", 16},            // LDI
    {"ED A1", "BC=0005", 16},            // CPI
    {"ED A2", "", 16},                   // INI
    {"ED B2", "BC=0005", 16},            // INIR: one pass
    {"ED B3", "BC=0005", 16},            // OTIR: one pass
    {"ED B0", "BC=0001 HL=9000 DE=A000", 16},          // LDIR, one byte
    {"ED B0", "BC=0003 HL=9000 DE=A000", 21 * 2 + 16}, // three bytes
    {"ED B8", "BC=0000 HL=9000 DE=A000", 21 * 65535ull + 16},  // BC = 0: 65,536 bytes
    {"ED B1", "A=07 BC=0004 HL=9000 (9000)=01020304", 21 * 3 + 16},  // CPIR, no match
    {"ED B1", "A=02 BC=0004 HL=9000 (9000)=01020304", 21 + 16},      // match at the second
    {"ED B9", "A=09 BC=0001 HL=9000", 16},             // CPDR, one byte
    {"ED 63 00 90", "", 8},              // second LD (nn),HL: skipped, 2 bytes
    {"ED 00", "", 8},                    // undefined ED
    {"ED 70", "", 8},                    // IN (C): unknown here
};

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

TEST(TStates, PublishedTimingsForEveryGroup) {
    for (const TimingCase& c : kCases) {
        SCOPED_TRACE(std::string(c.bytes) + " ; " + c.setup);
        auto m = test::NewMachine();
        for (const std::string& w : Words(c.setup)) {
            const Result applied = test::ApplyWord(*m, w);
            ASSERT_TRUE(applied.Ok) << applied.Error;
        }
        m->State.PC = 0x4000;
        std::uint16_t at = 0x4000;
        for (const std::string& b : Words(c.bytes))
            m->Mem[at++] = static_cast<std::uint8_t>(HexDigitValue(b[0]) * 16 + HexDigitValue(b[1]));
        m->State.TStates = 7;  // counts on from where it stands
        ExecuteInstruction(*m);
        EXPECT_EQ(m->State.TStates - 7, c.tstates);
    }
}

// Runs count every instruction too, HALT once per step that executes it.
TEST(TStates, RunsAndHaltCount) {
    auto m = test::NewMachine();
    const std::uint8_t program[] = {0x06, 0x03, 0x10, 0xFE, 0x76};  // LD B,3; DJNZ $; HALT
    std::copy(std::begin(program), std::end(program), m->Mem.begin());
    const MultiStepResult r = RunInstructions(*m, 100);
    EXPECT_TRUE(r.Halted);
    EXPECT_EQ(r.Executed, 5u);
    EXPECT_EQ(m->State.TStates, 7u + 13 + 13 + 8 + 4);
    ExecuteInstruction(*m);  // the HALT again: PC stays, 4 more
    EXPECT_EQ(m->State.TStates, 7u + 13 + 13 + 8 + 4 + 4);
}

}  // namespace
}  // namespace tolvar
