#pragma once
// How every call that can fail reports: it returns a struct named
// XxxResult whose `Ok` says whether the call did its work and whose `Error`
// names the file, box or option and the reason when it did not (nothing was
// changed then). No call hands its error back through a parameter. Calls
// with more to hand back have a result of their own with these two fields
// first (ImageResult, FileAssemblyResult, SymbolLoadResult, ...); `Result`
// is the pair alone, `TextResult` adds the text a call made or read, and
// `ValueResult<T>` adds the one value a call read or parsed (an address, a
// range, a condition).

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

// Built by designated initializers, {.Ok = true, .Value = v} or
// {.Error = "..."}: every field has an initializer, so either may be left
// out without a warning.
template <class T>
struct [[nodiscard]] ValueResult {
    bool Ok = false;
    std::string Error{};  // set when !Ok
    T Value{};            // T's default when !Ok
};

}  // namespace tolvar
