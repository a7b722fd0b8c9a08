// The line assembler: directives, the fixed-opcode instructions, the
// dispatch to the instruction families, and the error channel.
//
// Object text returned per line: HexWord(LocationCounter) followed by
//   (empty)        nothing to store: no code, ORG, rejected instruction
//   3E05...        code bytes in memory order
//   "= 0020"       EQU / "=": the value given to the label
//   "*0100"        END with a start address (final pass only)
//   "-"            END without one

#include "asm/assembler.h"

#include <array>
#include <limits>

#include "common/hex.h"
#include "common/text.h"

namespace tolvar {

namespace {

enum class Action : std::uint8_t {
    Equ, Ds, Dw, Db, Org, End, Fixed, LoadFamily, ArithFamily, JumpFamily,
};

struct MnemonicEntry {
    std::string_view Name;
    Action Kind;
    std::string_view Code;  // Fixed only
};

constexpr MnemonicEntry kMnemonics[] = {
    {"EQU", Action::Equ, {}},   {"=", Action::Equ, {}},     {"DS", Action::Ds, {}},
    {"DEFS", Action::Ds, {}},   {"DW", Action::Dw, {}},     {"DB", Action::Db, {}},
    {"ORG", Action::Org, {}},   {"END", Action::End, {}},
    // One byte.
    {"NOP", Action::Fixed, "00"},  {"RLCA", Action::Fixed, "07"}, {"RRCA", Action::Fixed, "0F"},
    {"RLA", Action::Fixed, "17"},  {"RRA", Action::Fixed, "1F"},  {"DAA", Action::Fixed, "27"},
    {"CPL", Action::Fixed, "2F"},  {"SCF", Action::Fixed, "37"},  {"CCF", Action::Fixed, "3F"},
    {"HALT", Action::Fixed, "76"}, {"EXX", Action::Fixed, "D9"},  {"DI", Action::Fixed, "F3"},
    {"EI", Action::Fixed, "FB"},
    // ED prefix.
    {"NEG", Action::Fixed, "ED44"},  {"RETN", Action::Fixed, "ED45"}, {"RETI", Action::Fixed, "ED4D"},
    {"RRD", Action::Fixed, "ED67"},  {"RLD", Action::Fixed, "ED6F"},  {"LDI", Action::Fixed, "EDA0"},
    {"CPI", Action::Fixed, "EDA1"},  {"INI", Action::Fixed, "EDA2"},  {"OUTI", Action::Fixed, "EDA3"},
    {"LDD", Action::Fixed, "EDA8"},  {"CPD", Action::Fixed, "EDA9"},  {"IND", Action::Fixed, "EDAA"},
    {"OUTD", Action::Fixed, "EDAB"}, {"LDIR", Action::Fixed, "EDB0"}, {"CPIR", Action::Fixed, "EDB1"},
    {"INIR", Action::Fixed, "EDB2"}, {"OTIR", Action::Fixed, "EDB3"}, {"LDDR", Action::Fixed, "EDB8"},
    {"CPDR", Action::Fixed, "EDB9"}, {"INDR", Action::Fixed, "EDBA"}, {"OTDR", Action::Fixed, "EDBB"},
    // Families.
    {"EX", Action::LoadFamily, {}},   {"LD", Action::LoadFamily, {}},   {"PUSH", Action::LoadFamily, {}},
    {"POP", Action::LoadFamily, {}},  {"INC", Action::ArithFamily, {}}, {"DEC", Action::ArithFamily, {}},
    {"ADD", Action::ArithFamily, {}}, {"ADC", Action::ArithFamily, {}}, {"SUB", Action::ArithFamily, {}},
    {"SBC", Action::ArithFamily, {}}, {"AND", Action::ArithFamily, {}}, {"XOR", Action::ArithFamily, {}},
    {"OR", Action::ArithFamily, {}},  {"CP", Action::ArithFamily, {}},  {"RLC", Action::ArithFamily, {}},
    {"RRC", Action::ArithFamily, {}}, {"RL", Action::ArithFamily, {}},  {"RR", Action::ArithFamily, {}},
    {"SLA", Action::ArithFamily, {}}, {"SRA", Action::ArithFamily, {}}, {"SRL", Action::ArithFamily, {}},
    {"BIT", Action::ArithFamily, {}}, {"RES", Action::ArithFamily, {}}, {"SET", Action::ArithFamily, {}},
    {"DJNZ", Action::JumpFamily, {}}, {"JR", Action::JumpFamily, {}},   {"JP", Action::JumpFamily, {}},
    {"CALL", Action::JumpFamily, {}}, {"RET", Action::JumpFamily, {}},  {"RST", Action::JumpFamily, {}},
    {"IM", Action::JumpFamily, {}},   {"IN", Action::JumpFamily, {}},   {"OUT", Action::JumpFamily, {}},
};

// Mnemonics are 1-4 characters; packed into one integer they make a small
// open-addressing table, built at compile time, that resolves a mnemonic in
// one or two probes with an integer compare each (the packed key and the
// length together identify the text).
constexpr std::size_t kTableSlots = 256;

constexpr std::uint32_t PackMnemonic(std::string_view m) {
    std::uint32_t key = 0;
    for (char c : m) key = (key << 8) | static_cast<unsigned char>(c);
    return key;
}

constexpr std::size_t SlotOf(std::uint32_t key) { return (key * 2654435761u) >> 24; }

struct MnemonicIndex {
    std::array<std::int16_t, kTableSlots> slots{};
    std::array<std::uint32_t, std::size(kMnemonics)> keys{};
    constexpr MnemonicIndex() {
        slots.fill(-1);
        for (std::size_t i = 0; i < std::size(kMnemonics); ++i) {
            keys[i] = PackMnemonic(kMnemonics[i].Name);
            std::size_t s = SlotOf(keys[i]);
            while (slots[s] >= 0) s = (s + 1) % kTableSlots;
            slots[s] = static_cast<std::int16_t>(i);
        }
    }
    constexpr const MnemonicEntry* Find(std::string_view m) const {
        if (m.empty() || m.size() > 4) return nullptr;
        const std::uint32_t key = PackMnemonic(m);
        for (std::size_t s = SlotOf(key);; s = (s + 1) % kTableSlots) {
            if (slots[s] < 0) return nullptr;
            const auto i = static_cast<std::size_t>(slots[s]);
            if (keys[i] == key && kMnemonics[i].Name.size() == m.size()) return &kMnemonics[i];
        }
    }
};

constexpr MnemonicIndex kMnemonicIndex;
static_assert(kMnemonicIndex.Find("LDIR") != nullptr && kMnemonicIndex.Find("LDIX") == nullptr);

const MnemonicIndex& Mnemonics() { return kMnemonicIndex; }

}  // namespace

Assembler::Assembler() { ResetAssembler(); }

bool Assembler::IsKnownMnemonic(std::string_view word) {
    if (!word.empty() && word[0] == '.') word.remove_prefix(1);
    if (word.empty() || word.size() > 4) return false;
    char upper[4];
    for (std::size_t i = 0; i < word.size(); ++i)
        upper[i] = UpperAscii(word[i]);
    const std::string_view m(upper, word.size());
    return Mnemonics().Find(m) != nullptr || m == "DEFM" || m == "DEFB" || m == "BYTE" || m == "TEXT" ||
           m == "WORD" || m == "DEFW";
}

void Assembler::LogAsmError(std::string_view message) {
    if (!FinalPass) return;
    ErrorText.append(message).append("\r\n");
}

void Assembler::LogAsmError(std::string_view message, std::string_view operand) {
    if (!FinalPass) return;
    ErrorText.append(message).append(operand).append("\r\n");
}

std::string Assembler::HexByte(std::int32_t value) { return Hex2(static_cast<unsigned>(value) & 0xFF); }

std::string Assembler::HexWord(std::int32_t value) { return Hex4(static_cast<unsigned>(value) & 0xFFFF); }

std::string Assembler::HexWordLE(std::int32_t value) {
    const unsigned v = static_cast<unsigned>(value);
    std::string s;
    AppendHex2(s, v & 0xFF);
    AppendHex2(s, (v >> 8) & 0xFF);
    return s;
}

std::string Assembler::AssembleLine(std::string_view line) {
    // The file assembly refuses a source long before this, but the line
    // assembler stays safe on its own: the counter stops at the top of its range.
    const std::int64_t next = std::int64_t{LocationCounter} + InstructionLength;
    LocationCounter = next > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                                       : static_cast<std::int32_t>(next);
    InstructionLength = 0;
    ObjectText.clear();

    if (line.find('\t') != std::string_view::npos) {
        expanded_.assign(line);
        for (char& c : expanded_)
            if (c == '\t') c = ' ';
        line = expanded_;
    }
    SplitLine(line);
    const int c1 = ClassifyOperand(Operand1);
    const int c2 = ClassifyOperand(Operand2);

    const MnemonicEntry* entry = Mnemonics().Find(MnemonicField);
    const bool isEqu = entry && entry->Kind == Action::Equ;
    if (!LabelField.empty() && !isEqu && !FinalPass) DefineSymbol(LabelField, LocationCounter);

    if (MnemonicField.empty()) {
        // Blank, comment or label-only line.
    } else if (!entry) {
        LogAsmError("### Undefined Opcode - ", MnemonicField);
    } else {
        switch (entry->Kind) {
        case Action::Equ: {
            const int v = EvaluateWord(Operand1);
            ObjectText.assign("= ");
            AppendHex4(ObjectText, static_cast<unsigned>(v));
            if (!LabelField.empty() && !FinalPass) DefineSymbol(LabelField, v);
            break;
        }
        case Action::Ds: {
            const int n = EvaluateWord(Operand1);
            // The first pass needs only the length; skipping the up to 128 KiB
            // of "00" text keeps a source made of DS lines fast.
            if (FinalPass) ObjectText.assign(static_cast<std::size_t>(n) * 2, '0');
            InstructionLength = n;
            break;
        }
        case Action::Dw:
            ObjectText = EncodeDataWords(Operand1);
            InstructionLength = static_cast<std::int32_t>(ObjectText.size() / 2);
            break;
        case Action::Db:
            ObjectText = EncodeDataBytes(Operand1);
            InstructionLength = static_cast<std::int32_t>(ObjectText.size() / 2);
            break;
        case Action::Org:
            LocationCounter = EvaluateWord(Operand1);
            break;
        case Action::End:
            if (FinalPass) {
                EndSeen = true;
                // ObjectText is empty here; push_back keeps g++ 12's -Wrestrict quiet at -O3.
                if (Operand1.empty()) {
                    ObjectText.push_back('-');
                } else {
                    ObjectText.push_back('*');
                    AppendHex4(ObjectText, static_cast<unsigned>(EvaluateWord(Operand1)));
                }
            }
            break;
        case Action::Fixed:
            ObjectText.assign(entry->Code);
            InstructionLength = static_cast<std::int32_t>(entry->Code.size() / 2);
            break;
        case Action::LoadFamily: EncodeLoadFamily(c1, c2); break;
        case Action::ArithFamily: EncodeArithFamily(c1, c2); break;
        case Action::JumpFamily: EncodeJumpFamily(c1, c2); break;
        }
    }

    std::string result;
    result.reserve(4 + ObjectText.size());
    AppendHex4(result, static_cast<unsigned>(LocationCounter) & 0xFFFF);
    result.append(ObjectText);
    return result;
}

}  // namespace tolvar
