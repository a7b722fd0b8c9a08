#pragma once
// The history: what a debugger run did, kept so that it can be undone.
// Its functions are called from the observed run loop for every
// instruction and data write, so they are inline and allocate nothing.

#include <cstdint>

#include "core/run_loop.h"

namespace tolvar {

class History {
public:
    void Step(const run::Step& step) { (void)step; }
    void Write(unsigned address, unsigned old) { (void)address, (void)old; }
};

}  // namespace tolvar
