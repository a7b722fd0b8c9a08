// Walks tests/disasm/data. Two kinds of file:
//
// opcodes_*.txt: one instruction a line, rendered alone at 0100 over zeroed
// memory with a fresh table:
//     |DDCB0546  |BIT   0,(IX+05H)|
// The first field is both the bytes put at 0100 (hex pairs, spaces ignored)
// and the BytesText expected after "0100 "; the second is the statement
// after the blank label column. The line must take exactly those bytes.
//
// cases_*.txt: scenarios, each a fresh machine and table:
//     case NAME
//     mem ADDR HH HH ...      bytes into memory
//     text ADDR |chars|       characters into memory
//     code ADDR LETTER        the control-code editor
//     name ADDR |NAME|        the symbol editor
//     lines ADDR N            N lines from ADDR (RenderMode back to
//                             instructions), then N lines |BytesText|SourceText|
//     more N                  N more lines of the same run, same form
//     pane PC HEIGHT          the pane for a height in twips, then
//                             |line| for each line (CR LF implied)
//     export START END        the source file, then |line| for each line
//                             (CR LF implied); "(empty)" for no line
//     cursor VALUE            the run's cursor now (hex)
//     symbol ADDR |NAME|      the SymbolName now
//     disasmend VALUE         DisasmEnd now (hex)
// '#' starts a comment line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/hex.h"
#include "workbench/annotation_editor.h"
#include "disasm/disasm_pane.h"
#include "disasm/disassembler.h"
#include "disasm/source_export.h"
#include "workbench/pane_view.h"

namespace fs = std::filesystem;
using namespace tolvar;

namespace {

struct Lines {
    std::vector<std::string> text;
    std::size_t next = 0;
    bool More() const { return next < text.size(); }
    const std::string& Take() { return text[next++]; }
};

Lines ReadLines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    Lines lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.text.push_back(line);
    }
    return lines;
}

// The fields of "|a|b|": {"a", "b"}. The last field runs to the last '|'.
std::vector<std::string> BarFields(const std::string& line, std::size_t count) {
    std::vector<std::string> fields;
    const std::size_t last = line.rfind('|');
    std::size_t pos = line.find('|');
    if (pos == std::string::npos || last == pos) return fields;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t next = k + 1 == count ? last : line.find('|', pos + 1);
        if (next == std::string::npos || next > last) return {};
        fields.push_back(line.substr(pos + 1, next - pos - 1));
        pos = next;
    }
    return fields;
}

std::vector<std::uint8_t> HexBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        const int v = HexDigitValue(c);
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return bytes;
}

std::uint32_t HexValue(const std::string& text) { return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16)); }

std::vector<fs::path> DataFiles(std::string_view prefix) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(TOLVAR_TEST_DATA))
        if (entry.path().filename().string().rfind(prefix, 0) == 0 && entry.path().extension() == ".txt")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(DisasmGolden, OpcodeTables) {
    const auto files = DataFiles("opcodes_");
    ASSERT_FALSE(files.empty());
    auto machine = std::make_unique<Machine>();
    AnnotationTable table;
    for (const auto& file : files) {
        Lines lines = ReadLines(file);
        int rows = 0;
        while (lines.More()) {
            const std::string& line = lines.Take();
            const std::string where = file.filename().string() + ":" + std::to_string(lines.next);
            if (line.empty() || line[0] == '#') continue;
            const auto fields = BarFields(line, 2);
            ASSERT_EQ(fields.size(), 2u) << where;
            const auto bytes = HexBytes(fields[0]);
            ASSERT_FALSE(bytes.empty()) << where;

            machine->Mem.fill(0);
            table.Clear();
            table.DisasmEnd = kNoDisasmEnd;
            for (std::size_t k = 0; k < bytes.size(); ++k) machine->Mem[0x100 + k] = bytes[k];
            Disassembler engine(machine->Mem, table);
            std::int32_t cursor = 0x100;
            std::string bytesText, sourceText;
            engine.DisassembleLine(cursor, bytesText, sourceText);
            EXPECT_EQ(bytesText, "0100 " + fields[0]) << where;
            ASSERT_GE(sourceText.size(), 8u) << where;
            EXPECT_EQ(sourceText.substr(0, 8), "        ") << where;
            EXPECT_EQ(sourceText.substr(8), fields[1]) << where;
            EXPECT_EQ(cursor, 0x100 + static_cast<std::int32_t>(bytes.size())) << where;
            ++rows;
        }
        EXPECT_GT(rows, 0) << file;
    }
}

class Scenario {
public:
    Scenario() : machine_(std::make_unique<Machine>()), engine_(machine_->Mem, table_) {}

    // Runs one command; reads its expectation lines from `lines`.
    void Run(const std::string& line, Lines& lines, const std::string& where) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        if (verb == "mem") {
            std::string addr, rest;
            in >> addr;
            std::getline(in, rest);
            std::uint32_t a = HexValue(addr);
            for (auto b : HexBytes(rest)) machine_->Mem[static_cast<std::uint16_t>(a++)] = b;
        } else if (verb == "text") {
            std::string addr;
            in >> addr;
            const auto fields = BarFields(line, 1);
            ASSERT_EQ(fields.size(), 1u) << where;
            std::uint32_t a = HexValue(addr);
            for (char c : fields[0]) machine_->Mem[static_cast<std::uint16_t>(a++)] = static_cast<std::uint8_t>(c);
        } else if (verb == "code") {
            std::string addr, letter;
            in >> addr >> letter;
            ApplyControlLetter(table_, addr, letter);
        } else if (verb == "name") {
            std::string addr;
            in >> addr;
            const auto fields = BarFields(line, 1);
            ASSERT_EQ(fields.size(), 1u) << where;
            ASSERT_TRUE(SetSymbolName(table_, addr, fields[0])) << where;
        } else if (verb == "lines" || verb == "more") {
            int count = 0;
            if (verb == "lines") {
                std::string addr;
                in >> addr >> count;
                engine_.RenderMode = ControlCode::CodeInstruction;
                cursor_ = static_cast<std::int32_t>(HexValue(addr));
            } else {
                in >> count;
            }
            std::string bytesText, sourceText;
            for (int k = 0; k < count; ++k) {
                ASSERT_TRUE(lines.More()) << where;
                const std::string& expect = lines.Take();
                const auto fields = BarFields(expect, 2);
                ASSERT_EQ(fields.size(), 2u) << where << " line " << k;
                engine_.DisassembleLine(cursor_, bytesText, sourceText);
                EXPECT_EQ(bytesText, fields[0]) << where << " line " << k;
                EXPECT_EQ(sourceText, fields[1]) << where << " line " << k;
            }
        } else if (verb == "pane" || verb == "export") {
            std::string a, b;
            in >> a >> b;
            std::string got;
            if (verb == "pane")
                got = RenderPane(engine_, static_cast<std::uint16_t>(HexValue(a)), PaneLineCount(std::stod(b)));
            else
                got = RenderSource(engine_, static_cast<std::uint16_t>(HexValue(a)),
                                   static_cast<std::uint16_t>(HexValue(b)));
            std::string expect;
            while (lines.More() && !lines.text[lines.next].empty() && lines.text[lines.next][0] == '|') {
                const auto fields = BarFields(lines.Take(), 1);
                ASSERT_EQ(fields.size(), 1u) << where;
                expect += fields[0] + "\r\n";
            }
            if (lines.More() && lines.text[lines.next] == "(empty)") lines.Take();
            EXPECT_EQ(got, expect) << where;
        } else if (verb == "cursor") {
            std::string v;
            in >> v;
            EXPECT_EQ(cursor_, static_cast<std::int32_t>(HexValue(v))) << where;
        } else if (verb == "symbol") {
            std::string addr;
            in >> addr;
            const auto fields = BarFields(line, 1);
            ASSERT_EQ(fields.size(), 1u) << where;
            EXPECT_EQ(table_.Name(static_cast<std::uint16_t>(HexValue(addr))), fields[0]) << where;
        } else if (verb == "disasmend") {
            std::string v;
            in >> v;
            EXPECT_EQ(table_.DisasmEnd, static_cast<std::int32_t>(HexValue(v))) << where;
        } else {
            FAIL() << where << ": unknown command " << verb;
        }
    }

private:
    std::unique_ptr<Machine> machine_;
    AnnotationTable table_;
    Disassembler engine_;
    std::int32_t cursor_ = 0;
};

TEST(DisasmGolden, Scenarios) {
    const auto files = DataFiles("cases_");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        Lines lines = ReadLines(file);
        std::unique_ptr<Scenario> scenario;
        std::string caseName;
        int cases = 0;
        while (lines.More()) {
            const std::string line = lines.Take();
            if (line.empty() || line[0] == '#') continue;
            if (line.rfind("case ", 0) == 0) {
                caseName = line.substr(5);
                scenario = std::make_unique<Scenario>();
                ++cases;
                continue;
            }
            const std::string where =
                file.filename().string() + ":" + std::to_string(lines.next) + " (" + caseName + ")";
            ASSERT_TRUE(scenario) << where << ": command before the first case";
            scenario->Run(line, lines, where);
        }
        EXPECT_GT(cases, 0) << file;
    }
}

}  // namespace
