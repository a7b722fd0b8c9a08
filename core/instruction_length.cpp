#include "core/instruction_length.h"

#include "core/isa.h"

namespace tolvar {

unsigned InstructionLength(const Memory& mem, std::uint16_t address) {
    return isa::Decode(mem, address).In->Length;
}

}  // namespace tolvar
