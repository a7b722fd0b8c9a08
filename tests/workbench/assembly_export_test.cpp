// tolvar-cli disasm's source renderer decides per line whether a statement
// gives its bytes back from a table of forms (workbench/reassembly_forms.h)
// and the line's bytes, not by assembling it. These tests hold the table
// to the assembler: every form of every group with several operand
// values, then whole renderings against the reference renderer that
// assembles every statement.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include <fmt/format.h>

#include "asm/assembler.h"
#include "common/hex.h"
#include "core/isa.h"
#include "disasm/annotation.h"
#include "disasm/disassembler.h"
#include "workbench/assembly_export.h"
#include "workbench/reassembly_forms.h"

namespace tolvar {
namespace {

// The bytes of one instruction of `group` with opcode `op`, the bytes after
// the opcode (for DD CB / FD CB: the displacement) being b1 and b2.
std::vector<std::uint8_t> InstructionBytes(isa::Group group, unsigned op, std::uint8_t b1, std::uint8_t b2) {
    const auto o = static_cast<std::uint8_t>(op);
    switch (group) {
    case isa::Group::Unprefixed: return {o, b1, b2, 0};
    case isa::Group::CB: return {0xCB, o, b1, b2};
    case isa::Group::DD: return {0xDD, o, b1, b2};
    case isa::Group::FD: return {0xFD, o, b1, b2};
    case isa::Group::ED: return {0xED, o, b1, b2};
    case isa::Group::DDCB: return {0xDD, 0xCB, b1, o};
    default: return {0xFD, 0xCB, b1, o};
    }
}

// "L" and four hex digits, the name the disassembler gives a nameless
// address.
bool HoldsGeneratedName(std::string_view statement) {
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    for (std::size_t i = 0; i + 5 <= statement.size(); ++i)
        if (statement[i] == 'L' && hex(statement[i + 1]) && hex(statement[i + 2]) && hex(statement[i + 3]) &&
            hex(statement[i + 4]))
            return true;
    return false;
}

// Every form of every group, default or chip mode, rendered and assembled
// in that mode.
void CheckEveryFormAgainstTheAssembler(bool chip) {
    // Operand bytes: displacements and immediates 00 7F 80 A0 FF; words and
    // addresses 0000 127F AB80 FFFF 7FA0 8034.
    constexpr std::uint8_t kOperands[][2] = {{0x00, 0x00}, {0x7F, 0x12}, {0x80, 0xAB},
                                             {0xFF, 0xFF}, {0xA0, 0x7F}, {0x34, 0x80}};
    // Relative targets below 0000 and above FFFF wrap.
    constexpr std::uint16_t kAddresses[] = {0x4000, 0x0000, 0xFF00};
    auto memory = std::make_unique<Memory>();
    Assembler assembler;
    assembler.FinalPass = true;
    assembler.Chip = chip;
    const reassembly::detail::FormTable& forms = chip ? reassembly::kChipForms : reassembly::kForms;
    AnnotationTable table;
    std::string statement, bytesText, input;
    int checked = 0, givingBack = 0;
    for (unsigned g = 0; g < isa::kGroupCount; ++g) {
        const auto group = static_cast<isa::Group>(g);
        for (unsigned op = 0; op < 256; ++op) {
            if (isa::Describe(group, static_cast<std::uint8_t>(op)).Operand == isa::Shape::Prefix) continue;
            for (const auto& operand : kOperands) {
                for (const std::uint16_t address : kAddresses) {
                    const auto bytes = InstructionBytes(group, op, operand[0], operand[1]);
                    for (std::size_t k = 0; k < bytes.size(); ++k)
                        (*memory)[static_cast<std::uint16_t>(address + k)] = bytes[k];
                    const reassembly::Form& form = reassembly::FormAt(*memory, address, forms);
                    const std::string where = fmt::format("{} {:02X} ({:02X} {:02X}) at {:04X}",
                                                          isa::kGroupNames[g], op, operand[0], operand[1], address);

                    statement.clear();
                    bytesText.clear();
                    const std::size_t length = DisassembleOne(*memory, table, address, statement, &bytesText, chip);
                    ASSERT_EQ(form.Length, length) << where;

                    // The operand the form says is named is the one name the
                    // statement holds.
                    const std::uint16_t named = reassembly::NamedAddress(*memory, address, form.Names);
                    char name[AnnotationTable::kGeneratedLength];
                    AnnotationTable::GeneratedName(named, name);
                    const std::string_view nameText(name, sizeof name);
                    if (form.Names != reassembly::NamedOperand::None) {
                        ASSERT_TRUE(table.HasName(named)) << where;
                        ASSERT_NE(statement.find(nameText), std::string::npos) << where << ": " << statement;
                    } else {
                        ASSERT_FALSE(HoldsGeneratedName(statement)) << where << ": " << statement;
                    }

                    // Assembled as the renderer writes it, with the name as a
                    // symbol.
                    assembler.ResetAssembler();
                    if (form.Names != reassembly::NamedOperand::None) assembler.Symbols.Define(nameText, named);
                    input = "        " + statement + " ;";
                    assembler.ErrorText.clear();
                    assembler.InstructionLength = 0;
                    assembler.LocationCounter = address;
                    assembler.AssembleLine(input);
                    const bool givesBack = assembler.ErrorText.empty() && assembler.ObjectText() == bytesText;
                    EXPECT_EQ(form.GivesBytesBack, givesBack)
                        << where << ": \"" << statement << "\" -> " << assembler.ObjectText() << " "
                        << assembler.ErrorText;
                    table.ClearAddress(named);
                    ++checked;
                    givingBack += givesBack;
                }
            }
        }
    }
    // 7 groups less the prefix entries (CB DD ED FD, DD CB, FD CB), 6
    // operands, 3 addresses; most of DD and FD is not an instruction.
    EXPECT_EQ(checked, (7 * 256 - 6) * 6 * 3);
    EXPECT_GT(givingBack, checked / 3);
}

TEST(ReassemblyForms, EveryFormOfEveryGroupAgreesWithTheAssembler) { CheckEveryFormAgainstTheAssembler(false); }

TEST(ReassemblyForms, EveryChipFormAgreesWithTheChipAssembler) { CheckEveryFormAgainstTheAssembler(true); }

// --- Whole renderings against the reference ---

struct Rendering {
    std::string Text;
    std::string Names;  // the caller's table afterwards: every name, and DisasmEnd
};

Rendering Render(const Memory& memory, const AnnotationTable& table, std::uint16_t start, std::uint16_t end,
                 ReassemblyCheck check, bool chip = false) {
    AnnotationTable copy(table);
    Rendering r;
    RenderAssemblySource(memory, copy, start, end, [&](std::string_view piece) { r.Text.append(piece); }, check,
                         chip);
    for (std::uint32_t a = 0; a < AnnotationTable::kSize; ++a)
        if (copy.HasName(static_cast<std::uint16_t>(a)))
            r.Names += fmt::format("{:04X}={}\n", a, copy.Name(static_cast<std::uint16_t>(a)));
    r.Names += fmt::format("end={}\n", copy.DisasmEnd);
    return r;
}

void ExpectSameAsReference(const Memory& memory, const AnnotationTable& table, std::uint16_t start,
                           std::uint16_t end, const std::string& what, bool chip = false) {
    const Rendering reference = Render(memory, table, start, end, ReassemblyCheck::Assembler, chip);
    const Rendering fast = Render(memory, table, start, end, ReassemblyCheck::FormTable, chip);
    ASSERT_FALSE(reference.Text.empty()) << what;
    if (fast.Text != reference.Text) {
        // The first line that differs, rather than megabytes of text.
        std::size_t at = 0;
        while (at < fast.Text.size() && at < reference.Text.size() && fast.Text[at] == reference.Text[at]) ++at;
        const std::size_t from = reference.Text.rfind('\n', at) == std::string::npos ? 0 : reference.Text.rfind('\n', at) + 1;
        ADD_FAILURE() << what << ": differs at " << at << "\nreference: " << reference.Text.substr(from, 160)
                      << "\ntable:     " << fast.Text.substr(from, 160);
    }
    EXPECT_EQ(fast.Names, reference.Names) << what;
}

std::unique_ptr<Memory> RandomMemory(unsigned seed) {
    auto memory = std::make_unique<Memory>();
    std::mt19937 random(seed);
    for (auto& b : *memory) b = static_cast<std::uint8_t>(random());
    return memory;
}

TEST(AssemblySourceRendering, RandomBytesMatchTheReference) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const auto memory = RandomMemory(seed);
        AnnotationTable table;
        ExpectSameAsReference(*memory, table, 0x0000, 0xFFFF, fmt::format("seed {} whole", seed));
        // A part of memory: targets outside it become EQU lines.
        ExpectSameAsReference(*memory, table, static_cast<std::uint16_t>(0x1000 * seed), 0x7FFF,
                              fmt::format("seed {} part", seed));
    }
    // The last instruction cut at FFFF, as words and storage are below.
    auto memory = RandomMemory(9);
    for (const unsigned first : {0xC3u, 0xDDu, 0x18u, 0xEDu, 0x01u}) {
        (*memory)[0xFFFE] = static_cast<std::uint8_t>(first);
        (*memory)[0xFFFF] = 0xCB;
        AnnotationTable table;
        ExpectSameAsReference(*memory, table, 0xFF00, 0xFFFF, fmt::format("cut {:02X}", first));
    }
}

TEST(AssemblySourceRendering, ChipModeRandomBytesMatchTheReference) {
    for (unsigned seed = 1; seed <= 2; ++seed) {
        const auto memory = RandomMemory(seed);
        AnnotationTable table;
        ExpectSameAsReference(*memory, table, 0x0000, 0xFFFF, fmt::format("chip seed {} whole", seed), true);
    }
    auto memory = RandomMemory(9);
    for (const unsigned first : {0xDDu, 0xFDu, 0xEDu}) {
        (*memory)[0xFFFE] = static_cast<std::uint8_t>(first);
        (*memory)[0xFFFF] = 0xCB;
        AnnotationTable table;
        ExpectSameAsReference(*memory, table, 0xFF00, 0xFFFF, fmt::format("chip cut {:02X}", first), true);
    }
}

TEST(AssemblySourceRendering, InstructionMixMatchesTheReference) {
    auto memory = std::make_unique<Memory>();
    std::mt19937 random(2);
    const auto b = [&] { return static_cast<std::uint8_t>(random()); };
    std::vector<std::uint8_t> out;
    while (out.size() < 0x10000) {
        switch (random() % 16) {
        case 0: case 1: case 2: out.push_back(static_cast<std::uint8_t>(0x40 + random() % 0x36)); break;
        case 3: case 4: out.push_back(static_cast<std::uint8_t>(0x80 + random() % 0x40)); break;
        case 5: out.insert(out.end(), {static_cast<std::uint8_t>(0x06 + 8 * (random() % 8)), b()}); break;
        case 6: out.insert(out.end(), {0x21, b(), b()}); break;
        case 7: out.insert(out.end(), {0xC3, b(), b()}); break;
        case 8: out.insert(out.end(), {0xCD, b(), b()}); break;
        case 9: out.insert(out.end(), {static_cast<std::uint8_t>(0x18 + 8 * (random() % 5)), b()}); break;
        case 10: out.insert(out.end(), {0xDD, 0x7E, b()}); break;
        case 11: out.insert(out.end(), {0xFD, 0x77, b()}); break;
        case 12: out.insert(out.end(), {0xCB, b()}); break;
        case 13: out.insert(out.end(), {0xED, 0xB0}); break;
        case 14: out.insert(out.end(), {0xED, 0x5B, b(), b()}); break;
        default: out.push_back(0xC9); break;
        }
    }
    std::copy_n(out.begin(), 0x10000, memory->begin());
    AnnotationTable table;
    ExpectSameAsReference(*memory, table, 0x0000, 0xFFFF, "mix");
    ExpectSameAsReference(*memory, table, 0x8000, 0x80FF, "mix part");
    // A range that starts past its end, as --from past an image's last byte.
    ExpectSameAsReference(*memory, table, 0x0080, 0x0003, "backwards");
    ExpectSameAsReference(*memory, table, 0xFFFF, 0x0000, "backwards whole");
}

TEST(AssemblySourceRendering, DataRegionsMatchTheReference) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        auto memory = RandomMemory(100 + seed);
        std::mt19937 random(seed);
        AnnotationTable table;
        // Text with the characters the DEFB items and the scanner treat
        // specially, zero runs for storage, and codes of every kind.
        constexpr std::string_view kText = "It's \"quoted\", a;b 'x' ''' 0DH,\r\n\t~";
        for (std::uint32_t a = 0; a < 0x10000; a += 0x100) {
            const auto at = static_cast<std::uint16_t>(a);
            switch ((a >> 8) % 8) {
            case 0:
                for (std::size_t k = 0; k < 0x80; ++k)
                    (*memory)[static_cast<std::uint16_t>(at + k)] =
                        static_cast<std::uint8_t>(kText[(k + random()) % kText.size()]);
                table.SetCode(at, ControlCode::CodeAscii);
                break;
            case 1:
                std::fill_n(memory->begin() + at, 0x40, 0);
                table.SetCode(at, ControlCode::CodeStorage);
                if (random() % 2) (*memory)[static_cast<std::uint16_t>(at + 0x20)] = 1;  // not all zero
                table.SetCode(static_cast<std::uint16_t>(at + 0x40), ControlCode::CodeInstruction);
                break;
            case 2: table.SetCode(at, ControlCode::CodeByte); break;
            case 3: table.SetCode(at, ControlCode::CodeWord); break;
            default: table.SetCode(at, ControlCode::CodeInstruction); break;
            }
            // Names end ASCII and storage runs.
            if (random() % 3 == 0) table.SetName(static_cast<std::uint16_t>(at + 0x10 + random() % 0x40), "");
            if (random() % 3 == 0) table.NameIfNameless(static_cast<std::uint16_t>(at + 0x10 + random() % 0x40));
        }
        ExpectSameAsReference(*memory, table, 0x0000, 0xFFFF, fmt::format("data seed {}", seed));

        // Runs cut at FFFF: storage (a run of the whole memory too), words, text.
        for (const ControlCode code : {ControlCode::CodeStorage, ControlCode::CodeWord, ControlCode::CodeAscii}) {
            AnnotationTable top;
            top.SetCode(0xFFFB, code);
            std::fill(memory->begin() + 0xFFF0, memory->end(), code == ControlCode::CodeAscii ? 'A' : 0);
            ExpectSameAsReference(*memory, top, 0xFFF0, 0xFFFF, fmt::format("top {}", static_cast<int>(code)));
        }
        auto zeros = std::make_unique<Memory>();
        AnnotationTable all;
        all.SetCode(0x0000, ControlCode::CodeStorage);
        ExpectSameAsReference(*zeros, all, 0x0000, 0xFFFF, "storage of all memory");
        all.SetCode(0x0000, ControlCode::CodeNone);
        all.SetCode(0x1234, ControlCode::CodeStorage);
        ExpectSameAsReference(*zeros, all, 0x1234, 0xFFFF, "storage wrapping");

        // END lines: blank lines after them.
        table.SetCode(0xC000, ControlCode::CodeEnd);
        ExpectSameAsReference(*memory, table, 0x8000, 0xFFFF, fmt::format("end seed {}", seed));
    }
}

TEST(AssemblySourceRendering, NamesFromSymbolsMatchTheReference) {
    const auto memory = RandomMemory(7);
    AnnotationTable table;
    // Names the assembler reads back, long ones, and ones it does not:
    // registers, conditions, mnemonics, numbers, another address's
    // generated name, repeats apart from case, characters outside names.
    const char* const kNames[] = {"START",    "loop",     "LongName8", "Lengthy_Name_12", "HL",   "ixh", "nz",
                                  "ld",       "ABH",      "101B",      "L0000",           "Start", "l3000", "a b",
                                  "x;y",      "x'y",      "_under",    "Eightchr",        "SEVENch", "DEFB", "IXFOO"};
    std::mt19937 random(3);
    for (int round = 0; round < 40; ++round)
        for (const char* name : kNames) table.SetName(static_cast<std::uint16_t>(random()), name);
    table.SetName(0x3000, "l3000");
    ExpectSameAsReference(*memory, table, 0x0000, 0xFFFF, "symbols");
    ExpectSameAsReference(*memory, table, 0x2000, 0x5FFF, "symbols part");
}

TEST(AssemblySourceRendering, MoreNamesThanTheSymbolTableHoldsMatchTheReference) {
    const auto memory = RandomMemory(11);
    AnnotationTable table;
    for (std::uint32_t a = 0; a < 0x10000; a += 3) table.SetName(static_cast<std::uint16_t>(a), fmt::format("N{}", a));
    ExpectSameAsReference(*memory, table, 0x0000, 0xFFFF, "full symbol table");
}

}  // namespace
}  // namespace tolvar
