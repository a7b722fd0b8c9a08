#pragma once
// Small ASCII text helpers shared by the engine. They sit on the
// assembler's hot paths, so they stay inline.

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvar {

// `s` without the spaces at either end (only ' ', not tabs).
constexpr std::string_view TrimSpaces(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
}

// `c` in upper case when it is an ASCII letter a-z, otherwise unchanged.
constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// `text` with its ASCII letters a-z in upper case; every other byte unchanged.
inline std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperAscii(c);
    return out;
}

}  // namespace tolvar
