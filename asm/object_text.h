#pragma once
// Object text, the form in which the assembler hands code over at its edges
// (AssembleLine's result, the listing, the listing window, the immediate
// line): code bytes as pairs of upper-case hex digits, or a directive
// annotation. Inside, the assembler carries code as bytes and a LineObject;
// AppendObjectPart is the one place that turns them into text.
//
//   LineObject  object part
//   None        (empty)          no code, ORG, rejected instruction
//   Code        3E05...          the code bytes in memory order
//   Value       "= 0020"         EQU / "=": the value given to the label
//   Start       "*0100"          END with a start address
//   NoStart     "-"              END without one

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/hex.h"

namespace tolvar {

enum class LineObject : std::uint8_t { None, Code, Value, Start, NoStart };

// Appends the object part: `code` for Code, `value` for Value and Start.
// A listing passes a group of up to four bytes as `code` to get one line's
// share of a longer object part.
inline void AppendObjectPart(std::string& out, LineObject object, std::uint16_t value,
                             std::span<const std::uint8_t> code) {
    switch (object) {
    case LineObject::None: return;
    case LineObject::Code: {
        // One resize for the whole part: a DS line's part is 128 KiB.
        const std::size_t at = out.size();
        out.resize(at + 2 * code.size());
        char* p = out.data() + at;
        for (const std::uint8_t b : code) {
            p[0] = kHexPairs.Text[2 * b];
            p[1] = kHexPairs.Text[2 * b + 1];
            p += 2;
        }
        return;
    }
    case LineObject::Value: out.append("= "); AppendHex4(out, value); return;
    case LineObject::Start: out.push_back('*'); AppendHex4(out, value); return;
    case LineObject::NoStart: out.push_back('-'); return;
    }
}

}  // namespace tolvar
