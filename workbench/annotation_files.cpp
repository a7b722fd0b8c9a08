/*
 * Runs the load and save buttons: each action asks FileDialogs for a path, hands it to a file
 * routine and turns the outcome into a FileActionResult. A cancelled dialog returns the result
 * untouched, with an empty message and both flags false. Redraw is set only after a successful
 * load, because saving leaves the table as it was. FindNamedAddress stands apart and searches the
 * table by name.
 */
#include "workbench/annotation_files.h"

#include <fmt/format.h>

#include "asm/symbol_file_writer.h"
#include "disasm/annotation_file.h"
#include "disasm/symbol_file.h"
#include "workbench/panels.h"

namespace tolvar {

// The entry count must match the extern declaration in the header. Save Symbols sits on the
// assembler panel because it writes the assembler's SymbolTable, not the annotation table.
const AnnotationButton kAnnotationButtons[4] = {
    {"cmdLoadAnnotations", "Load Annotations",
     "Replace the control codes and symbol names with those of an annotation file", "Ctrl+Shift+L", kPanelLoadSave},
    {"cmdSaveAnnotations", "Save Annotations", "Save the control codes and symbol names to an annotation file",
     "Ctrl+Shift+S", kPanelLoadSave},
    {"cmdLoadSymbols", "Load Symbols",
     "Name addresses from a symbol file (NAME EQU value lines, or a listing's Symbol Table)", "Ctrl+Shift+Y",
     kPanelLoadSave},
    {"cmdSaveSymbols", "Save Symbols", "Save the last assembly's symbols as NAME: EQU value lines", "Ctrl+Shift+M",
     kPanelAssembler},
};

FileActionResult LoadAnnotationsAction(AnnotationTable& table, FileDialogs& dialogs) {
    FileActionResult r;
    const auto path = dialogs.Open(kAnnotationFilter);
    if (!path) return r;
    if (const Result loaded = LoadAnnotationFile(*path, table, AnnotationLoad::Replace); !loaded.Ok) {
        r.Error = true;
        r.Message = "Annotations not loaded: " + loaded.Error;
        return r;
    }
    r.Redraw = true;
    r.Message = "Annotations loaded from " + *path;
    return r;
}

FileActionResult SaveAnnotationsAction(const AnnotationTable& table, FileDialogs& dialogs) {
    FileActionResult r;
    const auto path = dialogs.Save(kAnnotationFilter);
    if (!path) return r;
    if (const Result saved = SaveAnnotationFile(*path, table); !saved.Ok) {
        r.Error = true;
        r.Message = "Annotations not saved: " + saved.Error;
        return r;
    }
    r.Message = "Annotations saved to " + *path;
    return r;
}

FileActionResult LoadSymbolsAction(AnnotationTable& table, FileDialogs& dialogs) {
    FileActionResult r;
    const auto path = dialogs.Open(kSymbolFilter);
    if (!path) return r;
    const SymbolLoadResult loaded = LoadSymbolFile(*path, table);
    if (!loaded.Ok) {
        r.Error = true;
        r.Message = "Symbols not loaded: " + loaded.Error;
        return r;
    }
    r.Redraw = true;
    // A warning does not make the load an error: the names are in the table, so the pane is
    // redrawn, and the warning takes the place of the path in the message.
    r.Message = loaded.Warning.empty() ? "Symbols loaded from " + *path : "Symbols loaded; " + loaded.Warning;
    return r;
}

FileActionResult SaveSymbolsAction(const SymbolTable& symbols, FileDialogs& dialogs) {
    FileActionResult r;
    const auto path = dialogs.Save(kSymbolFilter);
    if (!path) return r;
    const SymbolWriteResult written = WriteSymbolFile(*path, symbols);
    if (!written.Ok) {
        r.Error = true;
        r.Message = "Symbols not saved: " + written.Error;
        return r;
    }
    const std::vector<std::string>& skipped = written.Warnings;
    // Counts one warning for each symbol left out: 10 symbols with 2 warnings report 8 saved. A
    // warning of another kind would make this number wrong.
    r.Message = fmt::format("{} symbols saved to {}", symbols.Size() - skipped.size(), *path);
    if (!skipped.empty())
        r.Message += fmt::format("; {} left out, the first {}", skipped.size(), skipped.front());
    return r;
}

// Scans upward from 0000 and stops at the first match, which is why the lowest address wins. Case
// counts in the comparison.
std::optional<std::uint16_t> FindNamedAddress(const AnnotationTable& table, std::string_view name) {
    std::string held;
    for (std::uint32_t a = 0; a < AnnotationTable::kSize; ++a) {
        const auto at = static_cast<std::uint16_t>(a);
        if (!table.HasName(at)) continue;
        // AppendName adds to the string, so without this the previous name would stay in front of
        // the next.
        held.clear();
        table.AppendName(held, at);
        if (held == name) return at;
    }
    return std::nullopt;
}

}  // namespace tolvar
