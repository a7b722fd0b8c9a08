#pragma once
// A CP/M console for tests: keys come from `input`, output collects in `out`.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/cpm.h"

namespace tolvar::testing_support {

class TestConsole final : public CpmConsole {
public:
    void Write(std::uint8_t byte) override { out += static_cast<char>(byte); }
    std::optional<std::uint8_t> Read() override { return Poll(); }
    std::optional<std::uint8_t> Poll() override {
        if (input.empty()) return std::nullopt;
        const std::uint8_t c = input.front();
        input.pop_front();
        return c;
    }
    bool Ready() override { return !input.empty(); }

    std::string out;
    std::deque<std::uint8_t> input;
};

}  // namespace tolvar::testing_support
