#pragma once
// Shared helpers of the core tests: a machine with a readable way to set
// registers, flags and memory from text, the same words the golden file
// uses:
//
//   A=12 BC=1234 IX=8000 A'=01 F'=D7 flags=SZHPNC (flags=- for none)
//   (2000)=12AB   bytes 12 AB at 2000 and 2001
//   halt=1        StopRequested

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "core/machine.h"

namespace tolvar::test {

// Applies one "NAME=VALUE" word; the Error says why a word is not
// understood.
Result ApplyWord(Machine& m, std::string_view word);

// Every register, flag and StopRequested in the words above, for messages.
std::string DescribeState(const MachineState& s);

// Differences between two machines by name ("A: 12 != 13", "(2000): ...").
std::string DiffMachines(const Machine& expected, const Machine& actual);

inline std::unique_ptr<Machine> NewMachine() { return std::make_unique<Machine>(); }

}  // namespace tolvar::test
