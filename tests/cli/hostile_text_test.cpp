// tolvar-cli against text that is not what it seems: names whose bytes are
// not UTF-8 in the JSON output, text files that start with a byte-order
// mark, and values full of control bytes or a megabyte long, which every
// message must quote short and on one line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "cli/json_text.h"
#include "disasm/annotation_file.h"
#include "disasm/disassembler.h"
#include "tests/support/temp_dir.h"

using namespace tolvar;

namespace {

struct Result {
    int status;
    std::string out, err;
};

class HostileText : public testing_support::TempDirTest {
protected:
    Result Run(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        const int status = cli::RunCli(args, out, err);
        return {status, out.str(), err.str()};
    }
    // JP 0100 at 0100, as a CP/M image.
    std::string Program() { return Write("p.com", std::string("\xC3\x00\x01", 3)); }
};

// The statement of the first trace entry of `run --trace --json` with the
// symbols of `symbolText`; the whole output must parse.
TEST_F(HostileText, JsonIsJsonWhateverBytesTheNamesHold) {
    const struct {
        const char* what;
        std::string symbols;
        std::string statement;  // as the JSON reader gives it back, UTF-8
    } cases[] = {
        {"Latin-1", "caf\xE9 EQU 0100H\n", "JP    caf\xC3\xA9"},
        {"UTF-8 kept", "caf\xC3\xA9 EQU 0100H\n", "JP    caf\xC3\xA9"},
        {"cut sequence", "x\xC3 EQU 0100H\n", "JP    x\xC3\x83"},
        {"surrogate", "s\xED\xA0\x80 EQU 0100H\n", "JP    s\xC3\xAD\xC2\xA0\xC2\x80"},
        {"stray continuation", "\x80\xBF EQU 0100H\n", "JP    \xC2\x80\xC2\xBF"},
    };
    const std::string program = Program();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sym = Write("s.sym", c.symbols);
        for (const bool trace : {true, false}) {
            std::vector<std::string> args = {"run", program, "--symbols", sym, "--json", "--steps", "2"};
            if (trace) args.push_back("--trace");
            const Result r = Run(args);
            ASSERT_EQ(r.status, cli::kExitOk) << r.err;
            EXPECT_EQ(r.err, "");
            ASSERT_FALSE(r.out.empty());
            EXPECT_EQ(r.out.back(), '\n');
            const auto j = nlohmann::json::parse(r.out, nullptr, false);
            ASSERT_FALSE(j.is_discarded()) << r.out;
            if (trace) {
                EXPECT_EQ(j["trace"][0]["statement"], c.statement);
            }
        }
    }
}

// No JSON output reads annotation files, but their names reach the same
// statements: a table loaded from a Latin-1 file gives JSON all the same.
TEST_F(HostileText, AnnotationNamesGiveJsonToo) {
    AnnotationTable table;
    ASSERT_TRUE(ParseAnnotations("0100 =Gr\xFC\xDF" "e\n0103 =\xA4 sign\n", table, AnnotationLoad::Replace).Ok);
    Machine machine;
    machine.Mem[0x0100] = 0xC3;  // JP 0103
    machine.Mem[0x0101] = 0x03;
    machine.Mem[0x0102] = 0x01;
    std::string statement;
    DisassembleOne(machine.Mem, table, 0x0100, statement);
    const std::string text = cli::JsonText({{"statement", statement}, {"name", table.Name(0x0100)}});
    const auto j = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << text;
    EXPECT_EQ(j["statement"], "JP    \xC2\xA4 sign");
    EXPECT_EQ(j["name"], "Gr\xC3\xBC\xC3\x9F" "e");
}

// A byte-order mark at the start of every text file the tool reads is no
// part of the first line: the first symbol keeps its name, the first
// annotation line reads, the first source line's label is defined.
TEST_F(HostileText, ByteOrderMarksAreSkippedInEveryTextFile) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string program = Program();
    const std::string sym = Write("b.sym", bom + "START EQU 0100H\n");
    const std::string ann = Write("b.ann", bom + "0100 =BEGIN\n");

    Result r = Run({"disasm", program, "--symbols", sym});
    ASSERT_EQ(r.status, cli::kExitOk) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("START   JP    START"), std::string::npos) << r.out;

    r = Run({"disasm", program, "--annotations", ann});
    ASSERT_EQ(r.status, cli::kExitOk) << r.err;
    EXPECT_NE(r.out.find("BEGIN   JP    BEGIN"), std::string::npos) << r.out;

    r = Run({"run", program, "--symbols", sym, "--until", "START", "--trace"});
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("JP    START"), std::string::npos) << r.out;

    const std::string src = Write("b.z80", bom + "LOOP:   JP LOOP\r\n        END\r\n");
    r = Run({"asm", src, "-o", P("b.hex"), "-l", P("b.lst"), "--sym", P("o.sym")});
    ASSERT_EQ(r.status, cli::kExitOk) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Slurp("o.sym"), "LOOP: EQU 00000H\n");
    const std::string listing = Slurp("b.lst");
    EXPECT_EQ(listing.find(bom), std::string::npos);
    EXPECT_NE(listing.find("0000 C30000    LOOP:   JP LOOP\r\n"), std::string::npos) << listing;
}

// Every byte of a message's standard error is printable ASCII or a line
// end, no line is long, and the message names its option or file.
void ExpectShortPlainLines(const Result& r, int status, const std::string& names) {
    EXPECT_EQ(r.status, status);
    EXPECT_NE(r.err.find(names), std::string::npos) << r.err.substr(0, 300);
    std::size_t lineLength = 0, lines = 0;
    for (const char c : r.err) {
        if (c == '\n') {
            ++lines;
            lineLength = 0;
            continue;
        }
        ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << static_cast<int>(static_cast<unsigned char>(c)) << " in "
                                            << r.err.substr(0, 300);
        ASSERT_LE(++lineLength, 300u) << r.err.substr(0, 300);
    }
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 3u) << r.err.substr(0, 600);  // the parser's errors add lines of advice
}

TEST_F(HostileText, MessagesQuoteHostileValuesShortAndEscaped) {
    // Terminal controls, a line end, a Latin-1 byte and a megabyte of text.
    const std::string hostile = "\x1B[2J\r\n\xE9\x7F" + std::string(1 << 20, 'Z');
    const std::string program = Program();
    const struct {
        std::vector<std::string> args;
        const char* names;
    } cases[] = {
        {{"run", program, "--pc", hostile}, "--pc \"\\x1B[2J\\x0D\\x0A\\xE9\\x7FZZ"},
        {{"run", program, "--raw", hostile}, "--raw \""},
        {{"run", program, "--steps", hostile}, "--steps \""},
        {{"run", program, "--max-steps", hostile}, "--max-steps \""},
        {{"run", program, "--until", hostile}, "--until \""},
        {{"run", program, "--break", hostile}, "--break \""},
        {{"run", program, "--break", "100 if A = " + hostile}, "--break \"100 if A = "},
        {{"run", program, "--break", "100 if " + hostile}, "condition column 1: "},
        {{"run", program, "--watch", hostile}, "--watch: watch \""},
        {{"run", program, "--watch", "100:" + hostile}, "--watch: watch \""},
        {{"disasm", program, "--from", hostile}, "--from \""},
        {{"convert", program, P("o.bin"), "--to", hostile}, "--to \""},
        {{"asm", program, "--format", hostile}, "--format"},
        {{"run", program, "--" + hostile}, "tolvar-cli: "},
        {{hostile}, "unknown command '\\x1B[2J"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        const Result r = Run(c.args);
        ExpectShortPlainLines(r, cli::kExitUsage, c.names);
        EXPECT_NE(r.err.find("ZZZ..."), std::string::npos) << r.err.substr(0, 300);
    }
}

// The same for the lines of files: a warning for a symbol file's stray
// line, an error for an annotation file's bad line.
TEST_F(HostileText, FileLinesAreQuotedShortAndEscaped) {
    const std::string program = Program();
    const std::string line = "\x1B]0;title\x07" + std::string(1 << 20, 'Z');
    const std::string sym = Write("h.sym", "A EQU 1\n" + line + "\n");
    Result r = Run({"disasm", program, "--symbols", sym});
    ExpectShortPlainLines(r, cli::kExitOk,
                          sym + ": 1 line not read as symbols, the first line 2: \"\\x1B]0;title\\x07ZZ");
    EXPECT_NE(r.err.find("ZZZ...\"\n"), std::string::npos) << r.err.substr(0, 300);

    const std::string ann = Write("h.ann", "0100 I\n" + line + "\n");
    r = Run({"disasm", program, "--annotations", ann});
    ExpectShortPlainLines(r, cli::kExitUsage, ann + ": line 2: \"\\x1B]0;title\\x07ZZ");
    EXPECT_NE(r.err.find("ZZZ...\" does not start with a hex address\n"), std::string::npos) << r.err.substr(0, 300);
}

// The assembler's messages on standard error quote the operand; the
// listing keeps it whole, as the assembler wrote it.
TEST_F(HostileText, AssemblyMessagesQuoteTheirOperandOnStandardError) {
    const std::string name = "Q" + std::string(1 << 20, 'Z');
    const std::string src = Write("long.z80", "        JP " + name + "\r\n        END\r\n");
    const Result r = Run({"asm", src, "-o", P("long.hex"), "-l", P("long.lst")});
    EXPECT_EQ(r.status, cli::kExitAsmErrors);
    EXPECT_EQ(r.err, src + ":1: ### Undefined Symbol Referenced - Q" + std::string(59, 'Z') + "...\n");
    EXPECT_NE(Slurp("long.lst").find("### Undefined Symbol Referenced - " + name + "\r\n"), std::string::npos);
}

}  // namespace
