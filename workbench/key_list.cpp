/*
 * Holds a fixed table of keys and mouse gestures, each with the text that says what it does and
 * where it works, and hands it out as a read-only span. Nothing is built at run time and nothing
 * is looked up here: a caller gets the whole table in its written order and does its own sorting
 * or filtering. The rows are text for the user, so editing one changes what is told and not which
 * key does what; both have to be changed together.
 */
#include "workbench/key_list.h"

namespace tolvar {

namespace {

// The three strings of a row are set by position: keys, action, where. They share one type, so two
// swapped strings still compile and simply show in the wrong place. The keys text alone does not
// identify a row: F9 stands once for every window and once for the listing window, and Enter,
// double-click and Page Up / Page Down recur too, so only keys and where together tell rows apart.
// A row may also name a mouse gesture or join several keys with " / ", as "Alt+H / Alt+U / Alt+A"
// does, so code that parses keys as one shortcut must expect text that is none.
constexpr KeyEntry kKeys[] = {
    {"F5", "Run to a breakpoint, HALT, watchpoint or the budget; Stop while running", "every window"},
    {"Esc", "Stop while running", "every window"},
    {"F11", "Step: one instruction, into a CALL too", "every window"},
    {"F10", "Step Over: a CALL or RST runs through to its return", "every window"},
    {"Shift+F11", "Step Out: run until a return leaves the routine", "every window"},
    {"F4", "Run to Cursor: to the selected line of the pane", "every window"},
    {"F9", "Breakpoint on the pane's selected line, on or off", "every window"},
    {"Ctrl+Shift+F11", "Step Back: undo the last instruction (history on)", "every window"},
    {"Ctrl+Shift+F10", "Step Back Over: undo the last instruction, a return back to its call (history on)",
     "every window"},
    {"Ctrl+Shift+F5", "Reverse Run: back to a breakpoint, a watched byte or the start of the history",
     "every window"},
    {"Ctrl+D", "Show the Debug window (registers, breakpoints, watchpoints, stack, memory watch)", "every window"},
    {"Ctrl+Shift+P", "Show the Profile window (hot spots, routines, memory map)", "every window"},
    {"Ctrl+G", "Go to: list the pane from an address or symbol", "main and Debug window"},
    {"Ctrl+M", "CP/M environment on or off (console window, BDOS calls)", "main window"},
    {"Ctrl+Shift+L", "Load Annotations (control codes and symbol names)", "Load/Save panel"},
    {"Ctrl+Shift+S", "Save Annotations", "Load/Save panel"},
    {"Ctrl+Shift+Y", "Load Symbols (NAME EQU value lines or a listing)", "Load/Save panel"},
    {"Ctrl+Shift+M", "Save Symbols of the last assembly", "Assembler panel"},
    {"Ctrl+Shift+R", "Reset CPU: start-up registers, memory unchanged", "Debug window"},
    {"Ctrl+Shift+T", "Reset the T-state counter", "Debug window"},
    {"Ctrl+Shift+Z", "Z80 chip mode on or off (signed displacements, undocumented instructions)", "Debug window"},
    {"Ctrl+Shift+H", "History on or off: record steps and runs so that they can be stepped back", "Debug window"},
    {"Ctrl+Shift+J", "History length: the instructions the history keeps at least", "Debug window"},
    {"right-click", "Who wrote this? Back in history to the last instruction that wrote the byte", "hex view"},
    {"Ctrl+Shift+A", "Drive A: choose the folder CP/M drive A: reads and writes", "CP/M console window"},
    {"Alt+P", "Profiling on or off: count what steps and runs execute, read and write", "Profile window"},
    {"Alt+R", "Reset: clear every count of the profile", "Profile window"},
    {"Alt+M", "Mark executed code: code what ran as instructions, what was only read as data", "Profile window"},
    {"Alt+S", "Save Picture: the memory map as PNG", "Profile window"},
    {"Alt+H / Alt+U / Alt+A", "Hot spots table, routines table, memory map", "Profile window"},
    {"double-click", "List the pane from that hot spot or routine", "Profile window"},
    {"click", "Show that byte in the hex view", "memory map"},
    {"arrow keys / Enter", "Move the cell cursor (Up and Down: 256 bytes); Enter shows its byte in the hex view",
     "memory map"},
    {"Enter", "Apply the box (register, breakpoint, watchpoint, memory watch, budget)", "Debug window"},
    {"Delete", "Remove the selected breakpoint, watchpoint or memory watch", "Debug window"},
    {"Page Up / Page Down", "Scroll the pane by its height (PC unchanged)", "the pane"},
    {"Home", "List the pane from PC again", "the pane"},
    {"double-click", "Breakpoint on that line, on or off", "the pane"},
    {"F9", "Breakpoint on the selected listing line (or the next line with code), on or off", "listing window"},
    {"double-click", "Breakpoint on that listing line (or the next line with code), on or off", "listing window"},
    {"Page Up / Page Down", "Start box: 100H on or back (1000H with Shift, Ctrl or Alt)", "hex view start box"},
    {"Up / Down", "Start box: 10H on or back", "hex view start box"},
    {"Page Up / Page Down", "PC: 10H on or back (100H with Shift, Ctrl or Alt)", "PC box"},
    {"Up / Down", "PC: 1 on or back", "PC box"},
    {"hex digits", "Type over the bytes shown", "hex view"},
    {"Enter", "Assemble the typed line at the address box", "Immediate Assembly box"},
};

}  // namespace

// The span takes its length from the array, so a row added above needs no count changed. The array
// and its string literals live as long as the program, which lets callers keep the span or its
// string views without copying.
std::span<const KeyEntry> KeyList() { return kKeys; }

}  // namespace tolvar
