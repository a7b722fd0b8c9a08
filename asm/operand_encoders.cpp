// Operand encoders shared by the directives and the instruction families.
//
//   DB list   'HI',0DH,0AH   -> 48 49 0D 0A   quoted strings give one byte per
//                                              character, other items EvaluateByte
//             ',',1          -> 2C 01         a one-character literal may be a comma
//             'A'+1          -> 42            a one-character literal is a number
//   DW list   1234H,5        -> 34 12 05 00   low byte first, quotes not recognised
//   (IX+d)    (IX+5)         -> 05            d is an unsigned byte; (IX) is (IX+0),
//             (IX-5)         -> FB            and (IX-d) the negative displacement
//             (IX-01H)       -> FF            in chip mode (in the default mode
//                                              a bad number, as "-01H" is no term)

#include "asm/assembler.h"
#include "common/hex.h"
#include "common/text.h"

namespace tolvar {

namespace {

bool IsQuote(char c) { return c == '\'' || c == '"'; }

}  // namespace

// The text forms hand over what the byte forms append to the line's code.
namespace {
std::string TakeText(std::vector<std::uint8_t>& code, std::size_t from) {
    std::string text;
    AppendObjectPart(text, LineObject::Code, 0, std::span<const std::uint8_t>(code).subspan(from));
    code.resize(from);
    return text;
}
}  // namespace

std::string Assembler::EncodeDataBytes(std::string_view list) {
    const std::size_t from = code_.size();
    AppendDataBytes(list);
    return TakeText(code_, from);
}

std::string Assembler::EncodeDataWords(std::string_view list) {
    const std::size_t from = code_.size();
    AppendDataWords(list);
    return TakeText(code_, from);
}

std::string Assembler::IndexDisplacement(std::string_view operand) { return HexByte(Displacement(operand)); }

void Assembler::AppendDataBytes(std::string_view list) {
    // Leading spaces are skipped so that an item after ", " is recognised
    // as a quoted literal like the first one.
    list = TrimSpaces(list);
    while (!list.empty()) {
        std::size_t from = (IsQuote(list[0]) && list.size() >= 3 && list[2] == list[0]) ? 2 : 0;
        std::size_t comma = list.find(',', from);
        std::string_view item;
        if (comma == std::string_view::npos) {
            item = TrimSpaces(list);
            list = {};
        } else {
            item = TrimSpaces(list.substr(0, comma));
            list = TrimSpaces(list.substr(comma + 1));
        }
        if (item.size() >= 3 && IsQuote(item[0]) && item[2] == item[0]) {
            // 'A' becomes the hex number of its code, keeping what follows.
            literal_.clear();
            AppendHex2(literal_, static_cast<unsigned char>(item[1]));
            literal_.push_back('H');
            literal_.append(item.substr(3));
            item = literal_;
        }
        if (item.size() >= 2 && IsQuote(item[0]) && item.back() == item[0]) {
            for (char c : TrimSpaces(item.substr(1, item.size() - 2))) code_.push_back(static_cast<std::uint8_t>(c));
        } else {
            code_.push_back(static_cast<std::uint8_t>(EvaluateByte(item)));
        }
    }
}

void Assembler::AppendDataWords(std::string_view list) {
    if (list.empty()) return;
    for (;;) {
        const std::size_t comma = list.find(',');
        const std::string_view item = TrimSpaces(list.substr(0, comma));
        const unsigned v = static_cast<unsigned>(EvaluateWord(item));
        code_.push_back(static_cast<std::uint8_t>(v & 0xFF));
        code_.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
}

int Assembler::Displacement(std::string_view operand) {
    // The first sign decides: after "+" the displacement follows; a "-"
    // stays with it, so (IX-5) is FB like (IX+-5).
    const std::size_t sign = operand.find_first_of("+-");
    if (sign == std::string_view::npos || operand.empty()) return 0;
    const std::size_t from = operand[sign] == '+' ? sign + 1 : sign;
    std::string_view d = operand.substr(0, operand.size() - 1);
    d = from <= d.size() ? d.substr(from) : std::string_view{};
    // Chip mode reads (IX-01H) as 0-01H: a "-" before any number, hex
    // included, and an expression after it.
    if (Chip && !d.empty() && d[0] == '-') {
        negated_.assign("0").append(d);
        return EvaluateByte(negated_);
    }
    return EvaluateByte(d);
}

}  // namespace tolvar
