#pragma once
// What the workbench tests compare when a feature (history, profiling) must
// leave Single Step and Multi-Step exactly as they are: the steps' texts
// and T-states, and the machine they leave.

#include <gtest/gtest.h>

#include "core/machine.h"
#include "workbench/changes.h"

namespace tolvar::testing_support {

inline void ExpectSameStep(const Changes& a, const Changes& b) {
    EXPECT_EQ(a.Status, b.Status);
    EXPECT_EQ(a.LastTStates, b.LastTStates);
}

inline void ExpectSameMachine(const Machine& a, const Machine& b) {
    EXPECT_EQ(a.Mem, b.Mem);
    EXPECT_EQ(a.State.PC, b.State.PC);
    EXPECT_EQ(a.State.A, b.State.A);
    EXPECT_EQ(a.State.R, b.State.R);
    EXPECT_EQ(a.State.TStates, b.State.TStates);
    EXPECT_EQ(a.State.StopRequested, b.State.StopRequested);
}

}  // namespace tolvar::testing_support
