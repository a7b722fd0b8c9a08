#pragma once
// The register panel's texts, composed from the machine state.

#include <array>
#include <string>
#include <string_view>

#include "core/machine.h"

namespace tolvar {

// Value labels in the order RegisterTexts fills them. txtRegPC is apart: it
// is a text box whose change rule sets PC.
inline constexpr std::array<std::string_view, 27> kRegisterLabelNames{
    "lblRegA",  "lblRegF",  "lblRegB",  "lblRegC",  "lblRegD",  "lblRegE",  "lblRegH",  "lblRegL",
    "lblRegIX", "lblRegIY", "lblRegAa", "lblRegFa", "lblRegBa", "lblRegCa", "lblRegDa", "lblRegEa",
    "lblRegHa", "lblRegLa", "lblregSP", "lblRegI",  "lblRegR",  "lblSflg",  "lblZflg",  "lblHflg",
    "lblPflg",  "lblNflg",  "lblCflg",
};
inline constexpr std::size_t kRegisterLabelCount = kRegisterLabelNames.size();

struct RegisterTexts {
    std::array<std::string, kRegisterLabelCount> labels;
    std::string pc;
};

// DisplayRegs' first half: F is composed from the six flags and stored,
// then every value is formatted (upper-case hex, leading zeros; flags 0/1).
void ComposeRegisters(MachineState& state, RegisterTexts& out);

}  // namespace tolvar
