#pragma once
// What watches a debugger run besides its breakpoints and watchpoints: the
// profiler (debugger/profiler.h) and the history (debugger/history.h). With
// either set, the debugger's runs go through the observed loop
// (debugger/run_loops.h), which tells them of every instruction, data read
// and data write; with neither, the runs take the loops they took before
// and pay nothing.

namespace tolvar {

class Profiler;
class HistoryLog;

struct RunObserver {
    Profiler* profiler = nullptr;
    HistoryLog* history = nullptr;  // a History (debugger/history.h)

    bool Any() const { return profiler != nullptr || history != nullptr; }
};

}  // namespace tolvar
