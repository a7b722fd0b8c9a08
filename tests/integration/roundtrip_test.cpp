// The assembler and the disassembler hold each other to account.
//
// 1. Every opcode of every table (unprefixed, CB, ED, DD, FD, DD CB, FD CB) is
//    disassembled with the single-line renderer; a documented instruction's
//    statement must assemble back to exactly its bytes, and only undocumented
//    opcodes may come out as a marker.
// 2. Every form the assembler accepts (tests/asm/data/instructions.txt) is
//    assembled, disassembled, and the statement the disassembler gives must
//    have the same mnemonic and assemble to the same bytes.
//
// Generated names such as L0107 read as the address they name: each one the
// statement holds is defined as a symbol before it is assembled.
//
// Where the two differ by design, kByDesign below says so.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "common/hex.h"
#include "core/machine.h"
#include "disasm/annotation.h"
#include "disasm/disassembler.h"

namespace tolvar {
namespace {

// Differences by design between what the disassembler writes and what the
// assembler reads. Each row is checked: the disassembler shows `rendered`
// for the bytes, and the assembler gives `assembled` for the form other
// tools accept for them ("!" when it refuses it).
struct ByDesign {
    const char* bytes;      // an example opcode of the group
    const char* rendered;   // what the disassembler shows (start of the statement)
    const char* source;     // the form other assemblers accept for it, if any
    const char* assembled;  // what the assembler makes of it
    const char* reason;
};
const ByDesign kByDesign[] = {
    {"DD44", " $BAD OPCODE", "LD B,IXH", "!",
     "IX/IY halves (DD/FD with H or L): undocumented; the disassembler marks them, the assembler has no IXH/IXL/IYH/IYL"},
    {"FD7C", " $BAD OPCODE", "LD A,IYH", "!", "as above, for IY"},
    {"CB30", "illop B", "SLL B", "!",
     "CB 30-37 (SLL): undocumented; the disassembler shows \"illop\", the assembler does not support SLL"},
    {"DDCB0500", " #BAD OPCODE  (IX+05H)", "RLC (IX+5),B", "DDCB0506",
     "DD CB d with a register copy: undocumented; marked, and the assembler ignores a rotate's second operand, "
     "so the form gives the documented RLC (IX+5)"},
    {"ED70", " %BAD OPCODE", "IN F,(C)", "!", "ED 70 (IN (C) / IN F,(C)): undocumented; marker, no assembler form"},
    {"ED71", " %BAD OPCODE", "OUT (C),0", "!", "ED 71 (OUT (C),0): undocumented; marker, no assembler form"},
    {"ED4C", " %BAD OPCODE", "NEG", "ED44", "ED mirrors of NEG, RETN and IM: undocumented; marked, NEG is ED 44"},
    {"ED63", " %BAD OPCODE", "LD (1234H),HL", "223412",
     "ED 63 / ED 6B, the long LD (nn),HL / LD HL,(nn): marked; the assembler writes the short forms 22 / 2A"},
};

// The index displacement is an unsigned byte both ways: the disassembler
// writes (IX+FBH) for FB, never (IX-5); the assembler reads (IX+FBH) as FB.
// So a negative displacement written in the source comes back as its
// unsigned byte, an equivalent statement with other text.

bool IsDocumented(const std::vector<std::uint8_t>& b) {
    static const std::set<int> kIndex = {0x09, 0x19, 0x21, 0x22, 0x23, 0x29, 0x2A, 0x2B, 0x34, 0x35, 0x36, 0x39,
                                         0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75,
                                         0x77, 0x7E, 0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE, 0xB6, 0xBE, 0xE1, 0xE3,
                                         0xE5, 0xE9, 0xF9};
    static const std::set<int> kEd = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4D,
                                      0x4F, 0x50, 0x51, 0x52, 0x53, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5E, 0x5F,
                                      0x60, 0x61, 0x62, 0x67, 0x68, 0x69, 0x6A, 0x6F, 0x72, 0x73, 0x78, 0x79, 0x7A,
                                      0x7B, 0xA0, 0xA1, 0xA2, 0xA3, 0xA8, 0xA9, 0xAA, 0xAB, 0xB0, 0xB1, 0xB2, 0xB3,
                                      0xB8, 0xB9, 0xBA, 0xBB};
    switch (b[0]) {
        case 0xCB: return b[1] < 0x30 || b[1] > 0x37;
        case 0xED: return kEd.count(b[1]) != 0;
        case 0xDD:
        case 0xFD:
            if (b[1] == 0xCB) return (b[3] & 7) == 6 && b[3] != 0x36;
            return kIndex.count(b[1]) != 0;
        default: return true;
    }
}

bool IsMarker(const std::string& statement) {
    return statement.find("BAD OPCODE") != std::string::npos || statement.rfind("illop", 0) == 0;
}

std::string HexOf(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    for (std::uint8_t b : bytes) AppendHex2(s, b);
    return s;
}

std::vector<std::uint8_t> BytesOf(const std::string& hex) {
    std::vector<std::uint8_t> v;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        v.push_back(static_cast<std::uint8_t>(HexDigitValue(hex[i]) * 16 + HexDigitValue(hex[i + 1])));
    return v;
}

std::string Mnemonic(const std::string& statement) {
    std::string m;
    for (char c : statement) {
        if (c == ' ' || c == '\t') {
            if (m.empty()) continue;
            break;
        }
        m.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return m;
}

class RoundTrip : public ::testing::Test {
protected:
    std::unique_ptr<Machine> machine = std::make_unique<Machine>();
    AnnotationTable table;
    Assembler assembler;

    // The statement the single-line renderer gives for `bytes` at `address`;
    // `hex` receives the bytes it took.
    std::string Disassemble(const std::vector<std::uint8_t>& bytes, std::uint16_t address, std::string& hex) {
        table.Clear();
        for (std::size_t i = 0; i < bytes.size(); ++i)
            machine->Mem[static_cast<std::uint16_t>(address + i)] = bytes[i];
        std::string statement;
        hex.clear();
        DisassembleOne(machine->Mem, table, address, statement, &hex);
        return statement;
    }

    // Assembles one statement in the final pass; returns the code bytes as
    // hex, or "!" and the messages when the assembler refused it.
    std::string Assemble(const std::string& statement, std::int32_t address,
                         const std::vector<std::pair<std::string, std::int32_t>>& symbols = {}) {
        assembler.ResetAssembler();
        for (const auto& [name, value] : symbols) assembler.DefineSymbol(name, value);
        // Generated names read as the address they name.
        for (std::size_t i = 0; i + 5 <= statement.size(); ++i) {
            const bool start = i == 0 || !std::isalnum(static_cast<unsigned char>(statement[i - 1]));
            const bool end = i + 5 == statement.size() || !std::isalnum(static_cast<unsigned char>(statement[i + 5]));
            if (!start || !end || statement[i] != 'L') continue;
            const auto value = ParseHexAddress(std::string_view(statement).substr(i + 1, 4));
            if (value && std::isxdigit(static_cast<unsigned char>(statement[i + 4])))
                assembler.DefineSymbol(statement.substr(i, 5), *value);
        }
        assembler.FinalPass = true;
        assembler.ErrorText.clear();
        assembler.LocationCounter = address;
        assembler.InstructionLength = 0;
        const std::string result = assembler.AssembleLine("        " + statement);
        if (!assembler.ErrorText.empty()) return "!" + assembler.ErrorText;
        return result.substr(4);
    }
};

TEST_F(RoundTrip, EveryDocumentedOpcodeDisassemblesToAStatementThatAssemblesBack) {
    const std::vector<std::vector<std::uint8_t>> prefixes = {{}, {0xCB}, {0xED}, {0xDD}, {0xFD}, {0xDD, 0xCB, 0x05},
                                                             {0xFD, 0xCB, 0x05}};
    int documented = 0, markers = 0;
    for (const auto& prefix : prefixes) {
        for (int op = 0; op < 256; ++op) {
            std::vector<std::uint8_t> bytes = prefix;
            bytes.push_back(static_cast<std::uint8_t>(op));
            if (prefix.empty() && (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD)) continue;
            if (prefix.size() == 1 && prefix[0] != 0xCB && prefix[0] != 0xED && op == 0xCB) continue;
            for (const int filler : {0x05, 0x34, 0x12}) bytes.push_back(static_cast<std::uint8_t>(filler));
            std::string hex;
            const std::string statement = Disassemble(bytes, 0x0100, hex);
            SCOPED_TRACE(HexOf(bytes) + " -> " + statement);
            if (IsDocumented(bytes)) {
                ++documented;
                EXPECT_FALSE(IsMarker(statement));
                EXPECT_EQ(Assemble(statement, 0x0100), hex);
            } else {
                ++markers;
                EXPECT_TRUE(IsMarker(statement)) << "an undocumented opcode should be marked";
            }
        }
    }
    // Unprefixed, CB, ED, DD and FD, DD CB and FD CB.
    EXPECT_EQ(documented, 252 + 248 + 56 + 2 * 39 + 2 * 31);
    EXPECT_GT(markers, 0);
}

// Each difference by design is real: the disassembler gives the marker and
// the assembler treats the form other tools accept for it as the row says.
TEST_F(RoundTrip, DifferencesByDesignAreWhatTheTableSays) {
    for (const ByDesign& d : kByDesign) {
        SCOPED_TRACE(std::string(d.bytes) + ": " + d.reason);
        std::vector<std::uint8_t> bytes = BytesOf(d.bytes);
        for (const int filler : {0x05, 0x34, 0x12}) bytes.push_back(static_cast<std::uint8_t>(filler));
        std::string hex;
        EXPECT_EQ(Disassemble(bytes, 0x0100, hex).rfind(d.rendered, 0), 0u);
        const std::string code = Assemble(d.source, 0x0100);
        EXPECT_EQ(code.substr(0, std::string(d.assembled) == "!" ? 1 : std::string::npos), d.assembled) << d.source;
    }
}

struct Form {
    std::string where, source, bytes;
    std::int32_t org = 0x0100;
    std::vector<std::pair<std::string, std::int32_t>> symbols;
};

// The accepted forms of the assembler's instruction table: statement |
// bytes | length, with no message.
std::vector<Form> LoadAcceptedForms() {
    std::ifstream in(std::string(TOLVAR_SOURCE_DIR) + "/tests/asm/data/instructions.txt");
    std::vector<Form> forms;
    std::int32_t org = 0x0100;
    std::vector<std::pair<std::string, std::int32_t>> symbols;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        char name[64] = {};
        unsigned value = 0;
        if (std::sscanf(line.c_str(), "@symbol %63s %x", name, &value) == 2) {
            symbols.emplace_back(name, static_cast<std::int32_t>(value));
            continue;
        }
        if (std::sscanf(line.c_str(), "@org %x", &value) == 1) {
            org = static_cast<std::int32_t>(value);
            continue;
        }
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
            fields.push_back(line.substr(start, bar - start));
        fields.push_back(line.substr(start));
        for (std::string& f : fields) {
            const auto b = f.find_first_not_of(" \t\r");
            f = b == std::string::npos ? "" : f.substr(b, f.find_last_not_of(" \t\r") - b + 1);
        }
        if (fields.size() != 3 || fields[1].empty()) continue;  // a rejection, or no code
        forms.push_back({"instructions.txt:" + std::to_string(number), fields[0], fields[1], org, symbols});
    }
    return forms;
}

TEST_F(RoundTrip, EveryAcceptedFormDisassemblesToAnEquivalentStatement) {
    const std::vector<Form> forms = LoadAcceptedForms();
    ASSERT_GT(forms.size(), 400u);
    for (const Form& f : forms) {
        SCOPED_TRACE(f.where + ": " + f.source);
        const std::string code = Assemble(f.source, f.org, f.symbols);
        ASSERT_EQ(code, f.bytes);
        std::string hex;
        const std::string statement = Disassemble(BytesOf(code), static_cast<std::uint16_t>(f.org), hex);
        SCOPED_TRACE("disassembled: " + statement);
        EXPECT_EQ(hex, code) << "the disassembler took another length";
        EXPECT_FALSE(IsMarker(statement));
        EXPECT_EQ(Mnemonic(statement), Mnemonic(f.source));
        EXPECT_EQ(Assemble(statement, f.org), code);
    }
}

}  // namespace
}  // namespace tolvar
