#pragma once
// How every engine call that can fail reports: it returns a struct named
// XxxResult whose `Ok` says whether the call did its work and whose `Error`
// names the file or box and the reason when it did not (nothing was
// changed then). Calls with more to hand back have a result of their own
// with these two fields first (ImageResult, FileAssemblyResult,
// SymbolLoadResult, ...); `Result` is the pair alone and `TextResult` adds
// the text a call made or read.

#include <string>

namespace tolvar {

struct [[nodiscard]] Result {
    bool Ok = false;
    std::string Error;  // set when !Ok
};

struct [[nodiscard]] TextResult {
    bool Ok = false;
    std::string Error;  // set when !Ok
    std::string Text;   // empty when !Ok
};

}  // namespace tolvar
