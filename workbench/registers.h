#pragma once
// The register panel's texts, composed from the machine state.

#include <array>
#include <string>
#include <string_view>

#include "core/machine.h"
#include "core/registers.h"

namespace tolvar {

// The panel's value labels: which register each shows (its name, width and
// value come from core/registers.h) and the label's object name, in the
// order RegisterTexts fills them. txtRegPC is apart: it is a text box whose
// change rule sets PC.
struct PanelLabel {
    Register reg;
    std::string_view objectName;
};
inline constexpr std::array<PanelLabel, 27> kPanelLabels{{
    {Register::A, "lblRegA"},       {Register::F, "lblRegF"},       {Register::B, "lblRegB"},
    {Register::C, "lblRegC"},       {Register::D, "lblRegD"},       {Register::E, "lblRegE"},
    {Register::H, "lblRegH"},       {Register::L, "lblRegL"},       {Register::IX, "lblRegIX"},
    {Register::IY, "lblRegIY"},     {Register::AltA, "lblRegAa"},   {Register::AltF, "lblRegFa"},
    {Register::AltB, "lblRegBa"},   {Register::AltC, "lblRegCa"},   {Register::AltD, "lblRegDa"},
    {Register::AltE, "lblRegEa"},   {Register::AltH, "lblRegHa"},   {Register::AltL, "lblRegLa"},
    {Register::SP, "lblregSP"},     {Register::I, "lblRegI"},       {Register::R, "lblRegR"},
    {Register::FlagS, "lblSflg"},   {Register::FlagZ, "lblZflg"},   {Register::FlagH, "lblHflg"},
    {Register::FlagPV, "lblPflg"},  {Register::FlagN, "lblNflg"},   {Register::FlagC, "lblCflg"},
}};
inline constexpr std::size_t kRegisterLabelCount = kPanelLabels.size();

// The same, as two lists: object names and registers.
inline constexpr std::array<std::string_view, kRegisterLabelCount> kRegisterLabelNames = [] {
    std::array<std::string_view, kRegisterLabelCount> names{};
    for (std::size_t i = 0; i < kRegisterLabelCount; ++i) names[i] = kPanelLabels[i].objectName;
    return names;
}();
inline constexpr std::array<Register, kRegisterLabelCount> kPanelLabelFields = [] {
    std::array<Register, kRegisterLabelCount> regs{};
    for (std::size_t i = 0; i < kRegisterLabelCount; ++i) regs[i] = kPanelLabels[i].reg;
    return regs;
}();

struct RegisterTexts {
    std::array<std::string, kRegisterLabelCount> labels;
    std::string pc;
};

// DisplayRegs' first half: F is composed from the six flags and stored,
// then every value is formatted (upper-case hex, leading zeros; flags 0/1).
void ComposeRegisters(MachineState& state, RegisterTexts& out);

}  // namespace tolvar
