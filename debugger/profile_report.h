#pragma once
// What a profile gives out (debugger/profiler.h): the two CSV reports of
// `tolvar-cli run --profile` and `--profile-calls`, and the coverage as
// control codes, which the annotation file format (disasm/annotation_file.h)
// saves for `tolvar-cli disasm --annotations`.
//
//   address,label,count,tstates
//   0100,Start,1,10
//
//   address,label,calls,inclusive_tstates,exclusive_tstates,min_tstates,max_tstates
//   0200,Print,3,156,120,52,52
//
// Addresses are four hex digits, in address order; `label` is the name the
// annotation table gives the address (empty without one; quoted as CSV
// quotes when it holds a comma or a quote). The profile has one row per
// address where an instruction started, the calls report one per routine
// with a completed call.

#include <string>

#include "core/machine.h"

namespace tolvar {

class AnnotationTable;
class Profiler;

std::string ProfileCsv(const Profiler& profiler, const AnnotationTable& names);
std::string CallsCsv(const Profiler& profiler, const AnnotationTable& names);

// Codes the bytes of every instruction that started (its length as
// `mem` holds it now) Instruction, and every other byte that was read
// Byte; nothing else is touched. `codes` is cleared first.
void CoverageCodes(const Profiler& profiler, const Memory& mem, AnnotationTable& codes);

}  // namespace tolvar
