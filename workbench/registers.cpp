#include "workbench/registers.h"

#include "common/hex.h"
#include "core/flags.h"

namespace tolvar {

namespace {

// A value in the register's digits: two or four hex digits, a flag's one.
void SetText(std::string& s, const RegisterInfo& r, unsigned v) {
    s.clear();
    if (r.digits == 4) AppendHex4(s, v);
    else if (r.digits == 2) AppendHex2(s, v);
    else s.assign(1, v != 0 ? '1' : '0');
}

}  // namespace

void ComposeRegisters(MachineState& s, RegisterTexts& out) {
    s.F = PackFlags(s);
    for (std::size_t i = 0; i < kRegisterLabelCount; ++i) {
        const RegisterInfo& r = RegisterInfoOf(kPanelLabels[i].reg);
        SetText(out.labels[i], r, r.get(s));
    }
    SetText(out.pc, RegisterInfoOf(Register::PC), s.PC);
}

}  // namespace tolvar
