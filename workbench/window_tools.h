#pragma once
// The window's additions beyond its historical controls: opening a file by
// name (the command line, a drop, the recent-files list), Export Source,
// Clear Annotations, the hex view's tools (go to, find, fill), the stack
// view and the memory watch list of the Debug window, and where the
// companion windows first appear. Each control added to the main window
// has its tooltip and shortcut in ControlHelps().

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "debugger/debugger.h"
#include "workbench/changes.h"
#include "workbench/file_dialogs.h"
#include "workbench/operations.h"
#include "workbench/pane_navigation.h"
#include "workbench/pane_view.h"
#include "workbench/workbench.h"

namespace tolvar {

// --- Opening a file by name -------------------------------------------------

// What a file is, by its extension (any case): .com, .bin, .hex or .ihx,
// else an assembly source (.z80, .asm, .s, .a80, .mac, .src); anything
// else is not known.
enum class FileKind { Cpm, Bin, Hex, Source, Unknown };
FileKind KindOfPath(std::string_view path);

// The files opened in this run, the most recent first, each once; at most
// kMax (nothing is kept between runs).
class RecentFiles {
public:
    static constexpr std::size_t kMax = 8;
    void Add(const std::string& path);
    const std::vector<std::string>& List() const { return list_; }

private:
    std::vector<std::string> list_;
};

// `tolvar --help`.
std::string_view WindowUsageText();

// --- Load/Save panel and annotations ----------------------------------------

// Export Source: the range of the save boxes as a source that assembles
// back to the same bytes (tolvar-cli disasm's form). Empty boxes are 0000,
// as for Save Source.
Changes ExportSourceRange(Workbench& bench, std::string_view startText, std::string_view endText,
                          FileDialogs& dialogs);

// Every control code and name emptied; memory stays.
Changes ClearAnnotations(Workbench& bench);
// The addresses with a name (generated "Lxxxx" names included), and those
// with a name set by hand, a file or an assembly: what Load Bin and Load
// Hex keep from the previous program (0 after start-up or Clear
// Annotations).
std::size_t NamedAddresses(const AnnotationTable& table);
std::size_t StoredNames(const AnnotationTable& table);
// The question after a Load Bin or Load Hex that kept such names.
std::string KeepNamesQuestion(std::size_t names);

// --- Hex view tools ----------------------------------------------------------

// The bytes a Find or Fill box gives: hex byte pairs separated by spaces or
// commas ("3E 05", "3e,5"), or text in quotes ("'HELLO'" or "\"HI\"").
ValueResult<std::vector<std::uint8_t>> ParseBytePattern(std::string_view text);

// Find: the first address after `from` (wrapping past FFFF) where the
// pattern's bytes stand; none when they stand nowhere.
std::optional<std::uint16_t> FindBytes(const Memory& memory, std::span<const std::uint8_t> pattern,
                                       std::uint16_t from);

// The hex tool box's commands. Go to: "ADDR" (or a symbol) moves the start
// box. Find: a pattern, searched after the start box's address; found, the
// start box moves there. Fill: "START END BYTES", the bytes repeated from
// START to END inclusive.
Changes HexGoTo(Workbench& bench, std::string_view text);
Changes HexFind(Workbench& bench, std::string_view text, std::uint16_t viewStart);
Changes HexFill(Workbench& bench, std::string_view text);

// --- Debug window views -------------------------------------------------------

// The stack view: `count` words from SP upward, "SP+00 7FFE  0103" and, for
// a word that follows a CALL or RST in memory (a return address), " <- " and
// the name of the call's target or of the address returned to.
std::vector<std::string> StackLines(const Machine& machine, const AnnotationTable& table, int count);

// The Debug window's disassembly: `lines` lines starting `above` lines
// above PC (as the pane walks back), rendered on a copy of the annotation
// table so that the main pane's generated names stay its own.
class DebugPaneText {
public:
    const std::string& Render(const Memory& memory, const AnnotationTable& table, std::uint16_t pc, int above,
                              int lines);

private:
    PaneNavigator nav_;
    AnnotationTable scratch_;
    PaneView view_;
};

// How far the Debug window's code view lists above PC: kDebugCodeAbove
// lines after each redraw from PC; scrolled past its first line it lists
// DebugCodeMoreAbove's count, keeping the lines in view where they were.
// The lines above PC are a forward walk from earlier bytes whose lines meet
// PC's line exactly (PaneNavigator::LinesUp), so they end at PC's line.
inline constexpr int kDebugCodeAbove = 24;
inline constexpr int kDebugCodeBelow = 90;
inline constexpr int kDebugCodeMostAbove = 4096;
// The next count of lines above PC, or `above` itself at the limit.
int DebugCodeMoreAbove(int above);

// One entry of the memory watch list: what was typed and its address.
struct MemoryWatch {
    std::string text;
    std::uint16_t address = 0;
};
// "NAME 4000: 12  3412" (the name when the address has one).
std::string MemoryWatchLine(const MemoryWatch& w, const Memory& memory, const AnnotationTable& table);

// The background of a pane line (both panes): the PC line light blue, a
// breakpoint line light red (grey when disabled), PC on a breakpoint
// orange; none for other lines. 0xRRGGBB.
std::optional<std::uint32_t> PaneLineColour(bool isPc, const Breakpoint* breakpoint);

// --- Where the companion windows first appear ---------------------------------

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    int Right() const { return x + width; }
    int Bottom() const { return y + height; }
};
// The window's place: beside `taken` (the windows already shown, the main
// window first) where it fits on `screen` without covering any of them,
// trying right of, below, then left of each; else moved only as far as it
// takes to keep all of it on the screen (shrunk when it is larger).
Rect PlaceCompanion(const Rect& screen, std::span<const Rect> taken, int width, int height);

// --- Controls added to the main window -----------------------------------------

struct ControlHelp {
    std::string_view name, tooltip, shortcut;
};
std::span<const ControlHelp> ControlHelps();

}  // namespace tolvar
