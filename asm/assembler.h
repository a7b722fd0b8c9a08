#pragma once
// The Z80 assembler's shared state and the routines every part of it uses.
//
// One Assembler holds everything a pass needs: the fields of the current
// line, the location counter, the error channel and the symbol table. The
// line assembler (assembler.cpp, directives) dispatches each mnemonic; the
// instruction families live in their own files:
//   encode_load.cpp   EX, LD, PUSH, POP
//   encode_arith.cpp  INC, DEC, ADD, ADC, SUB, SBC, AND, XOR, OR, CP,
//                     RLC, RRC, RL, RR, SLA, SRA, SRL, BIT, RES, SET
//   encode_jump.cpp   DJNZ, JR, JP, CALL, RET, RST, IM, IN, OUT
//   encode_chip.cpp   chip mode's undocumented forms (Chip)
// A family encoder gets the line as one encode::Line (asm/encode_util.h):
// the two classified operands, and the code bytes and length it sets, or
// the rejection it reports.
//
// Code stays bytes inside the assembler. AssembleLineCode gives a line's
// bytes and what its object part is; AssembleLine, the text form, formats
// them through AppendObjectPart (asm/object_text.h) at the edge.
//
// Where the rest lives:
//   scanner.cpp           ExpandTabs, SplitLine, ClassifyOperand
//   expression.cpp        EvaluateWord, EvaluateByte, BinaryToDecimal
//   symbol_table.cpp      the table itself, DefineSymbol, LookupSymbol, report
//   operand_encoders.cpp  EncodeDataBytes, EncodeDataWords, IndexDisplacement
//   file_assembly.cpp     the file assembly: assemble, write (listing, object), apply
//   immediate_assembly.cpp  one typed line straight into memory

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asm/object_text.h"
#include "asm/symbol_table.h"
#include "core/z80_enums.h"
#include "disasm/annotation.h"

namespace tolvar {

namespace encode {
class Line;
}

// The numbers ClassifyOperand returns (the register names' table index,
// plus 64 inside parentheses), for callers that want the classic form.
namespace OperandClass {
inline constexpr int RegB = 0, RegC = 1, RegD = 2, RegE = 3, RegH = 4, RegL = 5;
inline constexpr int IndirectHL = 6, RegA = 7, RegI = 8, RegR = 9;
inline constexpr int BC = 10, DE = 11, HL = 12, SP = 13, IX = 14, IY = 15, AF = 16, AFAlt = 17;
inline constexpr int IndirectC = 65, IndirectBC = 74, IndirectDE = 75, IndirectSP = 77;
inline constexpr int IndexedIX = 78, IndexedIY = 79;
inline constexpr int Value = -1, IndirectValue = -65, Empty = -2;
}  // namespace OperandClass

// The register names ClassifyOperand recognises, by class number.
inline constexpr std::string_view OperandNameTable[18] = {
    "B", "C", "D", "E", "H", "L", "(HL)", "A", "I", "R",
    "BC", "DE", "HL", "SP", "IX", "IY", "AF", "AF'"};

// What an operand is, for the encoders: the register kinds carry the shared
// enums of core/z80_enums.h, the rest are the assembler's own.
enum class OperandKind : std::uint8_t {
    Empty,          // nothing written
    Value,          // a number, name or expression
    IndirectValue,  // (value): a memory address or a port
    Register,       // B C D E H L (HL) A, in Operand::Reg
    RegI,
    RegR,
    Pair,           // BC DE HL SP, in Operand::Pair
    Index,          // IX IY, in Operand::Index
    AF,
    AFAlt,          // AF'
    IndirectC,      // (C)
    IndirectBC,
    IndirectDE,
    IndirectSP,
    Indexed,        // (IX+d) (IY+d), in Operand::Index
    OtherIndirect,  // another register in parentheses: no encoder takes it
};

struct Operand {
    OperandKind Kind = OperandKind::Empty;
    Reg8 Reg = Reg8::B;
    RegPair Pair = RegPair::BC;
    IndexReg Index = IndexReg::HL;
    int Class = OperandClass::Empty;  // ClassifyOperand's number
};

// What AssembleLineCode made of a line: its object part as bytes.
struct LineCodeResult {
    LineObject Object = LineObject::None;
    std::uint16_t Value = 0;              // Value, Start
    std::span<const std::uint8_t> Bytes;  // Code; valid until the next line
    // The line's result cannot change between the passes: it read no
    // symbol, no location counter, raised no message and is not END or DS.
    // A file assembly keeps such a line's first-pass result for the second.
    bool SamePassResult = false;
    bool SetsCounter = false;  // ORG: the line's address is the new counter
};

class Assembler {
public:
    Assembler();

    // --- The current line, as SplitLine and AssembleLine left it ---
    const std::string& LabelField() const { return labelField_; }
    const std::string& MnemonicField() const { return mnemonicField_; }
    const std::string& Operand1() const { return operand1_; }
    const std::string& Operand2() const { return operand2_; }
    const std::string& ObjectText() const { return objectText_; }  // the text form, set by AssembleLine only

    // --- Pass state, which the driver of a pass sets and reads ---
    bool FinalPass = false;
    // Z80 chip mode: the undocumented forms as well (IXH IXL IYH IYL, SLL,
    // DD/FD CB with a register copy, IN F,(C), OUT (C),0). Off: every line
    // as before.
    bool Chip = false;
    std::string ErrorText;  // messages of the current line, each followed by CR LF

    std::int32_t LocationCounter = 0;
    std::int32_t InstructionLength = 0;
    bool EndSeen = false;

    SymbolTable Symbols;

    // --- Scanning and expressions ---
    static std::string ExpandTabs(std::string_view line);
    // The same into `out`, for callers that reuse one buffer.
    static void ExpandTabs(std::string_view line, std::string& out);
    void SplitLine(std::string_view line);
    static int ClassifyOperand(std::string_view text);
    static Operand Classify(std::string_view text);
    int EvaluateWord(std::string_view text);  // 0-FFFF
    int EvaluateByte(std::string_view text);  // 0-FF
    static std::string BinaryToDecimal(std::string_view text);
    void LogAsmError(std::string_view message);
    void LogAsmError(std::string_view message, std::string_view operand);  // message + operand
    static std::string HexByte(std::int32_t value);
    static std::string HexWord(std::int32_t value);
    static std::string HexWordLE(std::int32_t value);

    // --- Symbols ---
    void ResetAssembler();
    void DefineSymbol(std::string_view name, std::int32_t value);
    std::int32_t LookupSymbol(std::string_view name);
    // The "Symbol Table" section (see SymbolTable::WriteReport); names the
    // annotation entries too when `annotations` is given.
    void WriteSymbolReport(std::string& listing, std::string* window, AnnotationTable* annotations) const;

    // --- Line assembly ---
    // Returns HexWord(LocationCounter) followed by ObjectText.
    std::string AssembleLine(std::string_view line);
    // The same line assembly without the text: the code as bytes.
    LineCodeResult AssembleLineCode(std::string_view line);
    std::string EncodeDataBytes(std::string_view list);
    std::string EncodeDataWords(std::string_view list);
    std::string IndexDisplacement(std::string_view operand);
    // True for every mnemonic and directive AssembleLine knows, synonyms
    // and a leading "." included, in either case.
    static bool IsKnownMnemonic(std::string_view word);

private:
    friend class encode::Line;
    enum class Width { Word, Byte };
    int Evaluate(std::string_view text, Width width);
    std::int64_t ConvertTerm(std::string_view term);
    // The byte forms of the operand encoders: append to code_.
    void AppendDataBytes(std::string_view list);
    void AppendDataWords(std::string_view list);
    int Displacement(std::string_view operand);

    // The current line's fields; encoders read them through encode::Line.
    std::string labelField_;
    std::string mnemonicField_;
    std::string operand1_;
    std::string operand2_;
    std::string operand3_;  // after the second operand's comma, in chip mode only
    std::string objectText_;
    std::string expanded_;            // ExpandTabs result when a line holds tabs
    std::vector<std::uint8_t> code_;  // the current line's code bytes
    std::string literal_;             // scratch of AppendDataBytes
    std::string negated_;             // scratch of Displacement in chip mode
    bool passDependent_ = false;      // see LineCodeResult::SamePassResult
};

}  // namespace tolvar
