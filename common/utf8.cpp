#include "common/utf8.h"

#include <cstddef>

namespace tolvar {

namespace {

// The length of the well-formed UTF-8 sequence at `at`, 0 when there is
// none. The second byte's range depends on the first (the table of
// well-formed sequences in the Unicode standard):
//
//   first    second   then
//   00-7F    -
//   C2-DF    80-BF
//   E0       A0-BF    80-BF              (no overlong forms)
//   E1-EC    80-BF    80-BF
//   ED       80-9F    80-BF              (no surrogates)
//   EE-EF    80-BF    80-BF
//   F0       90-BF    80-BF 80-BF
//   F1-F3    80-BF    80-BF 80-BF
//   F4       80-8F    80-BF 80-BF        (nothing past 10FFFF)
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned first = byte(0);
    if (first < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
    return length;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = SequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string Utf8FromBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = SequenceLength(text, i);
        if (n > 0) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        // U+0080-U+00FF in UTF-8: C2 or C3, then 80-BF.
        const auto c = static_cast<unsigned char>(text[i++]);
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

}  // namespace tolvar
