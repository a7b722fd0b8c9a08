#pragma once
// CommonDialog1 for tests: answers come from a script, and every filter
// asked for is recorded.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "workbench/file_dialogs.h"

namespace tolvar {

class ScriptedDialogs : public FileDialogs {
public:
    std::deque<std::optional<std::string>> answers;  // nullopt: cancelled
    std::vector<std::string> filters;
    std::vector<char> kinds;  // 'o' open, 's' save

    std::optional<std::string> Open(std::string_view filter) override { return Next(filter, 'o'); }
    std::optional<std::string> Save(std::string_view filter) override { return Next(filter, 's'); }

private:
    std::optional<std::string> Next(std::string_view filter, char kind) {
        filters.emplace_back(filter);
        kinds.push_back(kind);
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

}  // namespace tolvar
