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

// The UTF-8 byte-order mark some editors put at the start of a text file.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// `text` without a leading UTF-8 byte-order mark: every reader of a text
// file (symbols, annotations, assembly source, Intel HEX) takes the mark
// for no part of the first line.
constexpr std::string_view SkipByteOrderMark(std::string_view text) {
    if (text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) text.remove_prefix(kUtf8ByteOrderMark.size());
    return text;
}

// How a text file's lines end.
enum class LineBreaks {
    Lf,       // LF; a CR just before it is no part of the line
    CrOrLf,   // CR LF, LF or CR alone
};

// Takes the first line of `text` off it into `line`, without its line
// break; false when `text` is empty. A last line without a break still
// counts, and a break at the very end starts no further line.
constexpr bool TakeLine(std::string_view& text, std::string_view& line, LineBreaks breaks = LineBreaks::Lf) {
    if (text.empty()) return false;
    const std::size_t end = breaks == LineBreaks::Lf ? text.find('\n') : text.find_first_of("\r\n");
    line = text.substr(0, end);
    if (end == std::string_view::npos) {
        text = {};
    } else {
        std::size_t next = end + 1;
        if (breaks == LineBreaks::CrOrLf && text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        text.remove_prefix(next);
    }
    if (breaks == LineBreaks::Lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

}  // namespace tolvar
