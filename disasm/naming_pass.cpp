// The naming pass: the lines of a range decoded for their lengths and the
// addresses they refer to, with no text made. It runs before an export so
// that every referenced address has its name where its line is defined.
#include <array>
#include <string_view>

#include "core/isa.h"
#include "disasm/disassembler.h"

namespace tolvar {

namespace {

// What the naming pass needs of an instruction: its length and where its
// named operand is. An entry of the first table may send the decoder on to
// a second-byte table (the prefixes CB, DD, ED, FD).
enum class Reference : std::uint8_t {
    None,
    Absolute1,  // a little-endian address after the opcode byte
    Absolute2,  // a little-endian address after the prefix and the opcode byte
    Relative,   // e after the opcode byte, from the address after it
};

struct Decoded {
    std::uint8_t Length = 1;
    Reference Refers = Reference::None;
    std::uint8_t Next = 0;  // 0, or 1 + the second-byte table to read
};

// Second-byte tables: CB, DD and FD (the same lengths), ED.
constexpr unsigned kCBTable = 0, kIndexTable = 1, kEDTable = 2;

// Whether `form` holds the two characters `a` `b` side by side. An index
// loop rather than string_view::find, whose pointer arithmetic GCC will not
// evaluate at compile time in a sanitizer build.
constexpr bool HasPair(std::string_view form, char a, char b) {
    for (std::size_t i = 0; i + 1 < form.size(); ++i)
        if (form[i] == a && form[i + 1] == b) return true;
    return false;
}

constexpr Decoded FromDescription(isa::Group group, unsigned op) {
    const isa::Instruction& in = isa::Describe(group, static_cast<std::uint8_t>(op));
    Decoded d;
    if (in.Operand == isa::Shape::Prefix) {
        if (group == isa::Group::Unprefixed)
            d.Next = static_cast<std::uint8_t>(1 + (op == 0xCB ? kCBTable : op == 0xED ? kEDTable : kIndexTable));
        else
            d.Length = 4;  // DD CB d op and FD CB d op
        return d;
    }
    // The renderer names the operands its form writes as @a, and @r in
    // unprefixed forms; the address follows the opcode byte(s).
    d.Length = in.Length;
    const std::string_view form = in.Form();
    if (HasPair(form, '@', 'a'))
        d.Refers = group == isa::Group::Unprefixed ? Reference::Absolute1 : Reference::Absolute2;
    else if (group == isa::Group::Unprefixed && HasPair(form, '@', 'r'))
        d.Refers = Reference::Relative;
    return d;
}

struct DecodeTables {
    std::array<Decoded, 256> First{};
    std::array<std::array<Decoded, 256>, 3> Second{};
};

constexpr DecodeTables BuildDecodeTables() {
    DecodeTables t;
    for (unsigned op = 0; op < 256; ++op) {
        t.First[op] = FromDescription(isa::Group::Unprefixed, op);
        t.Second[kCBTable][op] = FromDescription(isa::Group::CB, op);
        t.Second[kIndexTable][op] = FromDescription(isa::Group::DD, op);
        t.Second[kEDTable][op] = FromDescription(isa::Group::ED, op);
    }
    return t;
}

constexpr DecodeTables kDecode = BuildDecodeTables();

// The decoder's view of an instruction's bytes agrees with the renderer's:
// DD and FD have the same lengths and operand places.
constexpr bool IndexGroupsAgree() {
    for (unsigned op = 0; op < 256; ++op) {
        const Decoded dd = FromDescription(isa::Group::DD, op), fd = FromDescription(isa::Group::FD, op);
        if (dd.Length != fd.Length || dd.Refers != fd.Refers) return false;
    }
    return true;
}
static_assert(IndexGroupsAgree());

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
                Decoded d = kDecode.First[mem_[address]];
                if (d.Next != 0) d = kDecode.Second[d.Next - 1u][mem_[static_cast<std::uint16_t>(address + 1)]];
                // The operand is read whatever the kind and named only when
                // it is an address, without a branch on the kind: in random
                // bytes the kinds come in no order a predictor could learn.
                const unsigned at = d.Refers == Reference::Absolute2 ? 2u : 1u;
                const std::uint8_t low = mem_[static_cast<std::uint16_t>(address + at)];
                const std::uint8_t high = mem_[static_cast<std::uint16_t>(address + at + 1)];
                const std::int32_t target = d.Refers == Reference::Relative
                                                ? address + 2 + static_cast<std::int8_t>(low)
                                                : static_cast<std::int32_t>(low | high << 8);
                table_.NameIfNamelessWhen(d.Refers != Reference::None, static_cast<std::uint16_t>(target));
                cursor = (address + d.Length) & 0xFFFF;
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
