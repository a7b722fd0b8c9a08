/*
 * Copies bytes until the next one would pass the limit, then marks the cut with dots.
 */
#include "common/message_quote.h"

#include <algorithm>

#include "common/hex.h"

namespace tolvar {

std::string QuoteForMessage(std::string_view text, std::size_t maxChars) {
    std::string out;
    out.reserve(std::min(text.size(), maxChars) + 3);
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool plain = c >= 0x20 && c < 0x7F;
        // With 58 characters out and a limit of 60, a letter still fits but a four-character
        // escape ends the copy.
        if (out.size() + (plain ? 1 : 4) > maxChars) break;
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\x";
            AppendHex2(out, c);
        }
    }
    if (i < text.size()) out += "...";
    return out;
}

}  // namespace tolvar
