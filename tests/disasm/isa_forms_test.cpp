// The disassembler against core/isa.h for every opcode byte of every
// group: the statement is the description's form with the operands filled
// in, and the bytes it takes are the description's length and
// InstructionLength's.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <fmt/format.h>

#include "core/instruction_length.h"
#include "core/isa.h"
#include "disasm/disassembler.h"

namespace tolvar {
namespace {

using isa::Group;

constexpr std::uint16_t kAt = 0x0100;
// The bytes after the opcode (DD/FD CB: d, then the opcode).
constexpr std::uint8_t kD = 0x34, kN1 = 0x34, kN2 = 0x12;

// The form with its operands as the disassembler writes them for the bytes
// above: numbers in hex with H, addresses by their generated names.
std::string FillForm(std::string_view form, const isa::Instruction& in) {
    std::string out;
    for (std::size_t k = 0; k < form.size(); ++k) {
        if (form[k] != '@' || k + 1 == form.size()) {
            out += form[k];
            continue;
        }
        switch (form[++k]) {
        case 'n':  // after d in LD (X+d),n
            out += fmt::format("{:02X}H", in.Operand == isa::Shape::IndexedByte ? kN2 : kN1);
            break;
        case 'w': out += fmt::format("{:04X}H", kN2 << 8 | kN1); break;
        case 'a': out += fmt::format("L{:04X}", kN2 << 8 | kN1); break;
        case 'r': out += fmt::format("L{:04X}", kAt + in.Length + static_cast<std::int8_t>(kN1)); break;
        case 'd': out += fmt::format("{:02X}H", kD); break;
        default: ADD_FAILURE() << "unknown placeholder in " << form; break;
        }
    }
    return out;
}

TEST(InstructionDescription, DisassemblerFormsAndLengthsForEveryOpcode) {
    auto mem = std::make_unique<Memory>();
    auto table = std::make_unique<AnnotationTable>();
    for (unsigned gi = 0; gi < isa::kGroupCount; ++gi) {
        const auto g = static_cast<Group>(gi);
        for (unsigned op = 0; op < 256; ++op) {
            const isa::Instruction& in = isa::Describe(g, static_cast<std::uint8_t>(op));
            if (in.Operand == isa::Shape::Prefix) continue;
            SCOPED_TRACE(fmt::format("{} {:02X}", isa::kGroupNames[gi], op));
            mem->fill(0);
            std::uint16_t at = kAt;
            for (std::uint8_t p : isa::kGroupPrefixes[gi])
                if (p) (*mem)[at++] = p;
            if (g == Group::DDCB || g == Group::FDCB) {
                (*mem)[at++] = kD;
                (*mem)[at++] = static_cast<std::uint8_t>(op);
            } else {
                (*mem)[at++] = static_cast<std::uint8_t>(op);
                (*mem)[at++] = kN1;
                (*mem)[at++] = kN2;
            }
            std::string statement;
            const std::size_t length = DisassembleOne(*mem, *table, kAt, statement);
            EXPECT_EQ(length, in.Length);
            EXPECT_EQ(InstructionLength(*mem, kAt), in.Length);
            EXPECT_EQ(statement, FillForm(in.Form(), in));
        }
    }
}

}  // namespace
}  // namespace tolvar
