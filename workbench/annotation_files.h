#pragma once
// The window's annotation and symbol file buttons, without the window:
//
//   control              panel       caption            shortcut
//   cmdLoadAnnotations   Load/Save   "Load Annotations"  Ctrl+Shift+L
//   cmdSaveAnnotations   Load/Save   "Save Annotations"  Ctrl+Shift+S
//   cmdLoadSymbols       Load/Save   "Load Symbols"      Ctrl+Shift+Y
//   cmdSaveSymbols       Assembler   "Save Symbols"      Ctrl+Shift+M
//
// Each shows its file dialog; a cancelled dialog does nothing. A load
// replaces the annotation table (symbols only name addresses) and asks for
// the pane and the hex view to be redrawn; a failed load changes nothing.
// The message goes to the status line, as an error when the action failed.

#include <optional>
#include <string>
#include <string_view>

#include "asm/symbol_table.h"
#include "disasm/annotation.h"
#include "workbench/file_dialogs.h"

namespace tolvar {

inline constexpr std::string_view kAnnotationFilter = "Annotation Files|*.ann|All Files|*.*";
inline constexpr std::string_view kSymbolFilter = "Symbol Files|*.sym;*.lbl;*.lst;*.map|All Files|*.*";

struct AnnotationButton {
    std::string_view name, caption, tooltip, shortcut;
    int panel;  // kPanelLoadSave or kPanelAssembler
};
extern const AnnotationButton kAnnotationButtons[4];

struct FileActionResult {
    bool Redraw = false;  // the table changed: redraw the pane and the hex view
    bool Error = false;
    std::string Message;  // for the status line; empty after a cancelled dialog
};

FileActionResult LoadAnnotationsAction(AnnotationTable& table, FileDialogs& dialogs);
FileActionResult SaveAnnotationsAction(const AnnotationTable& table, FileDialogs& dialogs);
FileActionResult LoadSymbolsAction(AnnotationTable& table, FileDialogs& dialogs);
FileActionResult SaveSymbolsAction(const SymbolTable& symbols, FileDialogs& dialogs);

// For name options (a debugger's breakpoints by name): the address that
// holds `name`, compared exactly; the lowest when several do.
std::optional<std::uint16_t> FindNamedAddress(const AnnotationTable& table, std::string_view name);

}  // namespace tolvar
