#pragma once
// Text whose bytes need not be UTF-8 (a name from an old Latin-1 symbol
// file, an annotation typed in another code page) made valid UTF-8 for the
// outputs that require it, JSON above all.

#include <string>
#include <string_view>

namespace tolvar {

// True when `text` is well-formed UTF-8: no stray continuation bytes, no
// sequence cut short, no overlong forms, no surrogates (D800-DFFF), nothing
// past 10FFFF.
bool IsValidUtf8(std::string_view text);

// `text` with every well-formed UTF-8 sequence kept as it is and every
// other byte read as Latin-1: the byte XX becomes the character U+00XX, so
// nothing is lost and "caf" E9 reads as "café". Valid UTF-8 comes back
// unchanged.
std::string Utf8FromBytes(std::string_view text);

}  // namespace tolvar
