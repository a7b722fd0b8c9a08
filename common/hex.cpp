/*
 * Reads and normalises hex text; the limit of four digits keeps the value within 16 bits, so the
 * final cast loses nothing.
 */
#include "common/hex.h"

#include "common/text.h"

namespace tolvar {

std::optional<std::uint16_t> ParseHexAddress(std::string_view text) {
    text = TrimSpaces(text);
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned v = 0;
    for (char c : text) {
        int d = HexDigitValue(c);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return static_cast<std::uint16_t>(v);
}

std::string NormaliseHexBox(std::string_view text) { return UpperAscii(TrimSpaces(text)); }

}  // namespace tolvar
