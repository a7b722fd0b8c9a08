// The naming pass: the lines of a range decoded for their lengths and the
// addresses they refer to, with no text made. It runs before an export so
// that every referenced address has its name where its line is defined.
#include <string_view>

#include "core/isa.h"
#include "disasm/disassembler.h"

namespace tolvar {

namespace {

// The renderer names the operands its forms write as @a and @r: those of
// the operand shapes Address and Relative, which the naming pass reads.

// Whether `form` holds the two characters `a` `b` side by side. An index
// loop rather than string_view::find, whose pointer arithmetic GCC will not
// evaluate at compile time in a sanitizer build.
constexpr bool HasPair(std::string_view form, char a, char b) {
    for (std::size_t i = 0; i + 1 < form.size(); ++i)
        if (form[i] == a && form[i + 1] == b) return true;
    return false;
}

constexpr bool ShapesMatchNamedOperands(const isa::InstructionTables& tables) {
    for (unsigned g = 0; g < isa::kGroupCount; ++g)
        for (unsigned op = 0; op < 256; ++op) {
            const isa::Instruction& in = tables[g][op];
            if (HasPair(in.Form(), '@', 'a') != (in.Operand == isa::Shape::Address)) return false;
            if (HasPair(in.Form(), '@', 'r') != (in.Operand == isa::Shape::Relative)) return false;
        }
    return true;
}
static_assert(ShapesMatchNamedOperands(isa::kInstructions) && ShapesMatchNamedOperands(isa::kChipInstructions));

}  // namespace

void Disassembler::NameRange(std::uint16_t start, std::uint16_t end) {
    RenderMode = ControlCode::CodeInstruction;
    std::int32_t cursor = start;
    while (cursor <= end) {
        // A run of instruction lines, the common case, in a loop of its
        // own: it ends where a line is blank or coded other than I.
        if (RenderMode == ControlCode::CodeInstruction) {
            const std::int32_t last = end < table_.DisasmEnd ? end : table_.DisasmEnd;
            while (cursor <= last) {
                const auto address = static_cast<std::uint16_t>(cursor);
                const ControlCode code = table_.Code(address);
                if (code != ControlCode::CodeNone && code != ControlCode::CodeInstruction) break;
                const isa::Decoded d = isa::Decode(mem_, address, *tables_);
                const isa::Shape shape = d.In->Operand;
                // Only the address operands are read and named: about one
                // instruction in ten, even in random bytes.
                if (shape == isa::Shape::Address) {
                    const std::uint8_t low = mem_[d.Operands];
                    const std::uint8_t high = mem_[static_cast<std::uint16_t>(d.Operands + 1)];
                    table_.NameIfNameless(static_cast<std::uint16_t>(low | high << 8));
                } else if (shape == isa::Shape::Relative) {
                    table_.NameIfNameless(
                        static_cast<std::uint16_t>(d.Operands + 1 + static_cast<std::int8_t>(mem_[d.Operands])));
                }
                cursor = (address + d.In->Length) & 0xFFFF;
                // As in a rendering: a cursor that did not move forward ran
                // past FFFF, and the range ends.
                if (cursor <= address) return;
            }
            if (cursor > end) return;
        }
        const std::int32_t lineStart = cursor;
        if (cursor > table_.DisasmEnd) {
            ++cursor;
            continue;  // blank lines move on by one and never wrap
        }
        const auto address = static_cast<std::uint16_t>(cursor);
        const ControlCode code = table_.Code(address);
        if (code != ControlCode::CodeNone) RenderMode = code;
        switch (RenderMode) {
        case ControlCode::CodeAscii: {
            DisasmFetch(cursor);
            for (int k = 1; k < 6 && !table_.StartsLine(static_cast<std::uint16_t>(cursor)); ++k) DisasmFetch(cursor);
            break;
        }
        case ControlCode::CodeByte: DisasmFetch(cursor); break;
        case ControlCode::CodeStorage: {
            std::uint32_t count = 0;
            do {
                DisasmFetch(cursor);
                ++count;
            } while (count < AnnotationTable::kSize && !table_.StartsLine(static_cast<std::uint16_t>(cursor)));
            break;
        }
        case ControlCode::CodeWord: cursor = (cursor + 2) & 0xFFFF; break;
        case ControlCode::CodeEnd:
            table_.DisasmEnd = cursor;
            ++cursor;
            break;
        default: continue;  // an I line: the run above takes it
        }
        // A cursor that did not move forward ran past FFFF (or a DEFS went
        // round all 64 KiB), and the range ends.
        if (cursor <= lineStart) break;
    }
}

}  // namespace tolvar
