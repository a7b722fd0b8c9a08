#pragma once
// The profiler: what a debugger run executed, read and wrote, per address.
// Its functions are called from the observed run loop for every
// instruction and data access, so they are inline and allocate nothing.

#include <cstdint>

#include "core/run_loop.h"

namespace tolvar {

class Profiler {
public:
    void Step(const run::Step& step) { (void)step; }
    void Read(unsigned address) { (void)address; }
    void Write(unsigned address) { (void)address; }
};

}  // namespace tolvar
