// tolvar-cli disasm steered by annotation and symbol files, its output
// assembled again, and asm --sym read by the peers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <fmt/format.h>

#include "asm/file_assembly.h"
#include "cli/cli.h"
#include "disasm/annotation_file.h"
#include "disasm/source_export.h"
#include "disasm/symbol_file.h"
#include "tests/support/temp_dir.h"

using namespace tolvar;

namespace {

class AnnotatedDisasm : public testing_support::TempDirTest {
protected:
    // Each call empties both streams first, so a test that needs earlier output must copy it
    // before running again.
    int Run(std::vector<std::string> args) {
        out_.str("");
        err_.str("");
        return cli::RunCli(args, out_, err_);
    }
    // Assembles `source` with our own assembler and compares the bytes from
    // `first` for `size` with `image`.
    static void ExpectReassembles(const std::string& source, const std::vector<std::uint8_t>& image,
                                  std::uint16_t first, std::size_t size, const std::string& what) {
        auto assembler = std::make_unique<Assembler>();
        auto memory = std::make_unique<Machine>();
        // The origin passed is 0, so the code reaches `first` only through the ORG line in the
        // source itself.
        const AssembledProgram p = AssembleSource(*assembler, source, 0);
        // The first message fails the check and ends it, since the bytes of a source with errors
        // are not worth comparing.
        for (const AssemblyMessage& m : p.Messages) {
            std::istringstream lines(source);
            std::string line;
            for (std::size_t n = 0; n < m.LineNumber && std::getline(lines, line);) ++n;
            ADD_FAILURE() << what << ": line " << m.LineNumber << ": " << m.Text << "\n" << line;
            return;
        }
        StoreCode(p, memory->Mem);
        for (std::size_t i = 0; i < size; ++i) {
            const auto at = static_cast<std::uint16_t>(first + i);
            // One differing byte ends the comparison, because a single wrong length would shift
            // and report everything after it.
            if (memory->Mem[at] != image[i]) {
                ADD_FAILURE() << what << ": byte at " << std::hex << at << " differs";
                return;
            }
        }
    }
    std::string WriteImage(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        return Write(name, std::string(bytes.begin(), bytes.end()));
    }
    std::ostringstream out_, err_;
};

TEST_F(AnnotatedDisasm, RandomAndSteeredImagesReassembleToTheirBytes) {
    // The fixed seed gives the same images and annotations on every run, so a failing round can be
    // repeated.
    std::mt19937 rng(14);
    for (int round = 0; round < 12; ++round) {
        std::vector<std::uint8_t> image(1500);
        for (auto& b : image) b = static_cast<std::uint8_t>(rng());
        const std::string bin = WriteImage("r.bin", image);
        std::vector<std::string> args = {"disasm", bin, "--raw", round % 2 ? "8000" : "0100"};
        // Rounds 0 to 3 run without annotations and rounds 4 to 11 with them; even rounds load at
        // 0100, odd ones at 8000.
        if (round >= 4) {
            // Codes of every kind, names of every kind, some of them unusable
            // as labels, some inside instructions or outside the range.
            std::string ann;
            const char letters[] = "ABISW";
            const std::uint32_t base = round % 2 ? 0x8000 : 0x0100;
            for (int n = 0; n < 40; ++n)
                ann += fmt::format("{:04X} {}\n", base + rng() % 1500, letters[rng() % 5]);
            // Loop and LOOP differ only in case, HL and NOP are a register and an instruction, ABH
            // has the form of a hex number, and others hold a space or start with a digit.
            const char* names[] = {"Loop", "LOOP", "a b", "HL", "NOP", "ABH", "L0000", "_ok_1", "IXTAB", "9lives",
                                   "A_very_long_label_name"};
            // The addresses run from 8 below the image to 11 past its last byte's successor,
            // offsets -8 to 1511 against an image of 0 to 1499.
            for (const char* name : names) ann += fmt::format("{:04X} ={}\n", base - 8 + rng() % 1520, name);
            // Round 11 loads at 8000 and puts its E at 8578, offset 1400; the comparison below
            // then covers just the 1400 bytes before it.
            if (round == 11) ann += fmt::format("{:04X} E\n", base + 1400);
            Write("r.ann", ann);
            args.insert(args.end(), {"--annotations", P("r.ann")});
        }
        ASSERT_EQ(Run(args), 0) << err_.str();
        ExpectReassembles(out_.str(), image, round % 2 ? 0x8000 : 0x0100, round == 11 ? 1400 : image.size(),
                          "round " + std::to_string(round));
    }
}

TEST_F(AnnotatedDisasm, SampleReassembles) {
    const std::string sample = std::string(TOLVAR_SOURCE_DIR) + "/samples/count.com";
    std::ifstream in(sample, std::ios::binary);
    const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in), {}};
    // A sample that could not be opened gives an empty image, and comparing zero bytes would pass
    // without testing anything.
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(Run({"disasm", sample}), 0) << err_.str();
    ExpectReassembles(out_.str(), image, 0x0100, image.size(), "count.com");
}

TEST_F(AnnotatedDisasm, OutsideTargetsAndBadOpcodesStillReassemble) {
    // CALL 0005 (outside), JP 010D (just past the end), JP 0101 (into an
    // operand), an ED opcode with no instruction.
    const std::vector<std::uint8_t> image = {0x3E, 0x01, 0xCD, 0x05, 0x00, 0xC3, 0x0D, 0x01,
                                             0xC3, 0x01, 0x01, 0xED, 0x00};
    // The 13 bytes fill 0100-010C, so --to names the last byte and 010D is the first address
    // outside.
    ASSERT_EQ(Run({"disasm", WriteImage("p.com", image), "--to", "010C"}), 0) << err_.str();
    const std::string out = out_.str();
    // A target that starts no line of its own gets its label from an EQU: 0005 lies below the
    // image, 0101 is the operand of the LD at 0100, and 010D is past the end.
    EXPECT_NE(out.find("L0005   EQU   00005H"), std::string::npos) << out;
    EXPECT_NE(out.find("L0101   EQU   00101H"), std::string::npos) << out;
    EXPECT_NE(out.find("L010D   EQU   0010DH"), std::string::npos) << out;
    EXPECT_NE(out.find("        DB    0EDH,00H        ;010B ED00 "), std::string::npos) << out;
    EXPECT_NE(out.find("        JP    L0101           ;0108 C30101\r\n"), std::string::npos) << out;
    ExpectReassembles(out, image, 0x0100, image.size(), "edges");
}

// What the window shows after loading the files, the CLI renders: the same
// statements (columns 9-30) once its ORG and EQU lines are left out.
TEST_F(AnnotatedDisasm, RendersWhatTheWindowRendersWithTheSameFiles) {
    // Code at 0100-0106 loads HL with 0112 and calls 010C; a word and three bytes follow, then the
    // routine at 010C, whose JR at 0110 goes back 6 from 0112 to 010C, then the text and three
    // zeros.
    const std::vector<std::uint8_t> image = {0x21, 0x12, 0x01, 0xCD, 0x0C, 0x01, 0x76, 0x00, 0x10, 0x01, 0x00, 0x00,
                                       0x7E, 0xB7, 0xC8, 0x23, 0x18, 0xFA, 'H',  'i',  '!',  0x00, 0x00, 0x00};
    const std::string rom = WriteImage("rom.com", image);
    const std::string ann = Write("rom.ann", "0100-0106 I\n0107 W\n0109 B\n010C I\n0112 A\n0115 S\n0118 B\n");
    // Each line uses another spelling: a colon with a $ number, EQU with an H suffix, and an
    // equals sign.
    const std::string sym = Write("rom.sym", "PRINT:\tequ $010C\nMSG EQU 0112H\nVAR = $0107\n");
    ASSERT_EQ(Run({"disasm", rom, "--annotations", ann, "--symbols", sym, "--save-annotations", P("out.ann")}), 0)
        << err_.str();
    const std::string cli = out_.str();

    auto machine = std::make_unique<Machine>();
    for (std::size_t i = 0; i < image.size(); ++i) machine->Mem[static_cast<std::uint16_t>(0x100 + i)] = image[i];
    AnnotationTable window;
    const Result annotations = LoadAnnotationFile(ann, window, AnnotationLoad::Replace);
    ASSERT_TRUE(annotations.Ok) << annotations.Error;
    const SymbolLoadResult symbols = LoadSymbolFile(sym, window);
    ASSERT_TRUE(symbols.Ok) << symbols.Error;
    Disassembler engine(machine->Mem, window);
    // Labels for referenced addresses are generated after both files are loaded and before
    // rendering, so the loaded names are in the table first and the rendered text can use them
    // all.
    NameReferencedAddresses(engine, 0x0100, 0x0117);
    const std::string shown = RenderSource(engine, 0x0100, 0x0117);

    const auto statements = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            // Taking 22 characters from offset 8 drops the label field in front and the address
            // and bytes behind. A line shorter than 8 characters would make substr throw.
            const std::string s = line.substr(8, 22);
            if (s.rfind("ORG ", 0) == 0 || s.rfind("EQU ", 0) == 0) continue;
            out.push_back(s);
        }
        return out;
    };
    EXPECT_EQ(statements(cli), statements(shown)) << cli << "\n" << shown;
    EXPECT_NE(cli.find("        CALL  PRINT"), std::string::npos) << cli;
    EXPECT_NE(cli.find("MSG     DEFB  'H', 'i', '!'"), std::string::npos) << cli;

    // The saved table holds the codes, the loaded names and the generated
    // ones, and steers a second run the same way.
    std::string saved = Slurp("out.ann");
    EXPECT_NE(saved.find("010C =PRINT\n"), std::string::npos) << saved;
    // This run gets no symbol file, so PRINT, MSG and VAR can come only from the saved
    // annotations, and the text must still be identical.
    ASSERT_EQ(Run({"disasm", rom, "--annotations", P("out.ann")}), 0) << err_.str();
    EXPECT_EQ(out_.str(), cli);
}

TEST_F(AnnotatedDisasm, BadFilesStopTheRunWithTheirLine) {
    const std::string rom = WriteImage("rom.com", {0x00});
    const std::string bad = Write("bad.ann", "0100 I\n0100-00FF B\n");
    // The output file exists beforehand, so its unchanged content shows that a bad input file
    // stops the run before anything is written.
    const std::string out = Write("keep.z80", "keep");
    EXPECT_EQ(Run({"disasm", rom, "--annotations", bad, "-o", out}), cli::kExitUsage);
    EXPECT_EQ(err_.str(), "tolvar-cli disasm: " + bad + ": line 2: the range 0100-00FF is reversed\n");
    EXPECT_EQ(Run({"disasm", rom, "--symbols", P("none.sym"), "-o", out}), cli::kExitUsage);
    EXPECT_NE(err_.str().find("none.sym"), std::string::npos);
    EXPECT_EQ(Slurp("keep.z80"), "keep");

    const std::string stray = Write("s.sym", "X EQU 100H\nnot a symbol\n");
    // An unreadable line in a symbol file only warns: the run ends with 0 and X still labels the
    // NOP at 0100. A bad annotation line, as above, ends the run.
    EXPECT_EQ(Run({"disasm", rom, "--symbols", stray}), 0);
    EXPECT_EQ(err_.str(), "tolvar-cli disasm: warning: " + stray +
                              ": 1 line not read as symbols, the first line 2: \"not a symbol\"\n");
    EXPECT_NE(out_.str().find("X       NOP"), std::string::npos) << out_.str();
}

// asm --sym writes a file both peers include, and the reader reads back.
TEST_F(AnnotatedDisasm, AsmWritesSymbolsThePeersInclude) {
    const std::string src = Write("prog.z80",
                                  "        ORG 100H\r\nStart:  LD A,5\r\nLOOP:   JP LOOP\r\nVALUE   EQU 0C000H\r\n"
                                  "A.B     NOP\r\n");
    ASSERT_EQ(Run({"asm", src, "--sym", P("prog.sym")}), 0) << err_.str();
    // Start is written in capitals. LD A,5 takes two bytes, which puts LOOP at 0102, and C000 has
    // a leading zero so that it starts with a digit.
    EXPECT_EQ(Slurp("prog.sym"), "START: EQU 00100H\nLOOP: EQU 00102H\nVALUE: EQU 0C000H\n");
    EXPECT_EQ(err_.str(), "tolvar-cli asm: warning: A.B: not written, not a name other assemblers read\n");

    Write("use.asm", " ORG 0\n include \"prog.sym\"\n DW START,LOOP,VALUE\n");
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // The words 0100, 0102 and C000 stand low byte first.
    const std::string expected("\x00\x01\x02\x01\x00\xC0", 6);
    bool ran = false;
    for (const std::string tool : {"pasmo", "z80asm"}) {
        // A nonzero status means the shell cannot find the tool, and the loop goes on to the other
        // one.
        if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) continue;
        ran = true;
        // Both commands first change to the test directory, where the include finds prog.sym and
        // use.bin is written; the second tool overwrites that file after the first one's is
        // compared.
        const std::string cmd = tool == "pasmo" ? "cd " + dir_.string() + " && pasmo use.asm use.bin"
                                                : "cd " + dir_.string() + " && z80asm -o use.bin use.asm";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << tool;
        EXPECT_EQ(Slurp("use.bin"), expected) << tool;
    }
    // One installed tool is enough; the test counts as skipped only when neither ran.
    if (!ran) GTEST_SKIP() << "neither pasmo nor z80asm is installed (apt-get install pasmo z80asm)";
}

}  // namespace
