// Breakpoint conditions: the parser and the evaluator, and the watch
// range reader that shares their number rules.

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstddef>

#include <fmt/format.h>

#include "common/message_quote.h"
#include "common/number_grammar.h"
#include "core/flags.h"
#include "core/registers.h"
#include "disasm/annotation.h"
#include "debugger/debugger.h"

namespace tolvar {

namespace {

// A name and its small code. Lookup compares upper-cased input with the name, so names in a table
// must be written in capitals.
struct Named {
    std::string_view name;
    std::uint8_t code;
};
// The codes carry meaning for Compile: code / 2 picks the entry in kFlagBits, and an odd code asks
// for a set bit. PE is 5, so it takes entry 2 and wants the bit set; PO is 4 and wants the same
// bit clear.
constexpr Named kFlags[] = {{"NZ", 0}, {"Z", 1}, {"NC", 2}, {"C", 3}, {"PO", 4}, {"PE", 5}, {"P", 6}, {"M", 7}};
// A position in this list is stored as a test's op and later indexes kOutcomes, so the two tables
// must keep the same order.
constexpr std::string_view kOps[] = {"=", "<>", "<", "<=", ">", ">="};

std::string Upper(std::string_view s) {
    std::string u(s);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 7FH may have.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

template <std::size_t N>
std::optional<std::uint8_t> Lookup(const Named (&table)[N], std::string_view word) {
    const std::string u = Upper(word);
    for (const Named& n : table)
        if (n.name == u) return n.code;
    return std::nullopt;
}

// A condition operand's register: by its name in core/registers.h, any of
// the main set's registers and pairs (no alternates, no single flags). The
// operand keeps the Register as its code.
std::optional<std::uint8_t> LookupRegister(std::string_view word) {
    const std::string u = Upper(word);
    // Flag entries are passed over, so a word such as C finds the register here, while the flag
    // conditions come from kFlags.
    for (const RegisterInfo& r : kRegisterTable)
        if (!r.alternate && r.kind != RegisterKind::Flag && r.name == u) return static_cast<std::uint8_t>(r.id);
    return std::nullopt;
}

bool IsWide(std::uint8_t reg) { return RegisterInfoOf(static_cast<Register>(reg)).bits == 16; }

// The prefixes $, & and # count as word characters, so $1F, &H1F and #31 each reach the number
// readers as one token. A character added here can no longer end a word: A=5 splits without spaces
// because = is missing from the set.
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '&' || c == '.' || c == '?' ||
           c == '@' || c == '#';
}

// Reads the whole string as digits of the base, at most 16. An empty string, a foreign digit or a
// value above FFFFFFFF returns false and leaves value untouched.
bool Digits(std::string_view s, unsigned base, std::uint32_t& value) {
    if (s.empty()) return false;
    std::uint64_t v = 0;
    for (char c : s) {
        const int d = HexDigitValue(c);
        if (d < 0 || static_cast<unsigned>(d) >= base) return false;
        v = v * base + static_cast<unsigned>(d);
        // Checked after each digit, so v stays below 2^36 and the 64-bit product cannot wrap
        // however long the string is. 1FFFFFFFF fails at its ninth digit.
        if (v > 0xFFFFFFFFu) return false;
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

// &H1F and &O17, the forms both number readers share.
bool IsAmpersandNumber(std::string_view w) {
    if (w.size() <= 2 || w[0] != '&') return false;
    const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(w[1])));
    return k == 'H' || k == 'O';
}
// Call it after IsAmpersandNumber has accepted the word, since w[1] is read unchecked. It sets bad
// on failure but does not clear it; both callers do that first.
std::optional<std::uint32_t> ReadAmpersandNumber(std::string_view w, bool& bad) {
    std::uint32_t v = 0;
    const bool hex = std::toupper(static_cast<unsigned char>(w[1])) == 'H';
    if (Digits(w.substr(2), hex ? 16 : 8, v)) return v;
    bad = true;
    return std::nullopt;
}

// A number by the assembler's rules, or nothing when the word is not
// written as one (then it is a symbol). `bad` is set for a word that looks
// like a number but is not one (12AB, 1FFFFFFFFH).
std::optional<std::uint32_t> ReadNumber(std::string_view w, bool& bad) {
    // The word must not be empty, as back() and w[0] are read without a test. There are three
    // outcomes: a value, nothing with bad set (a malformed number), or nothing with bad clear (try
    // it as a symbol).
    bad = false;
    std::uint32_t v = 0;
    if (w.size() > 1 && w[0] == '$') {
        if (Digits(w.substr(1), 16, v)) return v;
        bad = true;
        return std::nullopt;
    }
    const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(w.back())));
    const std::string_view body = w.substr(0, w.size() - 1);
    // The H suffix is tried before B and before plain decimal, so 0BH is 11 and 10H is 16. A body
    // that fails here falls through: 1FFFFFFFFH overflows, then fails as decimal because of its
    // letters, and ends as bad.
    if (last == 'H' && !body.empty() && Digits(body, 16, v)) return v;
    // The B suffix means binary when the body holds just 0 and 1: 101B is 5. Other bodies go on to
    // the later forms, so &H1B still reads as 1BH and 12AB is left for the decimal test to reject.
    // A binary body too large for 32 bits is bad.
    if (last == 'B' && !body.empty() && body.find_first_not_of("01") == std::string_view::npos) {
        if (Digits(body, 2, v)) return v;
        bad = true;
        return std::nullopt;
    }
    if (IsAmpersandNumber(w)) return ReadAmpersandNumber(w, bad);
    if (std::isdigit(static_cast<unsigned char>(w[0]))) {
        if (Digits(w, 10, v)) return v;
        bad = true;
    }
    return std::nullopt;
}

// A number in a condition: hex as every address is written (1F, 0FFH, FFh,
// $1F, 0x1F: ParseAddressText), decimal after "#" (#31), or &H1F and &O17.
// Nothing when the word is not written as a number (then it is a symbol);
// `bad` is set for a word that starts like one but is not (12G, #1F, 12345).
std::optional<std::uint32_t> ReadConditionNumber(std::string_view w, bool& bad) {
    // Here bare digits are hex, unlike in ReadNumber: 10 is 16 in a condition, and #10 is ten. The
    // word must not be empty.
    bad = false;
    std::uint32_t v = 0;
    if (w[0] == '#') {
        if (Digits(w.substr(1), 10, v)) return v;
        bad = true;
        return std::nullopt;
    }
    if (IsAmpersandNumber(w)) return ReadAmpersandNumber(w, bad);
    // The forms of ParseAddressText, with more digits kept so that 10000H
    // is out of range rather than not a number.
    std::string_view digits = w;
    // One affix at most is taken off, so $1FH keeps its H and fails as hex. The size tests leave
    // something to read: a lone $ is not stripped and becomes bad, and a lone H fails as a digit
    // and is left as a possible symbol.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.remove_prefix(2);
    else if (digits.size() > 1 && digits[0] == '$')
        digits.remove_prefix(1);
    else if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H'))
        digits.remove_suffix(1);
    // Hex letters need no leading digit, so a word such as FACE is taken as a number before any
    // symbol of that name is looked for. A large value such as 12345 passes here as 12345H and is
    // stopped by the caller's limit.
    if (Digits(digits, 16, v)) return v;
    bad = std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '$';
    return std::nullopt;
}

// The name the disassembler generates for an address it lists as a target:
// "L" and four hex digits (L0102), in either case.
std::optional<std::uint16_t> GeneratedNameAddress(std::string_view name) {
    // With exactly four hex digits after the L, the value cannot exceed FFFF and the cast at the
    // end loses nothing.
    if (name.size() != 5 || (name[0] != 'L' && name[0] != 'l')) return std::nullopt;
    unsigned value = 0;
    for (char c : name.substr(1)) {
        const int d = HexDigitValue(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

// Finds a symbol's address by walking the whole table, ignoring case. The walk goes on after a
// match, so that a name held by two addresses is reported as ambiguous instead of resolving to the
// lower one.
ValueResult<std::uint16_t> FindSymbol(const AnnotationTable& symbols, std::string_view name) {
    const std::string wanted = Upper(name);
    std::optional<std::uint16_t> found;
    std::string have;
    // The counter is wider than an address, since a 16-bit one would wrap to 0 after FFFF and
    // could not pass the last address.
    for (std::uint32_t a = 0; a < AnnotationTable::kSize; ++a) {
        const auto address = static_cast<std::uint16_t>(a);
        if (!symbols.HasName(address)) continue;
        have.clear();
        symbols.AppendName(have, address);
        // Comparing lengths first avoids building an upper-case copy for names that cannot match.
        if (have.size() != wanted.size() || Upper(have) != wanted) continue;
        if (found) return {.Error = fmt::format("symbol \"{}\" names both {:04X} and {:04X}", QuoteForMessage(name), *found, address)};
        found = address;
    }
    // Generated names come second, so a symbol the user has named L0102 at another address wins
    // over the address 0102.
    if (!found) found = GeneratedNameAddress(name);
    if (!found) return {.Error = fmt::format("unknown symbol \"{}\"", QuoteForMessage(name))};
    return {.Ok = true, .Value = *found};
}

// Tokens: words (registers, flags, numbers, symbols, AND, OR), comparison
// operators and parentheses. Errors carry the 1-based column.
class ConditionParser {
public:
    // The parser keeps a view of the text and a reference to the table, so both must outlive it.
    // It reads forward once: one object serves one Parse call.
    ConditionParser(std::string_view text, const AnnotationTable& symbols) : text_(text), symbols_(symbols) {}

    ValueResult<BreakCondition> Parse() {
        ValueResult<BreakCondition> result;
        BreakCondition& c = result.Value;
        Next();
        // Blank text is valid and gives a condition without tests, which OrWith relies on as the
        // form that always holds.
        if (kind_ == Tok::End) {
            result.Ok = true;
            return result;
        }
        // Tests are kept as a flat list, with startsGroup marking where a new OR alternative
        // begins, so AND binds tighter than OR. A=1 AND B=2 OR D=3 is marked true, false, true:
        // the groups are {A, B} and {D}. Parentheses do not group tests; they mean a memory byte.
        bool startsGroup = true;
        for (;;) {
            BreakCondition::Test t;
            // An error returns a new result from Fail, so tests already gathered do not reach the
            // caller.
            if (!ParseTest(t)) return Fail();
            t.startsGroup = startsGroup;
            c.tests_.push_back(t);
            if (kind_ == Tok::End) break;
            const std::string kw = kind_ == Tok::Word ? Upper(word_) : std::string();
            if (kw == "AND") {
                startsGroup = false;
            } else if (kw == "OR") {
                startsGroup = true;
            } else {
                message_ = fmt::format("expected AND, OR or the end, found \"{}\"", QuoteForMessage(word_));
                return Fail();
            }
            // After AND or OR another test is required: at the end of the text, the next ParseTest
            // reports that it found the end.
            Next();
        }
        c.Compile();
        result.Ok = true;
        return result;
    }

private:
    enum class Tok { End, Word, Op, Open, Close, Bad };

    ValueResult<BreakCondition> Fail() const {
        // The column is that of the current token, so code that finds an error in an earlier token
        // must first set column_ back to it.
        return {.Error = fmt::format("condition column {}: {}", column_ + 1, message_)};
    }

    // Moves to the next token, which starts at column_ and whose text is word_, a view into text_.
    // At the end word_ is empty, so check kind_ before reading word_[0].
    void Next() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
        column_ = pos_;
        word_ = {};
        if (pos_ >= text_.size()) {
            kind_ = Tok::End;
            return;
        }
        const char c = text_[pos_];
        const std::size_t start = pos_;
        if (IsWordChar(c)) {
            while (pos_ < text_.size() && IsWordChar(text_[pos_])) ++pos_;
            kind_ = Tok::Word;
        } else if (c == '(' || c == ')') {
            ++pos_;
            kind_ = c == '(' ? Tok::Open : Tok::Close;
        } else if (c == '=' || c == '<' || c == '>') {
            ++pos_;
            // Takes the longer operator where one exists: <=, <> or >=. A leading = does not take
            // a second character, so == arrives as two tokens, which ParseTest recognises by their
            // columns.
            if (pos_ < text_.size() && c != '=' && (text_[pos_] == '=' || (c == '<' && text_[pos_] == '>'))) ++pos_;
            kind_ = Tok::Op;
        } else {
            ++pos_;
            kind_ = Tok::Bad;
        }
        word_ = text_.substr(start, pos_ - start);
    }

    bool Expected(std::string_view what) {
        message_ = kind_ == Tok::End ? fmt::format("expected {}, found the end", what)
                                     : fmt::format("expected {}, found \"{}\"", what, QuoteForMessage(word_));
        return false;
    }

    // A number or symbol; `limit` is the largest value it may have.
    bool ParseValue(std::uint32_t limit, std::uint16_t& value) {
        if (kind_ != Tok::Word) return Expected("a number or symbol");
        // Registers are refused before numbers are tried, because names such as A or BC are also
        // hex digits. To give those values, write 0A or 0BC.
        if (LookupRegister(word_)) {
            message_ = fmt::format("\"{}\" is a register: compare a register with a number, a symbol or a memory "
                                   "byte",
                                   QuoteForMessage(word_));
            return false;
        }
        bool bad = false;
        std::optional<std::uint32_t> v = ReadConditionNumber(word_, bad);
        if (bad) {
            message_ = word_[0] == '#' ? fmt::format("\"{}\" is not a number: # takes decimal digits (#31)",
                                                     QuoteForMessage(word_))
                                       : fmt::format("\"{}\" is not a number: write hex as 1F, 1FH, $1F or 0x1F, "
                                                     "decimal as #31",
                                                     QuoteForMessage(word_));
            return false;
        }
        if (!v) {
            ValueResult<std::uint16_t> at = FindSymbol(symbols_, word_);
            if (!at.Ok) {
                message_ = std::move(at.Error);
                return false;
            }
            v = at.Value;
        }
        // The limit covers symbols too: a symbol at 8000H cannot be compared with A, whose limit
        // is FFH. As callers pass at most FFFFH, the cast below keeps the whole value.
        if (*v > limit) {
            message_ = fmt::format("{} is out of range (0-{:X}H)", QuoteForMessage(word_), limit);
            return false;
        }
        value = static_cast<std::uint16_t>(*v);
        // The word is consumed on success alone. After a failure it remains the current token, so
        // the error shows its column.
        Next();
        return true;
    }

    // "(" value ")" or "(" REG16 ")": a memory byte.
    bool ParseMemory(BreakCondition::Operand& o) {
        Next();
        const std::optional<std::uint8_t> reg = kind_ == Tok::Word ? LookupRegister(word_) : std::nullopt;
        // A register pair supplies the address at run time, as in (HL). An 8-bit register, as in
        // (C), goes on to ParseValue, which rejects it with the message about registers.
        if (reg && IsWide(*reg)) {
            o.kind = BreakCondition::OperandKind::MemoryAtRegister;
            o.reg = *reg;
            Next();
        } else {
            o.kind = BreakCondition::OperandKind::MemoryByte;
            if (!ParseValue(0xFFFF, o.value)) return false;
        }
        if (kind_ != Tok::Close) return Expected("\")\"");
        Next();
        return true;
    }

    bool ParseTest(BreakCondition::Test& t) {
        // The largest constant the right side may have: FFH beside a memory byte or an 8-bit
        // register, raised to FFFFH for a pair.
        std::uint32_t limit = 0xFF;
        if (kind_ == Tok::Open) {
            if (!ParseMemory(t.lhs)) return false;
        } else if (kind_ == Tok::Word) {
            // The meaning of the first word depends on what follows it: C alone is the carry flag,
            // while C = 5 compares register C. The word and its column are therefore saved before
            // moving on, and the column is put back if the word proves wrong.
            const std::string_view first = word_;
            const std::size_t firstColumn = column_;
            Next();
            if (kind_ == Tok::Bad && word_ == "!" && pos_ < text_.size() && text_[pos_] == '=') {
                message_ = "\"!=\" is not a comparison: write <> for not equal";
                return false;
            }
            if (kind_ != Tok::Op) {  // a flag condition alone
                const std::optional<std::uint8_t> flag = Lookup(kFlags, first);
                if (!flag) {
                    column_ = firstColumn;
                    message_ = fmt::format("\"{}\" is not a flag condition (NZ Z NC C PO PE P M) or a comparison",
                                           QuoteForMessage(first));
                    return false;
                }
                t.isFlag = true;
                t.flag = *flag;
                return true;
            }
            const std::optional<std::uint8_t> reg = LookupRegister(first);
            if (!reg) {
                column_ = firstColumn;
                message_ = fmt::format("\"{}\" is not a register", QuoteForMessage(first));
                return false;
            }
            t.lhs.kind = BreakCondition::OperandKind::Register;
            t.lhs.reg = *reg;
            if (IsWide(*reg)) limit = 0xFFFF;
        } else {
            return Expected("a register, flag or (address)");
        }
        if (kind_ != Tok::Op) return Expected("a comparison (= <> < <= > >=)");
        // The six operators that Next can produce are the six in kOps, so one of them matches.
        for (std::size_t i = 0; i < std::size(kOps); ++i)
            if (word_ == kOps[i]) t.op = static_cast<std::uint8_t>(i);
        const std::size_t opColumn = column_;
        const bool equals = word_ == "=";
        Next();
        // The columns must touch: A==5 gets this hint, while A= =5 falls through to the plain
        // message that a value was expected.
        if (equals && kind_ == Tok::Op && word_[0] == '=' && column_ == opColumn + 1) {
            column_ = opColumn;
            message_ = "\"==\" is not a comparison: write = for equal";
            return false;
        }
        if (kind_ == Tok::Open) {
            // Memory operands are single bytes, so HL = (8000) is refused while A = (8000) is
            // accepted.
            if (limit != 0xFF) {
                message_ = "a memory byte cannot be compared with a register pair";
                return false;
            }
            return ParseMemory(t.rhs);
        }
        t.rhs.kind = BreakCondition::OperandKind::Constant;
        return ParseValue(limit, t.rhs.value);
    }

    std::string_view text_;
    const AnnotationTable& symbols_;
    std::size_t pos_ = 0, column_ = 0;
    Tok kind_ = Tok::End;
    std::string_view word_;
    std::string message_;
};

ValueResult<BreakCondition> BreakCondition::Parse(std::string_view text, const AnnotationTable& symbols) {
    return ConditionParser(text, symbols).Parse();
}

namespace {

// Where each register lies in the pairs the run loop can read: the pair,
// the shift and the mask that take it out.
struct Place {
    run::Pair pair;
    std::uint8_t shift;
    std::uint16_t mask;
};

// Gives the place of a register as pair, shift and mask: B is (BC >> 8) & FFH, so BC = 1234H
// yields 12H. The default answers PC, so a register without a case of its own would be read as the
// whole of PC.
Place PlaceOf(std::uint8_t reg) {
    switch (static_cast<Register>(reg)) {
        case Register::A: return {run::Pair::AF, 8, 0xFF};
        case Register::F: return {run::Pair::AF, 0, 0xFF};
        case Register::B: return {run::Pair::BC, 8, 0xFF};
        case Register::C: return {run::Pair::BC, 0, 0xFF};
        case Register::D: return {run::Pair::DE, 8, 0xFF};
        case Register::E: return {run::Pair::DE, 0, 0xFF};
        case Register::H: return {run::Pair::HL, 8, 0xFF};
        case Register::L: return {run::Pair::HL, 0, 0xFF};
        case Register::I: return {run::Pair::IR, 8, 0xFF};
        case Register::R: return {run::Pair::IR, 0, 0xFF};
        case Register::AF: return {run::Pair::AF, 0, 0xFFFF};
        case Register::BC: return {run::Pair::BC, 0, 0xFFFF};
        case Register::DE: return {run::Pair::DE, 0, 0xFFFF};
        case Register::HL: return {run::Pair::HL, 0, 0xFFFF};
        case Register::IX: return {run::Pair::IX, 0, 0xFFFF};
        case Register::IY: return {run::Pair::IY, 0, 0xFFFF};
        case Register::SP: return {run::Pair::SP, 0, 0xFFFF};
        default: return {run::Pair::PC, 0, 0xFFFF};
    }
}

// The F bit a flag condition tests: NZ Z on Z, NC C on C, PO PE on PV,
// P M on S.
constexpr std::uint8_t kFlagBits[] = {kFlagZ, kFlagC, kFlagPV, kFlagS};

// The outcomes (bit 0 below, 1 equal, 2 above) each operator holds for,
// in kOps order: = <> < <= > >=.
constexpr std::uint8_t kOutcomes[] = {0b010, 0b101, 0b001, 0b011, 0b100, 0b110};

}  // namespace

// Turns tests_ into the steps and the quick filter. Both are derived from tests_, so run it again
// after any change to the tests, as Parse and OrWith do.
void BreakCondition::Compile() {
    steps_.clear();
    steps_.reserve(tests_.size());
    // Flattens an operand into one form. A constant or fixed address sits in value with no pair
    // set; a register operand has value 0 and its place. The memory flag says that the result is
    // an address whose byte is wanted, so (HL) differs from HL by that flag alone.
    const auto value = [](const Operand& o) {
        Value v;
        v.value = o.value;
        if (o.kind == OperandKind::Constant) return v;
        if (o.kind == OperandKind::MemoryByte) {
            v.memory = true;
            return v;
        }
        v.value = 0;
        const Place p = PlaceOf(o.reg);
        v.pair = p.pair;
        v.shift = p.shift;
        v.mask = p.mask;
        v.memory = o.kind == OperandKind::MemoryAtRegister;
        return v;
    };
    for (std::size_t i = 0; i < tests_.size(); ++i) {
        const Test& t = tests_[i];
        Step step;
        // Looks ahead to the start of the next group, or to the end of the list. For A=1 AND B=2
        // OR D=3 the steps get onFail 2, 2 and 3, and endsGroup false, true and true: a failed
        // test skips the rest of its group, and 3 means that no group is left.
        std::size_t next = i + 1;
        while (next < tests_.size() && !tests_[next].startsGroup) ++next;
        step.onFail = static_cast<std::uint32_t>(next);
        step.endsGroup = i + 1 == next;
        if (t.isFlag) {  // the flag's bit set for Z C PE M, clear for NZ NC PO P
            // A flag test becomes an ordinary equality on AF masked to one bit. Its right side is
            // that bit itself and not 1, because the masked value is not shifted down.
            const std::uint8_t bit = kFlagBits[t.flag >> 1];
            step.lhs.pair = run::Pair::AF;
            step.lhs.mask = bit;
            step.rhs.value = (t.flag & 1) != 0 ? bit : 0;
            step.outcomes = kOutcomes[0];
        } else {
            step.lhs = value(t.lhs);
            step.rhs = value(t.rhs);
            step.outcomes = kOutcomes[t.op];
        }
        steps_.push_back(step);
    }

    // The filter: the first test of a one-group condition that compares a
    // register operand (no memory) with a constant, as a range of values.
    filter_ = QuickRange{};
    // With a single group every test must hold, so a value outside one test's range already rules
    // out the whole condition. With a second group that no longer follows, and no filter is set.
    // The empty check must come first, as begin() + 1 is invalid on an empty list.
    if (steps_.empty() || std::any_of(tests_.begin() + 1, tests_.end(), [](const Test& t) { return t.startsGroup; }))
        return;
    for (const Step& step : steps_) {
        // Flag tests qualify too, since Compile has made them equalities on AF. Steps that read
        // memory or compare two non-constant sides are passed over.
        if (step.lhs.pair == run::Pair::None || step.lhs.memory || step.lhs.value != 0 ||
            step.rhs.pair != run::Pair::None || step.rhs.memory)
            continue;
        const std::uint32_t c = step.rhs.value, top = step.lhs.mask;
        std::uint32_t lo = 0, hi = 0;
        switch (step.outcomes) {
            case 0b010: lo = hi = c; break;                                  // =
            case 0b001: c == 0 ? (lo = 1, hi = 0) : (lo = 0, hi = c - 1); break;  // < (below 0: never)
            case 0b011: lo = 0, hi = c; break;                               // <=
            case 0b100: lo = c + 1, hi = top; break;                         // >
            case 0b110: lo = c, hi = top; break;                             // >=
            // This continue goes on to the next step of the loop: A<>5 AND B=3 takes its filter
            // from B.
            default: continue;                                               // <>: two ranges
        }
        if (hi > top) hi = top;
        filter_.pair = step.lhs.pair;
        filter_.shift = step.lhs.shift;
        filter_.mask = step.lhs.mask;
        // Reached by comparisons that cannot hold, such as A<0 or A>FF, where lo becomes 100H and
        // hi is FFH. The impossible lo makes the filter reject every value, where a missing filter
        // would let them through.
        if (lo > hi) {  // no value holds: a lo no operand reaches
            filter_.lo = 0x10000;
            filter_.span = 0;
        } else {
            filter_.lo = lo;
            // The range is its lowest value and the distance to its highest: A>=10 gives lo 10H
            // and span EFH.
            filter_.span = hi - lo;
        }
        return;
    }
}

// Makes this condition hold when either one does. A side that always holds absorbs the other, so
// the result then has no tests.
void BreakCondition::OrWith(const BreakCondition& other) {
    if (Always()) return;
    if (other.Always()) {
        tests_.clear();
    } else {
        const std::size_t first = tests_.size();
        tests_.insert(tests_.end(), other.tests_.begin(), other.tests_.end());
        // The appended tests must open a new group, or they would be joined by AND to the last
        // group here. The index is valid because other has at least one test at this point.
        tests_[first].startsGroup = true;
    }
    Compile();
}

// Supplies EvaluateWith with a pair reader and a memory reader over the machine. The mask wraps
// addresses to 64K, so 10000H reads the byte at 0000H.
bool BreakCondition::Evaluate(const Machine& machine) const {
    return EvaluateWith([&machine](run::Pair pair) { return run::ReadPair(machine.State, pair); },
                        [&machine](unsigned address) -> unsigned { return machine.Mem[address & 0xFFFF]; });
}

ValueResult<std::uint16_t> ParseAddressOrSymbol(std::string_view text, const AnnotationTable& symbols) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return {.Error = "no address given"};
    // The address form is tried first, so a symbol whose name also reads as an address is not
    // reached by name.
    if (const auto at = ParseAddressText(text)) return {.Ok = true, .Value = *at};
    ValueResult<std::uint16_t> symbol = FindSymbol(symbols, text);
    // An ambiguous name keeps its own message, which lists both addresses. It is recognised by the
    // words "names both", so this test and the message in FindSymbol must change together.
    if (symbol.Ok || symbol.Error.find("names both") != std::string::npos) return symbol;
    return {.Error = fmt::format("\"{}\" is not a hex address (0000-FFFF) or a known symbol", QuoteForMessage(text))};
}

ValueResult<Watchpoint> ParseWatchSpec(std::string_view text, const AnnotationTable& symbols) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Empty parts are kept and there is always at least one, so parts[0] exists even for empty
    // text.
    for (;;) {
        const std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    const auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    };
    for (auto& p : parts) p = trim(p);
    const auto fail = [text](std::string_view why) -> ValueResult<Watchpoint> {
        return {.Error = fmt::format("watch \"{}\": {}", QuoteForMessage(text), why)};
    };
    if (parts.size() > 3 || parts[0].empty()) return fail("expected ADDR[:LEN][:r|w|rw]");
    Watchpoint w;
    // The address and length read as condition values (numbers or symbols).
    const auto value = [&](std::string_view word, std::uint32_t limit) -> ValueResult<std::uint32_t> {
        bool bad = false;
        std::optional<std::uint32_t> n = ReadNumber(word, bad);
        if (!n && !bad) {
            ValueResult<std::uint16_t> at = FindSymbol(symbols, word);
            if (!at.Ok) return {.Error = std::move(at.Error)};
            n = at.Value;
        }
        // A malformed number arrives here with n empty, so it shares this message with a value
        // above the limit.
        if (!n || *n > limit) return {.Error = fmt::format("\"{}\" is not a number from 0 to {:X}H", QuoteForMessage(word), limit)};
        return {.Ok = true, .Value = *n};
    };
    const ValueResult<std::uint16_t> address = ParseAddressOrSymbol(parts[0], symbols);
    if (!address.Ok) return fail(address.Error);
    w.address = address.Value;
    std::size_t next = 1;
    // The length may be left out, so the second part counts as one when it begins with a digit. In
    // 8000:r it is taken as the mode, and so is $10, which then fails as an unknown mode.
    if (parts.size() > 1 && !parts[1].empty() && std::isdigit(static_cast<unsigned char>(parts[1][0])) != 0) {
        // The limit is one more than the largest address, so a length of 10000H can cover all 64K.
        const ValueResult<std::uint32_t> length = value(parts[1], 0x10000);
        if (!length.Ok) return fail(length.Error);
        if (length.Value == 0) return fail("the length must be 1 or more");
        w.length = length.Value;
        next = 2;
    }
    // Without a mode or a length, w keeps the defaults that Watchpoint gives them.
    if (next < parts.size()) {
        const std::string mode = Upper(parts[next]);
        if (mode == "R") w.access = kWatchRead;
        else if (mode == "W") w.access = kWatchWrite;
        else if (mode == "RW" || mode == "WR") w.access = kWatchReadWrite;
        else return fail(fmt::format("\"{}\" is not r, w or rw", QuoteForMessage(parts[next])));
        // Catches a third part when the second was already the mode, as in 8000:r:w.
        if (next + 1 < parts.size()) return fail("expected ADDR[:LEN][:r|w|rw]");
    }
    return {.Ok = true, .Value = w};
}

}  // namespace tolvar
