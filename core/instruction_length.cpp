#include "core/instruction_length.h"

#include "core/isa.h"

namespace tolvar {

unsigned InstructionLength(const Memory& mem, std::uint16_t address) {
    const std::uint8_t op = mem[address];
    const isa::Instruction& in = isa::Describe(isa::Group::Unprefixed, op);
    if (in.Operand != isa::Shape::Prefix) return in.Length;
    // CB, DD, ED, FD: the next byte's entry in the prefix's group counts the
    // whole instruction (DD CB d op as the DD group's CB entry, 4).
    const std::uint8_t next = mem[static_cast<std::uint16_t>(address + 1)];
    return isa::Describe(isa::GroupAfterPrefix(op), next).Length;
}

}  // namespace tolvar
