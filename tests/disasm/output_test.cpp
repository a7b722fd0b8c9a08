// The parts of the pane and the export that the golden cases do not reach:
// the line-count rule, the range boxes, the file itself and the trace helper.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "disasm/disasm_pane.h"
#include "disasm/source_export.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tolvar;

namespace {

// Each test gets a fresh machine, table and engine besides the temporary directory. The engine is
// built from the machine's memory and the table, so it must stay declared after both: members are
// initialised in declaration order.
class SourceFile : public testing_support::TempDirTest {
protected:
    std::unique_ptr<Machine> machine_ = std::make_unique<Machine>();
    AnnotationTable table_;
    Disassembler engine_{machine_->Mem, table_};
};

// The first line has no label although the JP at 0102 targets it: L0100 is given only when the JP
// is rendered, after the line for 0100 has been written. The range runs one address past the END
// at 0107, which gives the blank last line.
TEST_F(SourceFile, WritesTheExactBytes) {
    const std::uint8_t program[] = {0x3E, 0x41, 0xC3, 0x00, 0x01, 0x48, 0x69};
    std::copy(std::begin(program), std::end(program), machine_->Mem.begin() + 0x0100);
    table_.SetCode(0x0105, ControlCode::CodeAscii);
    table_.SetCode(0x0107, ControlCode::CodeEnd);
    const Result saved = SaveSourceFile(dir_ / "out.z80", engine_, 0x0100, 0x0108);
    ASSERT_TRUE(saved.Ok) << saved.Error;
    EXPECT_EQ(Slurp(dir_ / "out.z80"),
              "        LD    A,41H           ;0100 3E41\r\n"
              "        JP    L0100           ;0102 C30001\r\n"
              "        DEFB  'H', 'i'        ;0105\r\n"
              "                END           ;0107 \r\n"
              "                              ;\r\n");
    EXPECT_EQ(table_.DisasmEnd, 0x0107);
}

// An empty range counts as a successful save, so the old contents must go rather than stay behind.
TEST_F(SourceFile, StartAboveEndEmptiesTheFile) {
    { std::ofstream(dir_ / "old.z80") << "old"; }
    const Result saved = SaveSourceFile(dir_ / "old.z80", engine_, 0x0200, 0x0100);
    ASSERT_TRUE(saved.Ok) << saved.Error;
    EXPECT_EQ(Slurp(dir_ / "old.z80"), "");
}

TEST_F(SourceFile, FailedWriteKeepsTheOldFileAndNamesIt) {
    // The error must carry the file name, so the path has a missing directory above a recognisable
    // name. The next save fails differently: its target is itself a directory.
    const Result missing = SaveSourceFile(dir_ / "missing" / "x.z80", engine_, 0, 0);
    EXPECT_FALSE(missing.Ok);
    EXPECT_NE(missing.Error.find("x.z80"), std::string::npos) << missing.Error;
    EXPECT_FALSE(SaveSourceFile(dir_, engine_, 0, 0).Ok);

    // Root ignores permission bits, so the read-only directory would stop nothing there.
    if (::geteuid() != 0) {
        { std::ofstream(dir_ / "keep.z80") << "old"; }
        ::chmod(dir_.c_str(), 0555);
        // Only the directory is read-only; keep.z80 keeps its own mode. The save must therefore
        // fail because it needs to change the directory, not by opening the old file and
        // truncating it. Write permission is restored afterwards so the directory can be cleaned
        // up.
        EXPECT_FALSE(SaveSourceFile(dir_ / "keep.z80", engine_, 0, 0x10).Ok);
        ::chmod(dir_.c_str(), 0755);
        EXPECT_EQ(Slurp(dir_ / "keep.z80"), "old");
    }
}

TEST_F(SourceFile, ChunksAddUpToTheWholeTextInWholeLines) {
    // 37 is odd, so each run of 256 addresses holds every byte value once, prefixes and bad
    // opcodes included.
    for (std::size_t k = 0; k < 0x400; ++k) machine_->Mem[k] = static_cast<std::uint8_t>(k * 37 + 11);
    const std::string whole = RenderSource(engine_, 0x0000, 0x03FF);
    // The first rendering named the addresses it met. Left in place, those names would show up as
    // labels in the chunked text and make it differ from the whole.
    table_.Clear();
    std::string joined;
    int pieces = 0;
    RenderSourceChunks(
        engine_, 0x0000, 0x03FF,
        [&](std::string_view piece) {
            // A piece must hold at least its CR LF: on an empty one, size() - 2 wraps and substr
            // throws.
            EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n");
            joined.append(piece);
            ++pieces;
        },
        1000);
    EXPECT_EQ(joined, whole);
    // Guards against the text arriving in one piece, which would make the comparison above prove
    // nothing.
    EXPECT_GT(pieces, 10);
}

TEST(DisassembleOne, GivesTextAndLengthWhateverTheCodes) {
    // FBH stays unsigned here because chip mode is off; with it on, the same byte would read
    // IY-05H. The case at FFFF takes its operand bytes from 0000 and 0001, so both the setup and
    // the disassembler must wrap.
    struct Case {
        std::uint16_t at;
        std::vector<std::uint8_t> bytes;
        const char* text;
        const char* hex;
        std::size_t length;
    } cases[] = {
        {0x0100, {0x00}, "NOP", "00", 1},
        {0x0100, {0xFD, 0x7E, 0xFB}, "LD    A,(IY+FBH)", "FD7EFB", 3},
        {0x0100, {0xDD, 0xCB, 0x05, 0x46}, "BIT   0,(IX+05H)", "DDCB0546", 4},
        {0x0100, {0xED, 0x00}, " %BAD OPCODE", "ED00", 2},
        {0xFFFF, {0xC3, 0x00, 0x01}, "JP    L0100", "C30001", 3},
    };
    for (const auto& c : cases) {
        auto machine = std::make_unique<Machine>();
        AnnotationTable table;
        for (std::size_t k = 0; k < c.bytes.size(); ++k)
            machine->Mem[static_cast<std::uint16_t>(c.at + k)] = c.bytes[k];
        table.SetCode(c.at, ControlCode::CodeWord);  // ignored
        table.DisasmEnd = 0;                         // ignored
        std::string text, hex;
        EXPECT_EQ(DisassembleOne(machine->Mem, table, c.at, text, &hex), c.length) << c.text;
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(hex, c.hex);
    }
}

// The silent pass must leave the table as an export leaves it, so the
// export after it equals a second export, whatever the codes and names.
TEST(SourceExport, SilentPassActsLikeAnExport) {
    struct Case {
        const char* what;
        std::uint16_t start, end;
        // A plain function pointer, so the setup lambdas cannot capture anything.
        void (*setUp)(Memory&, AnnotationTable&);
    } cases[] = {
        {"random bytes, instructions only", 0x0000, 0xFFFF, [](Memory&, AnnotationTable&) {}},
        {"a line that jumps to itself", 0x0100, 0x0101,
         [](Memory& m, AnnotationTable&) { m[0x0100] = 0x18, m[0x0101] = 0xFE; }},
        {"names and an I code kept", 0x1000, 0x2FFF,
         [](Memory&, AnnotationTable& t) {
             t.SetName(0x1000, "START");
             t.SetName(0x1234, "A_VERY_LONG_NAME_INDEED");
             t.SetCode(0x1100, ControlCode::CodeInstruction);
         }},
        {"blank lines above an earlier END", 0x8000, 0x80FF,
         [](Memory&, AnnotationTable& t) { t.DisasmEnd = 0x8040; }},
        {"data regions split by the names of the first pass", 0x4000, 0x4FFF,
         [](Memory& m, AnnotationTable& t) {
             t.SetCode(0x4100, ControlCode::CodeAscii);
             t.SetCode(0x4200, ControlCode::CodeStorage);
             t.SetCode(0x4300, ControlCode::CodeWord);
             t.SetCode(0x4400, ControlCode::CodeByte);
             t.SetCode(0x4500, ControlCode::CodeInstruction);
             // The target is 4250, inside the storage run that starts at 4200. Once named, it
             // starts a line of its own, so the second export splits the run where the first did
             // not.
             m[0x4000] = 0xC3, m[0x4001] = 0x50, m[0x4002] = 0x42;  // JP into the DEFS run
         }},
        {"an END inside the range", 0x0000, 0x0FFF,
         [](Memory&, AnnotationTable& t) { t.SetCode(0x0800, ControlCode::CodeEnd); }},
        {"running past FFFF", 0xFFF0, 0xFFFF, [](Memory& m, AnnotationTable&) { m[0xFFFF] = 0xC3; }},
        {"codes of every kind scattered over random bytes", 0x0000, 0xFFFF,
         [](Memory&, AnnotationTable& t) {
             std::mt19937 codes(11);
             // Of the 3000 rounds, 60 can draw the value 6, each with a chance of one in six, so
             // about ten ENDs are expected. The fixed seed makes the sequence the same on every
             // run.
             for (int k = 0; k < 3000; ++k) {
                 const auto at = static_cast<std::uint16_t>(codes());
                 // END rarely, so that most of the range still renders.
                 const auto code = static_cast<ControlCode>(1 + codes() % (k % 50 == 49 ? 6 : 5));
                 t.SetCode(at, code);
                 if (k % 7 == 0) t.SetName(static_cast<std::uint16_t>(codes()), "N" + std::to_string(k));
             }
         }},
    };
    for (const auto& c : cases) {
        auto machine = std::make_unique<Machine>();
        std::mt19937 rng(7);
        for (auto& b : machine->Mem) b = static_cast<std::uint8_t>(rng());
        AnnotationTable twice;
        c.setUp(machine->Mem, twice);
        // Copied after the setup and before any rendering, so both tables start out equal.
        AnnotationTable once = twice;

        Disassembler first(machine->Mem, twice);
        // The text is thrown away; this run is for the names it leaves in the table, which the
        // next one prints as labels.
        RenderSource(first, c.start, c.end);
        const std::string expected = RenderSource(first, c.start, c.end);
        Disassembler engine(machine->Mem, once);
        engine.RenderMode = ControlCode::CodeByte;  // reset by the pass
        NameReferencedAddresses(engine, c.start, c.end);
        EXPECT_EQ(RenderSource(engine, c.start, c.end), expected) << c.what;

        EXPECT_EQ(once.DisasmEnd, twice.DisasmEnd) << c.what;
        // The counter is wider than an address so that it can pass FFFF and end the loop. The
        // ASSERT stops at the first differing name.
        for (std::uint32_t a = 0; a < AnnotationTable::kSize; ++a) {
            const auto at = static_cast<std::uint16_t>(a);
            ASSERT_EQ(once.Name(at), twice.Name(at)) << c.what << " at " << a;
        }
    }
}

// Lines are written into room reserved for the longest name set: a name
// far longer than any line still comes out whole in every rendering.
TEST(SourceExport, AVeryLongNameComesOutWhole) {
    auto machine = std::make_unique<Machine>();
    // FB is -5, counted from 0105 after the JR, which gives 0100. Both targets already have names,
    // so no generated ones replace them.
    const std::uint8_t program[] = {0xCD, 0x00, 0x20, 0x18, 0xFB};  // CALL 2000H; JR to the CALL
    std::copy(std::begin(program), std::end(program), machine->Mem.begin() + 0x0100);
    AnnotationTable table;
    const std::string name(5000, 'N');
    table.SetName(0x2000, name);
    table.SetName(0x0100, "X" + name);
    Disassembler engine(machine->Mem, table);

    const std::string source = RenderSource(engine, 0x0100, 0x0104);
    EXPECT_EQ(source.substr(0, 20), "XNNNNNNNCALL  NNNNNN");
    // The export cuts the label to 8 columns and the whole statement to 30, so 8 + 6 for the
    // mnemonic leaves 16 characters of the operand before the semicolon.
    EXPECT_EQ(source, "XNNNNNNNCALL  " + name.substr(0, 16) + ";0100 CD0020\r\n" + "        JR    X" +
                          name.substr(0, 15) + ";0103 18FB\r\n");
    const std::string pane = RenderPane(engine, 0x0100, 2, "\n");
    // The pane cuts only the label and lets the operand run on. Its bytes field is padded to 14
    // columns, while DisassembleLine below returns it unpadded.
    EXPECT_EQ(pane, "0100 CD0020   XNNNNNNNCALL  " + name + "\n0103 18FB     " + "        JR    X" + name + "\n");
    std::string bytes, statement;
    std::int32_t cursor = 0x0100;
    engine.DisassembleLine(cursor, bytes, statement);
    EXPECT_EQ(statement, "XNNNNNNNCALL  " + name);
    EXPECT_EQ(bytes, "0100 CD0020");
}

}  // namespace

