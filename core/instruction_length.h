#pragma once
// How many bytes the executor consumes for the instruction at an address,
// as this executor defines it (e.g. ED 63 is two bytes, DD 00 two bytes).
// Used by traces to show an instruction's bytes before it runs.

#include <cstdint>

#include "core/machine.h"

namespace tolvar {

// 1 to 4. Bytes past FFFF are read from 0000 on.
unsigned InstructionLength(const Memory& mem, std::uint16_t address);

}  // namespace tolvar
