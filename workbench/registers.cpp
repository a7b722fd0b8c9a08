#include "workbench/registers.h"

#include "common/hex.h"
#include "core/flags.h"

namespace tolvar {

namespace {

void Set2(std::string& s, unsigned v) {
    s.clear();
    AppendHex2(s, v);
}
void Set4(std::string& s, unsigned v) {
    s.clear();
    AppendHex4(s, v);
}
void SetFlag(std::string& s, bool f) { s.assign(1, f ? '1' : '0'); }

}  // namespace

void ComposeRegisters(MachineState& s, RegisterTexts& out) {
    s.F = PackFlags(s);
    auto& t = out.labels;
    Set2(t[0], s.A);
    Set2(t[1], s.F);
    Set2(t[2], s.B);
    Set2(t[3], s.C);
    Set2(t[4], s.D);
    Set2(t[5], s.E);
    Set2(t[6], s.H);
    Set2(t[7], s.L);
    Set4(t[8], s.IX);
    Set4(t[9], s.IY);
    Set2(t[10], s.A_);
    Set2(t[11], s.F_);
    Set2(t[12], s.B_);
    Set2(t[13], s.C_);
    Set2(t[14], s.D_);
    Set2(t[15], s.E_);
    Set2(t[16], s.H_);
    Set2(t[17], s.L_);
    Set4(t[18], s.SP);
    Set2(t[19], s.I);
    Set2(t[20], s.R);
    SetFlag(t[21], s.FlagS);
    SetFlag(t[22], s.FlagZ);
    SetFlag(t[23], s.FlagH);
    SetFlag(t[24], s.FlagPV);
    SetFlag(t[25], s.FlagN);
    SetFlag(t[26], s.FlagC);
    Set4(out.pc, s.PC);
}

}  // namespace tolvar
