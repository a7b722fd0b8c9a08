#include "core/instruction_length.h"

#include "core/isa.h"

namespace tolvar {

unsigned InstructionLength(const Memory& mem, std::uint16_t address, bool chip) {
    if (!chip) return isa::Decode(mem, address).In->Length;
    const isa::Decoded d = isa::Decode(mem, address, isa::kChipInstructions);
    if (d.Kind == isa::Group::Unprefixed || d.In->Length != 1) return d.In->Length;
    // The chip disassembler's lone DD or FD: the chip runs it with the
    // unprefixed instruction after it, or alone before another prefix.
    const std::uint8_t next = mem[static_cast<std::uint16_t>(address + 1)];
    if (next == 0xDD || next == 0xED || next == 0xFD) return 1;
    return 1u + isa::Describe(isa::Group::Unprefixed, next).Length;
}

}  // namespace tolvar
