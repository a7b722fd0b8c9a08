#pragma once
// Hex text helpers for addresses and bytes as the workbench shows them:
// upper case, leading zeros, four digits for addresses, two for bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvar {

// Value of a hex digit, or -1.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Hex pairs "00".."FF" by value: Text[2 * v] and Text[2 * v + 1].
inline constexpr struct HexPairTable {
    char Text[512];
    constexpr HexPairTable() : Text() {
        for (unsigned v = 0; v < 256; ++v) {
            Text[2 * v] = kHexDigits[v >> 4];
            Text[2 * v + 1] = kHexDigits[v & 0xF];
        }
    }
} kHexPairs;

// Out: std::string or anything with its push_back.
template <typename Out>
inline void AppendHex2(Out& out, unsigned v) {
    out.push_back(kHexDigits[(v >> 4) & 0xF]);
    out.push_back(kHexDigits[v & 0xF]);
}
template <typename Out>
inline void AppendHex4(Out& out, unsigned v) {
    AppendHex2(out, (v >> 8) & 0xFF);
    AppendHex2(out, v & 0xFF);
}
// Upper-case hex without leading zeros ("0" for zero).
template <typename Out>
inline void AppendHexShort(Out& out, std::uint32_t v) {
    int shift = 28;
    while (shift > 0 && (v >> shift) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) out.push_back(kHexDigits[(v >> shift) & 0xF]);
}
inline std::string Hex2(unsigned v) { std::string s; AppendHex2(s, v); return s; }
inline std::string Hex4(unsigned v) { std::string s; AppendHex4(s, v); return s; }

// Reads an address as the workbench's address boxes hold it: surrounding
// spaces ignored, then one to four hex digits in either case, nothing else.
// Returns nothing for empty or non-hex text.
std::optional<std::uint16_t> ParseHexAddress(std::string_view text);

// Trims spaces from both ends and upper-cases, as the range and address
// boxes normalise their own text.
std::string NormaliseHexBox(std::string_view text);

}  // namespace tolvar
