// The scanner: one source line into label, mnemonic and two operands, and the
// operand classes the instruction families switch on.
//
//   LOOP: LD A,(ix+5) ; comment
//   ^^^^  ^^ ^ ^^^^^^
//   label mnemonic / Operand1 / Operand2 (upper-cased outside quotes)
//
// A label starts in the first column and ends at ":" or a space; an
// instruction without a label must be indented. For DB, DW and EQU only ";"
// ends an operand, so a whole list (spaces and commas included) is one
// operand; for every other mnemonic a space, a comma or ";" ends it.

#include <algorithm>
#include <cstdint>

#include "asm/assembler.h"
#include "common/text.h"

namespace tolvar {

namespace {

std::string_view TrimTrailing(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ') --e;
    return s.substr(0, e);
}

// Offset of the first `a` or `b` in `s`, npos for none: one pass over the
// characters, where find_first_of searches the set for each of them.
std::size_t FindEither(std::string_view s, char a, char b) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == a || s[i] == b) return i;
    return std::string_view::npos;
}

void AssignUpper(std::string& out, std::string_view s) {
    out.assign(s);
    for (char& c : out) c = UpperAscii(c);
}

constexpr std::uint32_t Pack4(char a, char b, char c, char d) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d));
}

// Synonyms of the data directives: all four characters long, so one switch
// on the packed characters instead of a string compare per synonym.
std::string_view CanonicalMnemonic(std::string_view m) {
    if (m.size() != 4) return m;
    switch (Pack4(m[0], m[1], m[2], m[3])) {
    case Pack4('D', 'E', 'F', 'M'):
    case Pack4('D', 'E', 'F', 'B'):
    case Pack4('B', 'Y', 'T', 'E'):
    case Pack4('T', 'E', 'X', 'T'): return "DB";
    case Pack4('W', 'O', 'R', 'D'):
    case Pack4('D', 'E', 'F', 'W'): return "DW";
    default: return m;
    }
}

// DB, DW and EQU take a whole list as their first operand.
bool TakesListOperand(std::string_view m) {
    if (m.size() == 2) return m[0] == 'D' && (m[1] == 'B' || m[1] == 'W');
    return m.size() == 3 && m[0] == 'E' && m[1] == 'Q' && m[2] == 'U';
}

// Scans `text` (with one space appended) for an operand: quotes keep their
// contents as typed, everything else is upper-cased into `out` up to the
// first terminator. Returns the offset of the terminator in `text`, or
// text.size() when none was met (a quote left open, or a list operand).
// The appended space is virtual: it is a terminator only for ordinary
// operands and never part of the result.
std::size_t ScanOperand(std::string_view text, bool listOperand, std::string& out) {
    // Written through a pointer into a buffer sized for the whole text, so
    // the loop does no capacity checks.
    out.resize(text.size());
    char* o = out.data();
    std::size_t n = 0;
    char quote = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            o[n++] = c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            o[n++] = c;
            continue;
        }
        if (c == ';' || (!listOperand && (c == ' ' || c == ','))) break;
        o[n++] = UpperAscii(c);
    }
    // The virtual trailing space ends an ordinary operand outside quotes;
    // either way the result carries no trailing spaces.
    while (n > 0 && o[n - 1] == ' ') --n;
    out.resize(n);
    return i;
}

// Index of `text` in OperandNameTable, -1 when it is none; a switch on the
// length and the characters instead of a string compare per name.
int RegisterIndex(std::string_view text) {
    switch (text.size()) {
    case 1:
        switch (text[0]) {
        case 'B': return 0;
        case 'C': return 1;
        case 'D': return 2;
        case 'E': return 3;
        case 'H': return 4;
        case 'L': return 5;
        case 'A': return 7;
        case 'I': return 8;
        case 'R': return 9;
        default: return -1;
        }
    case 2:
        switch ((text[0] << 8) | text[1]) {
        case ('B' << 8) | 'C': return 10;
        case ('D' << 8) | 'E': return 11;
        case ('H' << 8) | 'L': return 12;
        case ('S' << 8) | 'P': return 13;
        case ('I' << 8) | 'X': return 14;
        case ('I' << 8) | 'Y': return 15;
        case ('A' << 8) | 'F': return 16;
        default: return -1;
        }
    case 3: return text == "AF'" ? 17 : -1;
    case 4: return text == "(HL)" ? 6 : -1;
    default: return -1;
    }
}

}  // namespace

std::string Assembler::ExpandTabs(std::string_view line) {
    std::string out;
    ExpandTabs(line, out);
    return out;
}

void Assembler::ExpandTabs(std::string_view line, std::string& out) {
    out.assign(line);
    std::replace(out.begin(), out.end(), '\t', ' ');
}

void Assembler::SplitLine(std::string_view line) {
    labelField_.clear();
    mnemonicField_.clear();
    operand1_.clear();
    operand2_.clear();
    operand3_.clear();

    line = TrimTrailing(line);
    if (line.empty() || line[0] == ';') return;

    std::string_view statement;
    if (line[0] == ' ') {
        statement = TrimSpaces(line);
    } else {
        std::size_t end = FindEither(line, ':', ' ');
        if (end == std::string_view::npos) {
            AssignUpper(labelField_, line);
            return;
        }
        AssignUpper(labelField_, line.substr(0, end));
        statement = TrimSpaces(line.substr(end + 1));
    }

    if (statement.empty() || statement[0] == ';') return;
    std::size_t mEnd = FindEither(statement, ' ', ';');
    std::string_view mnemonic = statement.substr(0, std::min(mEnd, statement.size()));
    if (!mnemonic.empty() && mnemonic[0] == '.') mnemonic.remove_prefix(1);
    AssignUpper(mnemonicField_, mnemonic);
    // Synonyms are replaced even without operands, so a bare DEFB is DB.
    std::string_view canonical = CanonicalMnemonic(mnemonicField_);
    if (canonical.size() != mnemonicField_.size()) mnemonicField_.assign(canonical);
    if (mEnd == std::string_view::npos || statement[mEnd] == ';') return;

    std::string_view operands = TrimSpaces(statement.substr(mEnd + 1));
    if (operands.empty() || operands[0] == ';') return;

    const bool listOperand = TakesListOperand(mnemonicField_);
    std::size_t term = ScanOperand(operands, listOperand, operand1_);
    if (term >= operands.size()) return;

    std::string_view rest = TrimSpaces(operands.substr(term));
    if (rest.empty() || rest[0] == ';') return;
    if (rest[0] == ',') rest.remove_prefix(1);
    rest = TrimSpaces(rest);
    // AF' would otherwise open a quotation.
    if (rest.size() >= 3 && UpperAscii(rest[0]) == 'A' && UpperAscii(rest[1]) == 'F' && rest[2] == '\'') {
        operand2_ = "AF'";
        return;
    }
    const std::size_t term2 = ScanOperand(rest, listOperand, operand2_);
    std::string_view trimmed = TrimSpaces(operand2_);
    if (trimmed.size() != operand2_.size()) operand2_ = std::string(trimmed);
    // Chip mode's third operand (SET 3,(IX+2),B).
    if (Chip && !listOperand && term2 < rest.size()) {
        std::string_view third = TrimSpaces(rest.substr(term2));
        if (!third.empty() && third[0] == ',') ScanOperand(TrimSpaces(third.substr(1)), false, operand3_);
    }
}

//   text            class          text        class
//   B C D E H L A   0-5, 7         (C)         65
//   (HL)            6              (BC) (DE)   74, 75
//   I R             8, 9           (SP)        77
//   BC DE HL SP     10-13          (IX+d)      78
//   IX IY           14, 15         (IY+d)      79
//   AF AF'          16, 17         (value)     -65
//   value           -1             empty       -2
// IX... and IY... count as IX and IY (IX+5, IXL); any other register in
// parentheses is 64 + its index, which no encoder accepts.
int Assembler::ClassifyOperand(std::string_view text) { return Classify(text).Class; }

Operand Assembler::Classify(std::string_view text) {
    namespace oc = OperandClass;
    Operand o;
    if (text.empty()) return o;
    bool indirect = false;
    if (text[0] == '(') {
        text = text.size() >= 2 ? TrimSpaces(text.substr(1, text.size() - 2)) : std::string_view{};
        indirect = true;
    }
    const int offset = indirect ? 64 : 0;
    if (text.size() >= 2 && text[0] == 'I' && (text[1] == 'X' || text[1] == 'Y')) {
        o.Index = text[1] == 'X' ? IndexReg::IX : IndexReg::IY;
        o.Kind = indirect ? OperandKind::Indexed : OperandKind::Index;
        o.Class = (text[1] == 'X' ? oc::IX : oc::IY) + offset;
        return o;
    }
    const int i = RegisterIndex(text);
    if (i < 0) {
        o.Kind = indirect ? OperandKind::IndirectValue : OperandKind::Value;
        o.Class = indirect ? oc::IndirectValue : oc::Value;
        return o;
    }
    o.Class = i + offset;
    if (i <= oc::RegA && i != oc::IndirectHL) {
        if (indirect) {
            o.Kind = i == oc::RegC ? OperandKind::IndirectC : OperandKind::OtherIndirect;
        } else {
            o.Kind = OperandKind::Register;
            o.Reg = static_cast<Reg8>(i);
        }
        return o;
    }
    if (i >= oc::BC && i <= oc::SP) {
        const auto pair = static_cast<RegPair>(i - oc::BC);
        if (!indirect) {
            o.Kind = OperandKind::Pair;
            o.Pair = pair;
        } else if (pair == RegPair::HL) {  // (HL) is the register of slot 6
            o.Kind = OperandKind::Register;
            o.Reg = Reg8::IndirectHL;
            o.Class = oc::IndirectHL;
        } else {
            o.Kind = pair == RegPair::BC   ? OperandKind::IndirectBC
                     : pair == RegPair::DE ? OperandKind::IndirectDE
                                           : OperandKind::IndirectSP;
        }
        return o;
    }
    if (indirect) {
        o.Kind = OperandKind::OtherIndirect;
        return o;
    }
    switch (i) {
    case oc::RegI: o.Kind = OperandKind::RegI; break;
    case oc::RegR: o.Kind = OperandKind::RegR; break;
    case oc::AF: o.Kind = OperandKind::AF; break;
    default: o.Kind = OperandKind::AFAlt; break;
    }
    return o;
}

}  // namespace tolvar
