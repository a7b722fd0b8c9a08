#pragma once
// What watches a debugger run besides its breakpoints and watchpoints: the
// profiler (debugger/profiler.h) and the history (debugger/history.h). With
// either set, the debugger's runs go through the observed loop
// (debugger/run_loops.h), which tells them of every instruction, data read
// and data write; with neither, the runs take the loops they took before
// and pay nothing. A call stack alone keeps the runs in the narrow loops
// with marks, which tell it of every taken call and return.

namespace tolvar {

class Profiler;
class HistoryLog;
class CallStack;

struct RunObserver {
    Profiler* profiler = nullptr;
    HistoryLog* history = nullptr;  // a History (debugger/history.h)
    // The calls in progress (debugger/call_stack.h): told to in every
    // debugger run, observed or not (the runs stay in the narrow loops,
    // which pay only per call and return).
    CallStack* calls = nullptr;

    bool Any() const { return profiler != nullptr || history != nullptr; }
};

}  // namespace tolvar
