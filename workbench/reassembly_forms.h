#pragma once
// Which disassembled statements the assembler turns back into their own
// bytes, by instruction form: a table built at compile time from the forms
// of core/isa.h, so that tolvar-cli disasm decides a line's DB fallback
// without assembling the line.
//
// Every form of every group reassembles to its bytes except the byte
// sequences the disassembler marks as no instruction: the " $BAD OPCODE",
// " %BAD OPCODE" and " #BAD OPCODE" markers and "illop" (the SLL slot of
// CB, DD CB and FD CB), none of which the assembler knows as a mnemonic.
// Operand values do not change that: numbers print as hex the assembler
// reads back whatever the digits, index displacements are read as
// unsigned bytes, and a relative target gives back its displacement
// modulo 256, wrapped or not. What does depend on the line is left to the
// renderer (workbench/assembly_export.cpp):
//
//   - a named operand (Names != None) reassembles only when its name is a
//     symbol the assembler knows;
//   - a line cut short at FFFF (its bytes run past the top of memory)
//     covers fewer bytes than its statement assembles to.
//
// tests/workbench/assembly_export_test.cpp checks every entry against the
// assembler with several operand values.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/isa.h"
#include "core/machine.h"

namespace tolvar::reassembly {

// Where a line's named operand is.
enum class NamedOperand : std::uint8_t {
    None,
    Absolute1,  // a little-endian address after the opcode byte
    Absolute2,  // a little-endian address after the prefix and the opcode byte
    Relative,   // e after the opcode byte, from the address after it
};

struct Form {
    bool GivesBytesBack = false;
    std::uint8_t Length = 0;  // bytes of the whole instruction
    NamedOperand Names = NamedOperand::None;
};

namespace detail {

constexpr bool HasPair(std::string_view form, char a, char b) {
    for (std::size_t i = 0; i + 1 < form.size(); ++i)
        if (form[i] == a && form[i + 1] == b) return true;
    return false;
}

constexpr bool StartsWith(std::string_view text, std::string_view head) {
    if (text.size() < head.size()) return false;
    for (std::size_t i = 0; i < head.size(); ++i)
        if (text[i] != head[i]) return false;
    return true;
}

constexpr Form FromDescription(isa::Group group, unsigned op, bool chip) {
    const isa::Instruction& in = chip ? isa::DescribeChip(group, static_cast<std::uint8_t>(op))
                                      : isa::Describe(group, static_cast<std::uint8_t>(op));
    Form f;
    if (in.Operand == isa::Shape::Prefix) return f;  // the next group's entry describes it
    f.Length = in.Length;
    const std::string_view text = in.Form();
    // The markers start with a space; illop is the only other statement
    // whose mnemonic the assembler does not know.
    f.GivesBytesBack = in.Kind != isa::Effect::Skipped && text[0] != ' ' && !StartsWith(text, "illop");
    // In chip mode (read back by the assembler in chip mode) every form
    // but the markers and the duplicates the assembler writes as another
    // opcode.
    if (chip) f.GivesBytesBack = text[0] != ' ' && !isa::ChipDuplicate(group, static_cast<std::uint8_t>(op));
    // The disassembler names the operands its forms write as @a, and @r
    // (only unprefixed forms have one).
    if (HasPair(text, '@', 'a'))
        f.Names = group == isa::Group::Unprefixed ? NamedOperand::Absolute1 : NamedOperand::Absolute2;
    else if (HasPair(text, '@', 'r'))
        f.Names = NamedOperand::Relative;
    return f;
}

using FormTable = std::array<std::array<Form, 256>, isa::kGroupCount>;

constexpr FormTable BuildForms(bool chip) {
    FormTable t{};
    for (unsigned g = 0; g < isa::kGroupCount; ++g)
        for (unsigned op = 0; op < 256; ++op) t[g][op] = FromDescription(static_cast<isa::Group>(g), op, chip);
    return t;
}

}  // namespace detail

inline constexpr detail::FormTable kForms = detail::BuildForms(false);
// Chip mode's lines (isa::kChipInstructions), for the assembler in chip mode.
inline constexpr detail::FormTable kChipForms = detail::BuildForms(true);

static_assert(kForms[static_cast<unsigned>(isa::Group::Unprefixed)][0xC3].GivesBytesBack &&
              kForms[static_cast<unsigned>(isa::Group::Unprefixed)][0xC3].Names == NamedOperand::Absolute1);
static_assert(!kForms[static_cast<unsigned>(isa::Group::CB)][0x30].GivesBytesBack);    // illop B
static_assert(!kForms[static_cast<unsigned>(isa::Group::DDCB)][0x36].GivesBytesBack);  // illop (IX+d)
static_assert(!kForms[static_cast<unsigned>(isa::Group::ED)][0x00].GivesBytesBack);    // %BAD OPCODE

// The form of the instruction at `address`, decoded as the disassembler
// decodes it (prefixes CB, ED, DD, FD, DD CB d op, FD CB d op; wrapping
// at FFFF); `forms` is kChipForms for chip mode's lines.
inline const Form& FormAt(const Memory& memory, std::uint16_t address, const detail::FormTable& forms = kForms) {
    const auto at = [&](unsigned k) { return memory[static_cast<std::uint16_t>(address + k)]; };
    const std::uint8_t first = at(0);
    const Form& plain = forms[static_cast<unsigned>(isa::Group::Unprefixed)][first];
    if (plain.Length != 0) return plain;
    const std::uint8_t op = at(1);
    isa::Group group = isa::GroupAfterPrefix(first);
    if (op == 0xCB && (group == isa::Group::DD || group == isa::Group::FD))
        return forms[static_cast<unsigned>(group == isa::Group::DD ? isa::Group::DDCB : isa::Group::FDCB)][at(3)];
    return forms[static_cast<unsigned>(group)][op];
}

// The address a line's named operand refers to.
inline std::uint16_t NamedAddress(const Memory& memory, std::uint16_t address, NamedOperand names) {
    const auto at = [&](unsigned k) { return memory[static_cast<std::uint16_t>(address + k)]; };
    switch (names) {
    case NamedOperand::Absolute1: return static_cast<std::uint16_t>(at(1) | at(2) << 8);
    case NamedOperand::Absolute2: return static_cast<std::uint16_t>(at(2) | at(3) << 8);
    case NamedOperand::Relative: return static_cast<std::uint16_t>(address + 2 + static_cast<std::int8_t>(at(1)));
    default: return 0;
    }
}

}  // namespace tolvar::reassembly
