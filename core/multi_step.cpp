#include "core/multi_step.h"

#include <limits>

#include "core/cpu.h"

namespace tolvar {

MultiStepResult RunInstructions(Machine& machine, std::uint64_t limit) {
    MultiStepResult result;
    result.Executed = Cpu(machine).Run(limit);
    result.Halted = result.Executed > 0 && machine.State.StopRequested;
    return result;
}

std::optional<std::uint64_t> ParseStepCount(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

MultiStepResult RunMultiStep(Machine& machine, std::string_view countText) {
    machine.State.StopRequested = false;
    const std::optional<std::uint64_t> count = ParseStepCount(countText);
    if (!count || *count <= 1) return {};
    return RunInstructions(machine, *count - 1);
}

}  // namespace tolvar
