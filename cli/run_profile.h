#pragma once
// The profile options of `tolvar-cli run`:
//
//   --profile FILE        CSV, one row per address where an instruction started
//   --profile-calls FILE  CSV, one row per routine with a completed call
//   --coverage FILE       an annotation file: executed bytes I, bytes only read B
//
// (formats in debugger/profile_report.h). A run with any of them goes
// through the debugger with a profiler watching it; what the run prints
// and its exit status stay as they are without them (a --cpm run prints
// as with the debugger's options: the registers and the final line after
// the program's output). The files are checked
// before the run (their folder must exist and be writable, and none may be
// the image or another of them) and written after it, each whole or not at
// all.

#include <CLI/CLI.hpp>

#include <string>

#include "common/result.h"
#include "core/machine.h"

namespace tolvar {
class AnnotationTable;
class Profiler;
}  // namespace tolvar

namespace tolvar::cli {

struct RunProfileOptions {
    std::string profile, calls, coverage;
};

void AddRunProfileOptions(CLI::App& cmd, RunProfileOptions& opt);

bool RunProfileRequested(const RunProfileOptions& opt);

// Before the run: an output that cannot be written, or that is the image
// or another output, gives its message (no "tolvar-cli run: " prefix).
Result CheckRunProfileOutputs(const RunProfileOptions& opt, const std::string& image);

// After the run: writes the files asked for, in the order above. A failed
// write names the files written before it and those not written.
Result WriteRunProfile(const RunProfileOptions& opt, const Profiler& profiler, const Machine& machine,
                       const AnnotationTable& names);

}  // namespace tolvar::cli
