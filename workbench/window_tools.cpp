/*
 * Carries out the window's file, annotation, hex view and debug view commands without touching a
 * widget. A command given typed text checks all of it before it writes memory or a file, then
 * answers with a Changes value holding the status message and what has to be shown again. The hex
 * commands share two parsers, ParseAddressOrSymbol for places and ParseBytePattern for contents.
 * The debug views only read the machine and the annotations, and hand back texts or colours.
 */
#include "workbench/window_tools.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "common/file_io.h"
#include "common/hex.h"
#include "common/message_quote.h"
#include "debugger/debugger.h"
#include "image/images.h"
#include "workbench/assembly_export.h"
#include "workbench/box_texts.h"
#include "workbench/console.h"
#include "workbench/save_boxes.h"

namespace tolvar {

namespace {

// Searches for the dot only after the last slash of either kind, so "my.dir/prog" has no
// extension. The last dot counts: "prog.old.HEX" gives ".hex".
std::string LowerExtension(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A dot in front is part of the name, so a file called ".asm" has no extension and KindOfPath
    // answers Unknown.
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(name.substr(dot));
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 7F can be in a plain char.
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return ext;
}

}  // namespace

// --- Opening a file by name -------------------------------------------------

FileKind KindOfPath(std::string_view path) {
    const std::string ext = LowerExtension(path);
    if (ext == ".com") return FileKind::Cpm;
    if (ext == ".bin") return FileKind::Bin;
    if (ext == ".hex" || ext == ".ihx") return FileKind::Hex;
    for (std::string_view source : {".z80", ".asm", ".s", ".a80", ".mac", ".src"})
        if (ext == source) return FileKind::Source;
    return FileKind::Unknown;
}

void RecentFiles::Add(const std::string& path) {
    // Erased before it is inserted, so a file opened again moves to the front instead of being
    // listed twice. Paths are compared as text: two spellings of one file make two entries.
    std::erase(list_, path);
    list_.insert(list_.begin(), path);
    if (list_.size() > kMax) list_.resize(kMax);
}

// The extensions are listed here by hand and again in KindOfPath; a new one has to go into both.
std::string_view WindowUsageText() {
    return "usage: tolvar [FILE]\n"
           "\n"
           "The Z80 workbench window. FILE, if given, is loaded as the window's\n"
           "buttons load it, by its extension:\n"
           "  .com                          Load CPM (at 0100, PC 0100)\n"
           "  .bin                          Load Bin (start and end address header)\n"
           "  .hex .ihx                     Load Hex (Intel HEX)\n"
           "  .z80 .asm .s .a80 .mac .src   Source File, then Assemble File\n"
           "A file dropped on the window loads the same way.\n"
           "\n"
           "  --help      print this and exit\n"
           "  --version   print the version and exit\n"
           "\n"
           "F1 in the window lists every key and command. The command-line tool\n"
           "is tolvar-cli (tolvar-cli --help).\n";
}

// --- Load/Save panel and annotations ----------------------------------------

Changes ExportSourceRange(Workbench& bench, std::string_view startText, std::string_view endText,
                          FileDialogs& dialogs) {
    const ValueResult<SaveRange> range = ReadSourceSaveRange(startText, endText);
    if (!range.Ok) return Changes::Message("Export Source: " + range.Error, true);
    const auto path = dialogs.Save(kSaveSourceFilter);
    // A cancelled dialog is no error: the empty Changes carries no message.
    if (!path) return {};
    // The renderer hands its text to `write` piece by piece, so the source is not first gathered
    // into one string here. The range includes both ends.
    const Result written = WriteFileAtomic(*path, [&](const PieceWriter& write) {
        RenderAssemblySource(bench.machine.Mem, bench.annotations, range.Value.First, range.Value.Last, write);
    });
    if (!written.Ok) return Changes::Message(written.Error, true);
    Changes c = Changes::Message(fmt::format("Exported {}-{} to {} (reassembles to the same bytes)",
                                             Hex4(range.Value.First), Hex4(range.Value.Last), *path));
    c.Pane = true;  // the rendering may have named addresses
    return c;
}

Changes ClearAnnotations(Workbench& bench) {
    // Counted before Clear, since the message needs the number of names that are about to go.
    const std::size_t named = NamedAddresses(bench.annotations);
    bench.annotations.Clear();
    bench.annotations.DisasmEnd = kNoDisasmEnd;  // no END is left to end the pane
    Changes c = Changes::Message(fmt::format("Annotations cleared: {} name{} and every control code removed", named,
                                             named == 1 ? "" : "s"));
    c.Pane = c.Breakpoints = true;
    return c;
}

std::size_t NamedAddresses(const AnnotationTable& table) {
    std::size_t n = 0;
    for (std::size_t a = 0; a < AnnotationTable::kSize; ++a)
        if (table.HasName(static_cast<std::uint16_t>(a))) ++n;
    return n;
}

// Counts only the names that differ from the one GeneratedName makes for the same address, whereas
// NamedAddresses counts both kinds. An address whose name equals its generated one is left out,
// even if somebody typed it.
std::size_t StoredNames(const AnnotationTable& table) {
    std::size_t n = 0;
    char generated[AnnotationTable::kGeneratedLength];
    for (std::size_t a = 0; a < AnnotationTable::kSize; ++a) {
        const auto at = static_cast<std::uint16_t>(a);
        if (!table.HasName(at)) continue;
        AnnotationTable::GeneratedName(at, generated);
        // The view takes its length from the array, so all kGeneratedLength characters are
        // compared and no terminating null is looked for.
        if (table.Name(at) != std::string_view(generated, sizeof generated)) ++n;
    }
    return n;
}

std::string KeepNamesQuestion(std::size_t names) {
    return fmt::format("The annotation table still holds {} name{} from the previous program; Save Annotations "
                       "and the pane would use {} for the program just loaded. Keep {}?",
                       names, names == 1 ? "" : "s", names == 1 ? "it" : "them", names == 1 ? "it" : "them");
}

// --- Hex view tools ----------------------------------------------------------

ValueResult<std::vector<std::uint8_t>> ParseBytePattern(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // The spaces are trimmed first so that a box of spaces counts as empty and the quote tests
    // below see the real first and last characters.
    if (text.empty()) return {.Error = "no bytes given: type hex bytes (3E 05) or text in quotes ('HELLO')"};
    std::vector<std::uint8_t> bytes;
    const char q = text.front();
    if (q == '\'' || q == '"') {
        // Fewer than three characters means an empty pair of quotes or a lone quote, which would
        // otherwise pass as its own closing one. Quotes inside are plain text: 'IT'S' gives the
        // four bytes of IT'S.
        if (text.size() < 3 || text.back() != q)
            return {.Error = fmt::format("\"{}\": text needs a closing quote and one character or more",
                                         QuoteForMessage(text))};
        for (char ch : text.substr(1, text.size() - 2)) bytes.push_back(static_cast<std::uint8_t>(ch));
        return {.Ok = true, .Value = std::move(bytes)};
    }
    std::size_t i = 0;
    while (i < text.size()) {
        // Spaces and commas separate alike and in runs, so "3E, 05" and "3E 05" give the same two
        // bytes.
        if (text[i] == ' ' || text[i] == ',') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != ',') ++j;
        const std::string_view item = text.substr(i, j - i);
        // ParseHexAddress takes up to four digits, so the length is checked first: "3E05" is
        // refused rather than cut to 05 by the cast below. One digit will do: "5" is 05.
        const auto v = item.size() <= 2 ? ParseHexAddress(item) : std::nullopt;
        if (!v) return {.Error = fmt::format("\"{}\" is not a hex byte (00-FF)", QuoteForMessage(item))};
        bytes.push_back(static_cast<std::uint8_t>(*v));
        i = j;
    }
    return {.Ok = true, .Value = std::move(bytes)};
}

std::optional<std::uint16_t> FindBytes(const Memory& memory, std::span<const std::uint8_t> pattern,
                                       std::uint16_t from) {
    // An empty pattern would match at every address, so it finds nothing instead.
    if (pattern.empty() || pattern.size() > 0x10000) return std::nullopt;
    // Starts one past `from`, so a repeated search moves on to the next match. The last step,
    // 0x10000, comes back to `from` itself, so a single match lying right there is still found.
    for (std::uint32_t step = 1; step <= 0x10000; ++step) {
        const auto at = static_cast<std::uint16_t>(from + step);
        bool match = true;
        // The comparison wraps as well: a pattern may begin at FFFF and go on at 0000.
        for (std::size_t k = 0; k < pattern.size() && match; ++k)
            match = memory[static_cast<std::uint16_t>(at + k)] == pattern[k];
        if (match) return at;
    }
    return std::nullopt;
}

Changes HexGoTo(Workbench& bench, std::string_view text) {
    const ValueResult<std::uint16_t> at = ParseAddressOrSymbol(text, bench.annotations);
    if (!at.Ok) return Changes::Message("Go to: " + at.Error, true);
    Changes c = Changes::Message(fmt::format("Hex view at {}", Hex4(at.Value)));
    // The move is asked for through StartBox; memory and annotations stay as they are, so no other
    // part is flagged.
    c.StartBox = Hex4(at.Value);
    return c;
}

Changes HexFind(Workbench& bench, std::string_view text, std::uint16_t viewStart) {
    const auto pattern = ParseBytePattern(text);
    if (!pattern.Ok) return Changes::Message("Find: " + pattern.Error, true);
    const auto at = FindBytes(bench.machine.Mem, pattern.Value, viewStart);
    if (!at) return Changes::Message(fmt::format("Find: \"{}\" is nowhere in memory", QuoteForMessage(text)), true);
    Changes c = Changes::Message(fmt::format("Found at {}", Hex4(*at)));
    // When the next call gets this address as its viewStart, FindBytes goes on behind it, so
    // repeated finds step through the matches and round again.
    c.StartBox = Hex4(*at);
    return c;
}

Changes HexFill(Workbench& bench, std::string_view text) {
    // Splits off two words and keeps the rest whole, because quoted text may contain spaces: "4000
    // 400F 'A B'" gives 4000, 400F and " 'A B'", whose leading space ParseBytePattern trims. There
    // are three entries even for empty text, so the indexing below stays in range.
    const auto words = [&] {
        std::vector<std::string_view> out;
        std::size_t i = 0;
        for (int n = 0; n < 2; ++n) {
            while (i < text.size() && text[i] == ' ') ++i;
            std::size_t j = i;
            while (j < text.size() && text[j] != ' ') ++j;
            out.push_back(text.substr(i, j - i));
            i = j;
        }
        out.push_back(i < text.size() ? text.substr(i) : std::string_view());
        return out;
    }();
    constexpr std::string_view kForm = "type START END BYTES, e.g. 4000 40FF 00 or 4000 400F 'AB'";
    const auto first = ParseAddressOrSymbol(words[0], bench.annotations);
    const auto last = ParseAddressOrSymbol(words[1], bench.annotations);
    // Anything wrong with either address gets the reminder of the form, in place of the parser's
    // own error.
    if (words[0].empty() || words[1].empty() || !first.Ok || !last.Ok)
        return Changes::Message(fmt::format("Fill: {}", kForm), true);
    if (first.Value > last.Value)
        return Changes::Message(fmt::format("Fill: the start {} is above the end {}", Hex4(first.Value),
                                            Hex4(last.Value)),
                                true);
    // Parsed before the first write, so bad bytes leave memory unchanged.
    const auto bytes = ParseBytePattern(words[2]);
    if (!bytes.Ok) return Changes::Message("Fill: " + bytes.Error, true);
    std::size_t k = 0;
    // The counter has 32 bits because a 16-bit one would wrap from FFFF to 0000 and never pass an
    // end of FFFF. The pattern repeats and may be cut short: 4000-4004 with 'AB' becomes ABABA.
    for (std::uint32_t a = first.Value; a <= last.Value; ++a, ++k)
        bench.machine.Mem[static_cast<std::uint16_t>(a)] = bytes.Value[k % bytes.Value.size()];
    bench.changes.Clear();
    Changes c = Changes::Message(fmt::format("Filled {}-{}", Hex4(first.Value), Hex4(last.Value)));
    c.Memory = c.Pane = c.Marks = true;
    return c;
}

// --- Debug window views -------------------------------------------------------

namespace {

// The target of the CALL or RST that a return address follows, if any.
std::optional<std::uint16_t> CalledFrom(const Memory& m, std::uint16_t ret) {
    // A CALL takes three bytes and an RST one, so the opcode is looked for that far before the
    // return address. CD is the plain CALL; the mask picks out the eight conditional ones, C4, CC
    // and so on to FC. The answer rests on the bytes in memory now, so a pushed number that
    // happens to follow such a byte reads as a return address too.
    const std::uint8_t call = m[static_cast<std::uint16_t>(ret - 3)];
    if (call == 0xCD || (call & 0xC7) == 0xC4)
        return static_cast<std::uint16_t>(m[static_cast<std::uint16_t>(ret - 2)] |
                                          m[static_cast<std::uint16_t>(ret - 1)] << 8);
    // Tried after CALL because a CALL's last byte can look like an RST: CD 00 C7 calls C700,
    // though C7 alone is RST 00.
    const std::uint8_t rst = m[static_cast<std::uint16_t>(ret - 1)];
    // RST opcodes are 11ttt111 and the middle bits are the target itself: EF & 38 = 28.
    if ((rst & 0xC7) == 0xC7) return static_cast<std::uint16_t>(rst & 0x38);
    return std::nullopt;
}

std::string NameOr(const AnnotationTable& table, std::uint16_t at) {
    return table.HasName(at) ? table.Name(at) : Hex4(at);
}

}  // namespace

std::vector<std::string> StackLines(const Machine& machine, const AnnotationTable& table, int count) {
    std::vector<std::string> lines;
    const std::uint16_t sp = machine.State.SP;
    for (int i = 0; i < count; ++i) {
        // Each entry is a word, so the addresses go up by two, wrapping past FFFF; the offset in
        // the line is hex, so the sixth entry reads SP+0A.
        const auto at = static_cast<std::uint16_t>(sp + 2 * i);
        const auto word = static_cast<std::uint16_t>(machine.Mem[at] | machine.Mem[static_cast<std::uint16_t>(at + 1)] << 8);
        std::string line = fmt::format("SP+{:02X} {}  {}", 2 * i, Hex4(at), Hex4(word));
        if (const auto target = CalledFrom(machine.Mem, word))
            line += fmt::format("  return to {} from {}", NameOr(table, word), NameOr(table, *target));
        lines.push_back(std::move(line));
    }
    return lines;
}

const std::string& DebugPaneText::Render(const Memory& memory, const AnnotationTable& table, std::uint16_t pc,
                                         int above, int lines) {
    // Instructions differ in length, so the way back is counted in lines by nav_ and not in bytes.
    // With `above` at 0 or less the text starts at PC.
    const std::uint16_t origin = above > 0 ? nav_.LinesUp(memory, table, pc, above) : pc;
    // The disassembler gets a copy because rendering can name addresses, and those names must not
    // reach the caller's table. Copying on each call also picks up the latest annotations.
    scratch_ = table;
    Disassembler engine(memory, scratch_);
    return view_.Render(engine, origin, lines);
}

int DebugCodeMoreAbove(int above) {
    // Twice as many each time: a long way back takes few scrolls.
    return std::clamp(above * 2, kDebugCodeAbove, kDebugCodeMostAbove);
}

std::string MemoryWatchLine(const MemoryWatch& w, const Memory& memory, const AnnotationTable& table) {
    const std::uint8_t lo = memory[w.address];
    const std::uint8_t hi = memory[static_cast<std::uint16_t>(w.address + 1)];
    const std::string name = table.HasName(w.address) ? table.Name(w.address) + " " : std::string();
    // The word is little-endian: bytes 34 12 show as "34  1234". For a watch at FFFF the high byte
    // comes from 0000.
    return fmt::format("{}{}: {}  {}", name, Hex4(w.address), Hex2(lo), Hex4(static_cast<unsigned>(hi << 8 | lo)));
}

std::optional<std::uint32_t> PaneLineColour(bool isPc, const Breakpoint* breakpoint) {
    // The combined case has to come first, or the PC colour would hide the breakpoint. At PC a
    // disabled breakpoint looks like an enabled one; `enabled` matters only on other lines.
    if (breakpoint && isPc) return 0xffb080;
    if (isPc) return 0xd8f0ff;
    if (!breakpoint) return std::nullopt;
    return breakpoint->enabled ? 0xffd0d0 : 0xe8e8e8;
}

// --- Where the companion windows first appear ---------------------------------

namespace {

bool Overlap(const Rect& a, const Rect& b) {
    // The comparisons are strict, so rectangles that merely touch do not overlap. PlaceCompanion
    // relies on this, as it sets its candidates flush against a window.
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

bool Inside(const Rect& outer, const Rect& r) {
    return r.x >= outer.x && r.y >= outer.y && r.Right() <= outer.Right() && r.Bottom() <= outer.Bottom();
}

}  // namespace

Rect PlaceCompanion(const Rect& screen, std::span<const Rect> taken, int width, int height) {
    for (const Rect& t : taken) {
        // The places are tried in this order: right of the window, below it, left of it, then
        // right of it at the top of the screen. The first that lies wholly on the screen and clear
        // of every taken window wins, so the order of `taken` is a preference too.
        for (const Rect& r : {Rect{t.Right(), t.y, width, height}, Rect{t.x, t.Bottom(), width, height},
                              Rect{t.x - width, t.y, width, height}, Rect{t.Right(), screen.y, width, height}}) {
            if (!Inside(screen, r)) continue;
            if (std::none_of(taken.begin(), taken.end(), [&](const Rect& o) { return Overlap(o, r); })) return r;
        }
    }
    // No free place: right of the first window, kept on the screen.
    Rect r{taken.empty() ? screen.x : taken.front().Right(), taken.empty() ? screen.y : taken.front().y,
           std::min(width, screen.width), std::min(height, screen.height)};
    // The size was cut to the screen's above, which keeps the upper bound from falling below the
    // lower one, as std::clamp requires. This last resort may cover other windows.
    r.x = std::clamp(r.x, screen.x, screen.Right() - r.width);
    r.y = std::clamp(r.y, screen.y, screen.Bottom() - r.height);
    return r;
}

// --- Controls added to the main window -----------------------------------------

namespace {

constexpr ControlHelp kHelps[] = {
    {"cmdAssembleGo", "Assemble the source, load it, PC to its END address or first code, and run it", "Ctrl+F5"},
    {"cmdKeys", "Every key and command of the window", "F1"},
    {"cmdExportSource", "Write the range as a source that assembles back to the same bytes", "Ctrl+Shift+E"},
    {"cmdClearAnnotations", "Remove every control code and symbol name; memory stays", "Ctrl+Shift+K"},
    {"cmdRecent", "Open a file opened before in this run", "Ctrl+Shift+O"},
    {"txtHexTool", "Go to: ADDR or symbol. Find: hex bytes (3E 05) or 'text'. Fill: START END BYTES", "Ctrl+Shift+F"},
    {"cmdHexGoTo", "Show memory from the address in the box", "Ctrl+Shift+G"},
    {"cmdHexFind", "Find the bytes or text of the box after the hex view's start", "Ctrl+Shift+N"},
    {"cmdHexFill", "Fill START to END with the box's bytes", "Ctrl+Shift+I"},
    {"cmdClearMemory", "Memory to 00 and annotations cleared", "Ctrl+Shift+Del"},
};

}  // namespace

// The span looks into a constexpr array with static storage, so it stays valid for the whole run.
std::span<const ControlHelp> ControlHelps() { return kHelps; }

}  // namespace tolvar
