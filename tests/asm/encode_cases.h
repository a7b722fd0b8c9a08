/*
 * Turns the text tables of the test data directory into a list of EncodeCase values. Each file is
 * read line by line: directives change the origin and symbols in force, and a case line takes a
 * copy of both as they stand at that point. A bad line adds to the error text and reading goes on,
 * so one run reports all of them; the result is Ok only if that text stays empty.
 */
#pragma once
// Reader of the instruction case tables tests/asm/data/instructions*.txt
// (format described at the top of instructions.txt).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace tolvar::test {

struct EncodeCase {
    std::string where;   // file:line
    std::string source;  // statement, without the indent
    std::string object;  // code bytes after the address
    int length = 0;
    // Expected messages, stored without their surrounding quotes.
    std::vector<std::string> messages;
    std::int32_t org = 0x0100;
    std::vector<std::pair<std::string, std::int32_t>> symbols;
};

// Counting \r as blank lets tables with CR LF line ends read the same.
inline std::string TrimCase(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Every case of the tables; the Error lists each line that does not read
// (one a line), and an empty Error is Ok.
inline ValueResult<std::vector<EncodeCase>> LoadEncodeCases() {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(TOLVAR_TEST_DATA)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("instructions", 0) == 0 && entry.path().extension() == ".txt") files.push_back(entry.path());
    }
    // Directory iteration has no defined order; sorting keeps the case order the same from run to
    // run.
    std::sort(files.begin(), files.end());

    ValueResult<std::vector<EncodeCase>> loaded;
    std::string& error = loaded.Error;
    std::vector<EncodeCase>& cases = loaded.Value;
    for (const fs::path& file : files) {
        std::ifstream in(file);
        // Origin and symbols start afresh in each file, so directives do not carry over to the
        // next one.
        std::int32_t org = 0x0100;
        std::vector<std::pair<std::string, std::int32_t>> symbols;
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string where = file.filename().string() + ":" + std::to_string(number);
            const std::string text = TrimCase(line);
            if (text.empty() || text[0] == '#') continue;
            if (text[0] == '@') {
                char name[64] = {};
                unsigned value = 0;
                // The width 63 leaves room for the terminating null in name. The value is hex:
                // "@symbol N 1F" defines N as 31.
                if (std::sscanf(text.c_str(), "@symbol %63s %x", name, &value) == 2)
                    symbols.emplace_back(name, static_cast<std::int32_t>(value));
                else if (std::sscanf(text.c_str(), "@org %x", &value) == 1)
                    org = static_cast<std::int32_t>(value);
                else
                    error += where + ": unknown directive\n";
                continue;
            }
            std::vector<std::string> fields;
            // Splits at every bar, even one inside quotes, so no field can contain a bar. "NOP |
            // 00 | 1" gives three fields, and a trailing bar adds an empty fourth.
            for (std::size_t start = 0;;) {
                const auto bar = text.find('|', start);
                fields.push_back(TrimCase(text.substr(start, bar == std::string::npos ? bar : bar - start)));
                if (bar == std::string::npos) break;
                start = bar + 1;
            }
            if (fields.size() < 3) {
                error += where + ": expected statement | bytes | length\n";
                continue;
            }
            EncodeCase c{where, fields[0], fields[1], std::atoi(fields[2].c_str()), {}, org, symbols};
            for (std::size_t i = 3; i < fields.size(); ++i) {
                const std::string& m = fields[i];
                if (m.size() < 2 || m.front() != '"' || m.back() != '"') {
                    error += where + ": a message is written in double quotes\n";
                    // Skips only this message; the case is still added, but the error makes the
                    // whole load not Ok.
                    continue;
                }
                c.messages.push_back(m.substr(1, m.size() - 2));
            }
            cases.push_back(std::move(c));
        }
    }
    // Without this, a directory with no matching tables would load as Ok and the tests would check
    // nothing.
    if (cases.empty()) error += "no cases under " TOLVAR_TEST_DATA "\n";
    loaded.Ok = error.empty();
    return loaded;
}

}  // namespace tolvar::test
