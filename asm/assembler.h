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
// A family encoder reads MnemonicField, Operand1, Operand2 and the two
// operand classes, and sets ObjectText and InstructionLength, or rejects the
// line through LogAsmError.
//
// Where the rest lives:
//   scanner.cpp           ExpandTabs, SplitLine, ClassifyOperand
//   expression.cpp        EvaluateWord, EvaluateByte, BinaryToDecimal
//   symbol_table.cpp      the table itself, DefineSymbol, LookupSymbol, report
//   operand_encoders.cpp  EncodeDataBytes, EncodeDataWords, IndexDisplacement
//   file_assembly.cpp     the file assembly: assemble, write (listing, object), apply
//   immediate_assembly.cpp  one typed line straight into memory

#include <cstdint>
#include <string>
#include <string_view>

#include "asm/symbol_table.h"
#include "disasm/annotation.h"

namespace tolvar {

// What ClassifyOperand returns.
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

class Assembler {
public:
    Assembler();

    // --- Current line and pass state ---
    std::string LabelField;
    std::string MnemonicField;
    std::string Operand1;
    std::string Operand2;
    bool FinalPass = false;
    std::string ErrorText;  // messages of the current line, each followed by CR LF

    std::int32_t LocationCounter = 0;
    std::int32_t InstructionLength = 0;
    std::string ObjectText;
    bool EndSeen = false;

    SymbolTable Symbols;

    // --- Scanning and expressions ---
    static std::string ExpandTabs(std::string_view line);
    void SplitLine(std::string_view line);
    static int ClassifyOperand(std::string_view text);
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
    std::string EncodeDataBytes(std::string_view list);
    std::string EncodeDataWords(std::string_view list);
    std::string IndexDisplacement(std::string_view operand);
    // True for every mnemonic and directive AssembleLine knows, synonyms
    // and a leading "." included, in either case.
    static bool IsKnownMnemonic(std::string_view word);

    // --- Instruction families (c1, c2: classes of Operand1, Operand2) ---
    void EncodeLoadFamily(int c1, int c2);   // EX LD PUSH POP
    void EncodeArithFamily(int c1, int c2);  // INC ... SET
    void EncodeJumpFamily(int c1, int c2);   // DJNZ ... OUT

private:
    enum class Width { Word, Byte };
    int Evaluate(std::string_view text, Width width);
    std::int64_t ConvertTerm(std::string_view term);

    std::string expanded_;  // ExpandTabs result when a line holds tabs
};

// True when an object part (the object text after its four address digits)
// is code bytes, not empty and not one of the directive annotations
// ("= " value, "*" start address, "-").
inline bool IsCodeBytes(std::string_view objectPart) {
    return !objectPart.empty() && objectPart[0] != '=' && objectPart[0] != '*' && objectPart[0] != '-';
}

}  // namespace tolvar
