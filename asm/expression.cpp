// The expression evaluator.
//
// An expression is up to seven terms joined by + - * / &, combined strictly
// left to right with no precedence: 1+2*3 is 9. The operator scan of each
// remainder skips its first and last character, so a leading sign belongs
// to its term (5*-3 is -15). Terms, in the order they are tried:
//
//   $            the location counter
//   $1F          hex after "$"
//   1FH  FACH    hex digits ending in H; no leading digit needed
//   1010B        binary digits ending in B
//   &H1F  &O17   hex / octal
//   -12  007     decimal, optional sign; 12AB is a bad number
//   0            zero
//   anything else: a symbol (0 and a message when undefined)
//
// Arithmetic is 32-bit signed, wrapping; / is real division rounded to the
// nearest integer, halves to even. Word results keep 16 bits, byte results 8.

#include <cstdint>
#include <limits>

#include "asm/assembler.h"
#include "common/text.h"

namespace tolvar {

namespace {

constexpr int kMaxTerms = 7;

bool IsOperator(char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '&'; }

std::int32_t Wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// Digits of `digits` in `base`, at most 32 bits; false on a bad digit, an
// empty text or an overflow.
bool ParseUnsigned(std::string_view digits, unsigned base, std::int64_t& value) {
    if (digits.empty()) return false;
    std::uint64_t v = 0;
    for (char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else return false;
        if (d >= base) return false;
        v = v * base + d;
        if (v > 0xFFFFFFFFull) return false;
    }
    value = static_cast<std::int64_t>(v);
    return true;
}

bool AllOf(std::string_view s, std::string_view allowed) {
    for (char c : s)
        if (allowed.find(c) == std::string_view::npos) return false;
    return true;
}

constexpr std::string_view kHexDigitChars = "0123456789ABCDEFabcdef";

// a / b rounded to the nearest integer, halves to even; b != 0.
std::int64_t DivideRoundHalfEven(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    std::int64_t r = a % b;
    if (r == 0) return q;
    std::int64_t twiceR = 2 * (r < 0 ? -r : r);
    std::int64_t absB = b < 0 ? -b : b;
    const bool negative = (a < 0) != (b < 0);
    if (twiceR > absB || (twiceR == absB && (q & 1) != 0)) q += negative ? -1 : 1;
    return q;
}

}  // namespace

std::string Assembler::BinaryToDecimal(std::string_view text) {
    if (!text.empty()) text.remove_suffix(1);
    std::uint64_t v = 0;
    for (char c : text) {
        v = v * 2 + (c == '1' ? 1u : 0u);
        v &= 0xFFFFFFFFFFFFull;  // keeps the text finite for absurd lengths
    }
    return std::to_string(v);
}

// Value of one term; a bad number is logged and counts as 0.
std::int64_t Assembler::ConvertTerm(std::string_view term) {
    std::int64_t v = 0;
    if (term == "$") {
        passDependent_ = true;
        return LocationCounter;
    }
    if (!term.empty() && term[0] == '$') {
        if (ParseUnsigned(term.substr(1), 16, v)) return v;
        LogAsmError("### Bad Number - ", term);
        return 0;
    }
    if (!term.empty()) {
        const char last = term.back();
        std::string_view body = term.substr(0, term.size() - 1);
        if ((last == 'H' || last == 'h') && AllOf(body, kHexDigitChars)) {
            if (body.empty()) return 0;
            if (ParseUnsigned(body, 16, v)) return v;
            LogAsmError("### Bad Number - ", term);
            return 0;
        }
        if ((last == 'B' || last == 'b') && AllOf(body, "01")) {
            if (body.empty()) return 0;
            if (ParseUnsigned(body, 2, v)) return v;
            LogAsmError("### Bad Number - ", term);
            return 0;
        }
    }
    if (term.size() >= 2 && term[0] == '&' && (term[1] == 'H' || term[1] == 'h' || term[1] == 'O' || term[1] == 'o')) {
        const unsigned base = (term[1] == 'H' || term[1] == 'h') ? 16u : 8u;
        if (ParseUnsigned(term.substr(2), base, v)) return v;
        LogAsmError("### Bad Number - ", term);
        return 0;
    }
    // Decimal: an optional sign, then digits whose leading value is not zero.
    {
        std::size_t i = 0;
        const bool negative = !term.empty() && term[0] == '-';
        if (!term.empty() && (term[0] == '-' || term[0] == '+')) i = 1;
        std::size_t digitsStart = i;
        std::uint64_t lead = 0;
        bool big = false;
        while (i < term.size() && term[i] >= '0' && term[i] <= '9') {
            lead = lead * 10 + static_cast<unsigned>(term[i] - '0');
            if (lead > 0xFFFFFFFFull) big = true, lead = 0xFFFFFFFFull;
            ++i;
        }
        if (i > digitsStart && lead != 0) {
            const std::uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
            if (i != term.size() || big || lead > limit) {
                LogAsmError("### Bad Number - ", term);
                return 0;
            }
            return negative ? -static_cast<std::int64_t>(lead) : static_cast<std::int64_t>(lead);
        }
        // A sign and zeros ("-0" of (IX-0)) is the number 0, not a name.
        if (digitsStart == 1 && i > digitsStart && i == term.size()) return 0;
    }
    if (term == "0") return 0;
    return LookupSymbol(term) & 0xFFFF;
}

int Assembler::Evaluate(std::string_view text, Width width) {
    const std::string_view operand = text;
    if (text == "$") {
        passDependent_ = true;
        return static_cast<int>(LocationCounter & (width == Width::Word ? 0xFFFF : 0xFF));
    }
    if (!text.empty() && text[0] == '(')
        text = text.size() >= 2 ? TrimSpaces(text.substr(1, text.size() - 2)) : std::string_view{};

    std::int64_t value = 0;
    char pendingOp = 0;
    int terms = 0;
    std::string_view rest = TrimSpaces(text);
    if (rest.empty()) {
        LogAsmError("### Bad Expression - ", operand);
        return 0;
    }
    for (;;) {
        std::size_t opAt = std::string_view::npos;
        for (std::size_t i = 1; i + 1 < rest.size(); ++i) {
            if (IsOperator(rest[i])) {
                opAt = i;
                break;
            }
        }
        std::string_view term = opAt == std::string_view::npos ? rest : TrimSpaces(rest.substr(0, opAt));
        if (++terms > kMaxTerms || term.empty()) {
            LogAsmError("### Bad Expression - ", operand);
            return 0;
        }
        std::int64_t t = ConvertTerm(term);
        if (width == Width::Byte) t &= 0xFFFF;
        switch (pendingOp) {
        case 0: value = t; break;
        case '+': value = Wrap32(value + t); break;
        case '-': value = Wrap32(value - t); break;
        case '*': value = Wrap32(value * t); break;
        case '&': value = Wrap32(value & t); break;
        case '/':
            if (t == 0) {
                LogAsmError("### Bad Expression - ", operand);
                return 0;
            }
            value = Wrap32(DivideRoundHalfEven(value, t));
            break;
        }
        value = Wrap32(value);
        if (opAt == std::string_view::npos) break;
        pendingOp = rest[opAt];
        rest = TrimSpaces(rest.substr(opAt + 1));
    }
    return static_cast<int>(value & (width == Width::Word ? 0xFFFF : 0xFF));
}

int Assembler::EvaluateWord(std::string_view text) { return Evaluate(text, Width::Word); }

int Assembler::EvaluateByte(std::string_view text) { return Evaluate(text, Width::Byte); }

}  // namespace tolvar
