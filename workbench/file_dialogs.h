#pragma once
// The window's common file dialog (CommonDialog1) as an interface: the Qt
// window uses QFileDialog, tests answer from a script.
//
// Filters come in the old "description|pattern|description|pattern" form
// as the operations quote them; ToQtFilter turns one into Qt's form.

#include <optional>
#include <string>
#include <string_view>

namespace tolvar {

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen path as the file system spells it, or nothing when the user cancelled or chose
    // an empty name.
    virtual std::optional<std::string> Open(std::string_view filter) = 0;
    virtual std::optional<std::string> Save(std::string_view filter) = 0;
};

// "HEX Files|*.hex|*.*|All files" -> "HEX Files (*.hex);;All files (*.* *)".
// Empty items are dropped and each remaining item is a description or a
// pattern (it holds '*' or '?'), so pairs given pattern first, or split by
// an empty item, still pair up. A pattern without a description is offered
// under its own text. "*.*" also offers "*": files without a dot are "all
// files" too. Patterns listed with ';' are offered with spaces.
std::string ToQtFilter(std::string_view filter);

// The dialogs' filter texts, description|pattern pairs, exactly as shown.
inline constexpr std::string_view kSaveHexFilter = "Hex File|*.HEX|All FIles|*.*";
inline constexpr std::string_view kLoadHexFilter = "HEX Files|*.hex|*.*|All files";
inline constexpr std::string_view kLoadBinFilter = ".bin files|*.bin|*.*|All files";
inline constexpr std::string_view kSaveBinFilter = ".bin Files|*.bin||*.*|All files";
inline constexpr std::string_view kLoadCpmFilter = "CPM Files|*.com||*.*|All files";
inline constexpr std::string_view kSaveCpmFilter = "CPM Files|*.com||*.*|All files";
inline constexpr std::string_view kSourceFileFilter = "z80 Assembly File|*.z80|Assembly File|*.asm|All FIles|*.*";
inline constexpr std::string_view kSaveSourceFilter = "Assembly File|*.z80|All FIles|*.*";

// The image format a file's name asks for, by its extension in either case:
// .hex and .ihx (the name C compilers give Intel HEX) are Intel HEX, .bin
// the BIN image, .com a CP/M program; nothing for any other name. tolvar-cli
// reads its image arguments by this rule, and so does every load that goes
// by the file's name.
enum class ImageFileFormat { Bin, Cpm, Hex };
std::optional<ImageFileFormat> ImageFileFormatOf(std::string_view path);

// A save dialog's answer completed by its selected filter (in Qt's form,
// "Hex File (*.HEX)"): when the file name (after the last '/') has no dot
// and the filter offers one pattern "*.ext" without wildcards in ext, ".ext"
// is appended in the pattern's own case. Otherwise the path is kept.
std::string WithFilterExtension(std::string_view path, std::string_view selectedQtFilter);

// The folder the file dialogs open in: the folder of the last file chosen
// in this run, empty (the dialog's own default) before any. Nothing is kept
// between runs.
class DialogFolder {
public:
    const std::string& Folder() const { return folder_; }
    void Chosen(std::string_view path);

private:
    std::string folder_;
};

}  // namespace tolvar
