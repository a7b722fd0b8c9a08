// The line assembler: directives, the fixed-opcode instructions, the
// dispatch to the instruction families, and the error channel.
//
// AssembleLineCode gives a line's code as bytes and what its object part
// is (asm/object_text.h); AssembleLine returns HexWord(LocationCounter)
// followed by that object part as text.

#include "asm/assembler.h"
#include "asm/encode_util.h"

#include <array>
#include <limits>

#include "common/hex.h"
#include "common/text.h"
#include "core/isa.h"

namespace tolvar {

namespace {

enum class Action : std::uint8_t {
    Equ, Ds, Dw, Db, Org, End, Fixed,
    Ld, Ex, Push, Pop, Inc, Dec, AddFamily, Logic, Rotate, Bit,
    Djnz, Jr, Jp, Call, Ret, Rst, Im, In, Out,
};

// Param: Fixed, the code bytes (prefix byte first, 0 for none); AddFamily
// and Logic, the AluOp; Rotate, the RotateOp; Bit, the base opcode.
struct MnemonicEntry {
    std::string_view Name;
    Action Kind;
    std::uint8_t Prefix = 0;
    std::uint8_t Param = 0;
};

constexpr std::uint8_t Op(AluOp op) { return static_cast<std::uint8_t>(op); }
constexpr std::uint8_t Op(RotateOp op) { return static_cast<std::uint8_t>(op); }

constexpr MnemonicEntry kMnemonics[] = {
    {"EQU", Action::Equ},   {"=", Action::Equ},     {"DS", Action::Ds},
    {"DEFS", Action::Ds},   {"DW", Action::Dw},     {"DB", Action::Db},
    {"ORG", Action::Org},   {"END", Action::End},
    // One byte.
    {"NOP", Action::Fixed, 0, 0x00},  {"RLCA", Action::Fixed, 0, 0x07}, {"RRCA", Action::Fixed, 0, 0x0F},
    {"RLA", Action::Fixed, 0, 0x17},  {"RRA", Action::Fixed, 0, 0x1F},  {"DAA", Action::Fixed, 0, 0x27},
    {"CPL", Action::Fixed, 0, 0x2F},  {"SCF", Action::Fixed, 0, 0x37},  {"CCF", Action::Fixed, 0, 0x3F},
    {"HALT", Action::Fixed, 0, 0x76}, {"EXX", Action::Fixed, 0, 0xD9},  {"DI", Action::Fixed, 0, 0xF3},
    {"EI", Action::Fixed, 0, 0xFB},
    // ED prefix.
    {"NEG", Action::Fixed, 0xED, 0x44},  {"RETN", Action::Fixed, 0xED, 0x45}, {"RETI", Action::Fixed, 0xED, 0x4D},
    {"RRD", Action::Fixed, 0xED, 0x67},  {"RLD", Action::Fixed, 0xED, 0x6F},  {"LDI", Action::Fixed, 0xED, 0xA0},
    {"CPI", Action::Fixed, 0xED, 0xA1},  {"INI", Action::Fixed, 0xED, 0xA2},  {"OUTI", Action::Fixed, 0xED, 0xA3},
    {"LDD", Action::Fixed, 0xED, 0xA8},  {"CPD", Action::Fixed, 0xED, 0xA9},  {"IND", Action::Fixed, 0xED, 0xAA},
    {"OUTD", Action::Fixed, 0xED, 0xAB}, {"LDIR", Action::Fixed, 0xED, 0xB0}, {"CPIR", Action::Fixed, 0xED, 0xB1},
    {"INIR", Action::Fixed, 0xED, 0xB2}, {"OTIR", Action::Fixed, 0xED, 0xB3}, {"LDDR", Action::Fixed, 0xED, 0xB8},
    {"CPDR", Action::Fixed, 0xED, 0xB9}, {"INDR", Action::Fixed, 0xED, 0xBA}, {"OTDR", Action::Fixed, 0xED, 0xBB},
    // Families.
    {"EX", Action::Ex},     {"LD", Action::Ld},     {"PUSH", Action::Push}, {"POP", Action::Pop},
    {"INC", Action::Inc},   {"DEC", Action::Dec},
    {"ADD", Action::AddFamily, 0, Op(AluOp::Add)}, {"ADC", Action::AddFamily, 0, Op(AluOp::Adc)},
    {"SBC", Action::AddFamily, 0, Op(AluOp::Sbc)}, {"SUB", Action::Logic, 0, Op(AluOp::Sub)},
    {"AND", Action::Logic, 0, Op(AluOp::And)},     {"XOR", Action::Logic, 0, Op(AluOp::Xor)},
    {"OR", Action::Logic, 0, Op(AluOp::Or)},       {"CP", Action::Logic, 0, Op(AluOp::Cp)},
    {"RLC", Action::Rotate, 0, Op(RotateOp::Rlc)}, {"RRC", Action::Rotate, 0, Op(RotateOp::Rrc)},
    {"RL", Action::Rotate, 0, Op(RotateOp::Rl)},   {"RR", Action::Rotate, 0, Op(RotateOp::Rr)},
    {"SLA", Action::Rotate, 0, Op(RotateOp::Sla)}, {"SRA", Action::Rotate, 0, Op(RotateOp::Sra)},
    {"SRL", Action::Rotate, 0, Op(RotateOp::Srl)},
    {"BIT", Action::Bit, 0, 0x40}, {"RES", Action::Bit, 0, 0x80}, {"SET", Action::Bit, 0, 0xC0},
    {"DJNZ", Action::Djnz}, {"JR", Action::Jr},     {"JP", Action::Jp},     {"CALL", Action::Call},
    {"RET", Action::Ret},   {"RST", Action::Rst},   {"IM", Action::Im},     {"IN", Action::In},
    {"OUT", Action::Out},
};

// The fixed-opcode entries are the instruction description's: each one's
// bytes decode to a form whose text is the mnemonic (HALT's form carries
// the padding of its mnemonic field), with the form's length.
constexpr bool FixedMatchesDescription(const MnemonicEntry& e) {
    const std::uint8_t bytes[2] = {e.Prefix != 0 ? e.Prefix : e.Param, e.Param};
    const unsigned length = e.Prefix != 0 ? 2 : 1;
    const isa::Decoded d = isa::DecodeWith([&bytes](std::uint16_t a) { return bytes[a & 1]; }, 0);
    std::string_view form = d.In->Form();
    while (!form.empty() && form.back() == ' ') form.remove_suffix(1);
    return form == e.Name && d.In->Length == length;
}

constexpr bool FixedMnemonicsMatchDescription() {
    for (const MnemonicEntry& e : kMnemonics)
        if (e.Kind == Action::Fixed && !FixedMatchesDescription(e)) return false;
    return true;
}
static_assert(FixedMnemonicsMatchDescription(), "a fixed mnemonic's bytes differ from core/isa.h");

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

Assembler::Assembler() {
    ResetAssembler();
    code_.reserve(64);
}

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

// A message makes the line's result depend on the pass: the first pass
// drops it, the final pass must list it.
void Assembler::LogAsmError(std::string_view message) {
    passDependent_ = true;
    if (!FinalPass) return;
    ErrorText.append(message).append("\r\n");
}

void Assembler::LogAsmError(std::string_view message, std::string_view operand) {
    passDependent_ = true;
    if (!FinalPass) return;
    ErrorText.append(message).append(operand).append("\r\n");
}

std::string Assembler::HexByte(std::int32_t value) { return Hex2(static_cast<unsigned>(value) & 0xFF); }

std::string Assembler::HexWord(std::int32_t value) { return Hex4(static_cast<unsigned>(value) & 0xFFFF); }

std::string Assembler::HexWordLE(std::int32_t value) {
    const unsigned v = static_cast<unsigned>(value);
    return Hex4(((v & 0xFF) << 8) | ((v >> 8) & 0xFF));
}

LineCodeResult Assembler::AssembleLineCode(std::string_view line) {
    // The file assembly refuses a source long before this, but the line
    // assembler stays safe on its own: the counter stops at the top of its range.
    const std::int64_t next = std::int64_t{LocationCounter} + InstructionLength;
    LocationCounter = next > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                                       : static_cast<std::int32_t>(next);
    InstructionLength = 0;
    code_.clear();
    passDependent_ = false;
    LineCodeResult result;

    if (line.find('\t') != std::string_view::npos) {
        ExpandTabs(line, expanded_);
        line = expanded_;
    }
    SplitLine(line);
    const Operand c1 = Classify(operand1_);
    const Operand c2 = Classify(operand2_);

    const MnemonicEntry* entry = Mnemonics().Find(mnemonicField_);
    const bool isEqu = entry && entry->Kind == Action::Equ;
    if (!labelField_.empty() && !isEqu && !FinalPass) DefineSymbol(labelField_, LocationCounter);

    encode::Line chipLine(*this, c1, c2);
    if (mnemonicField_.empty()) {
        // Blank, comment or label-only line.
    } else if (Chip && encode::EncodeChipForm(chipLine, mnemonicField_)) {
        // One of chip mode's forms.
    } else if (!entry) {
        LogAsmError("### Undefined Opcode - ", mnemonicField_);
    } else {
        encode::Line l(*this, c1, c2);
        switch (entry->Kind) {
        case Action::Equ: {
            const int v = EvaluateWord(operand1_);
            result.Object = LineObject::Value;
            result.Value = static_cast<std::uint16_t>(v);
            if (!labelField_.empty() && !FinalPass) DefineSymbol(labelField_, v);
            break;
        }
        case Action::Ds: {
            const int n = EvaluateWord(operand1_);
            // The first pass needs only the length; skipping the up to 64 KiB
            // of zero bytes keeps a source made of DS lines fast. The second
            // pass always assembles DS again.
            passDependent_ = true;
            if (FinalPass) code_.assign(static_cast<std::size_t>(n), 0);
            InstructionLength = n;
            break;
        }
        case Action::Dw:
            AppendDataWords(operand1_);
            InstructionLength = static_cast<std::int32_t>(code_.size());
            break;
        case Action::Db:
            AppendDataBytes(operand1_);
            InstructionLength = static_cast<std::int32_t>(code_.size());
            break;
        case Action::Org:
            LocationCounter = EvaluateWord(operand1_);
            result.SetsCounter = true;
            break;
        case Action::End:
            passDependent_ = true;
            if (FinalPass) {
                EndSeen = true;
                if (operand1_.empty()) {
                    result.Object = LineObject::NoStart;
                } else {
                    result.Object = LineObject::Start;
                    result.Value = static_cast<std::uint16_t>(EvaluateWord(operand1_));
                }
            }
            break;
        case Action::Fixed:
            if (entry->Prefix) code_.push_back(entry->Prefix);
            code_.push_back(entry->Param);
            InstructionLength = static_cast<std::int32_t>(code_.size());
            break;
        case Action::Ld: encode::EncodeLd(l); break;
        case Action::Ex: encode::EncodeEx(l); break;
        case Action::Push: encode::EncodePush(l, false); break;
        case Action::Pop: encode::EncodePush(l, true); break;
        case Action::Inc: encode::EncodeIncDec(l, false); break;
        case Action::Dec: encode::EncodeIncDec(l, true); break;
        case Action::AddFamily: encode::EncodeAddFamily(l, static_cast<AluOp>(entry->Param)); break;
        case Action::Logic: encode::EncodeLogic(l, static_cast<AluOp>(entry->Param)); break;
        case Action::Rotate: encode::EncodeRotate(l, static_cast<RotateOp>(entry->Param)); break;
        case Action::Bit: encode::EncodeBit(l, entry->Param); break;
        case Action::Djnz: encode::EncodeDjnz(l); break;
        case Action::Jr: encode::EncodeJr(l); break;
        case Action::Jp: encode::EncodeJp(l); break;
        case Action::Call: encode::EncodeCall(l); break;
        case Action::Ret: encode::EncodeRet(l); break;
        case Action::Rst: encode::EncodeRst(l); break;
        case Action::Im: encode::EncodeIm(l); break;
        case Action::In: encode::EncodeIn(l); break;
        case Action::Out: encode::EncodeOut(l); break;
        }
    }

    if (!code_.empty()) {
        result.Object = LineObject::Code;
        result.Bytes = code_;
    }
    // A line whose length is not its code (a rejected instruction) always
    // raised a message; the check keeps the reuse safe all the same.
    const std::size_t length = result.Object == LineObject::Code ? code_.size() : 0;
    result.SamePassResult = !passDependent_ && static_cast<std::size_t>(InstructionLength) == length;
    return result;
}

std::string Assembler::AssembleLine(std::string_view line) {
    const LineCodeResult code = AssembleLineCode(line);
    objectText_.clear();
    AppendObjectPart(objectText_, code.Object, code.Value, code.Bytes);
    std::string result;
    result.reserve(4 + objectText_.size());
    AppendHex4(result, static_cast<unsigned>(LocationCounter) & 0xFFFF);
    result.append(objectText_);
    return result;
}

}  // namespace tolvar
