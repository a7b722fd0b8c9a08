#pragma once
// How many bytes the executor consumes for the instruction at an address,
// as this executor defines it (e.g. ED 63 is two bytes, DD 00 two bytes).
// Used by traces to show an instruction's bytes before it runs.

#include <cstdint>

#include "core/machine.h"

namespace tolvar {

// 1 to 4. Bytes past FFFF are read from 0000 on. `chip`: as chip mode
// (MachineState::Chip) runs it: ED 63 is four bytes, DD 26 n three, a DD or
// FD that changes nothing one byte more than the instruction after it, or
// one before another prefix.
unsigned InstructionLength(const Memory& mem, std::uint16_t address, bool chip = false);

}  // namespace tolvar
