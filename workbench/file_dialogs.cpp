/*
 * Translates '|'-separated dialog filters into the filter text Qt expects, and works on chosen
 * paths purely as strings. Folder, name and extension are found by searching for '/' and '.', so
 * nothing here looks at the disk. A path that doesn't fit a rule comes back unchanged or gives
 * nothing. Only DialogFolder keeps state between calls.
 */
#include "workbench/file_dialogs.h"

#include <vector>

namespace tolvar {

namespace {

bool IsPattern(std::string_view item) { return item.find_first_of("*?") != std::string_view::npos; }

// Splits at ';' and trims spaces, so "*.hex; *.ihx" becomes "*.hex *.ihx". Setting i to j + 1
// after the last piece puts it past the size, which ends the loop.
std::string QtPatterns(std::string_view pattern) {
    std::string out;
    std::size_t i = 0;
    while (i <= pattern.size()) {
        std::size_t j = pattern.find(';', i);
        if (j == std::string_view::npos) j = pattern.size();
        std::string_view one = pattern.substr(i, j - i);
        while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
        while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
        if (!one.empty()) {
            if (!out.empty()) out += ' ';
            out += one;
            if (one == "*.*") out += " *";
        }
        i = j + 1;
    }
    return out;
}

}  // namespace

std::string ToQtFilter(std::string_view filter) {
    std::vector<std::string_view> items;
    std::size_t i = 0;
    while (i <= filter.size()) {
        std::size_t j = filter.find('|', i);
        if (j == std::string_view::npos) j = filter.size();
        // Dropping empty items lets the "||" in kSaveBinFilter act as a single separator.
        if (j > i) items.push_back(filter.substr(i, j - i));
        i = j + 1;
    }

    std::string out;
    auto emit = [&out](std::string_view description, std::string_view pattern) {
        if (!out.empty()) out += ";;";
        out += description;
        out += " (";
        out += QtPatterns(pattern);
        out += ')';
    };

    // A pair is emitted as soon as both halves are held, whichever came first, and both flags are
    // then cleared. So a pattern still waiting when another arrives has no description, and is
    // emitted under its own text.
    std::string_view description, pattern;
    bool haveDescription = false, havePattern = false;
    for (std::string_view item : items) {
        if (IsPattern(item)) {
            if (havePattern) emit(pattern, pattern);
            pattern = item;
            havePattern = true;
        } else {
            description = item;  // a description without a pattern is dropped
            haveDescription = true;
        }
        if (haveDescription && havePattern) {
            emit(description, pattern);
            haveDescription = havePattern = false;
        }
    }
    if (havePattern) emit(pattern, pattern);
    return out;
}

std::optional<ImageFileFormat> ImageFileFormatOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The length test wants the dot plus exactly three characters: in "a.hex" the size is 5 and
    // the dot at 1, giving 4.
    const std::size_t dot = name.rfind('.');
    // A name that is all extension (".hex") has none, as std::filesystem reads it.
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot != 4) return std::nullopt;
    std::string ext;
    for (char c : name.substr(dot + 1)) ext.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    if (ext == "hex" || ext == "ihx") return ImageFileFormat::Hex;
    if (ext == "bin") return ImageFileFormat::Bin;
    if (ext == "com") return ImageFileFormat::Cpm;
    return std::nullopt;
}

std::string WithFilterExtension(std::string_view path, std::string_view selectedQtFilter) {
    std::string out(path);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name.find('.') != std::string_view::npos) return out;
    // Searching from the end finds the pattern's parentheses even when the description has some of
    // its own.
    const std::size_t open = selectedQtFilter.rfind('(');
    const std::size_t close = selectedQtFilter.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return out;
    const std::string_view pattern = selectedQtFilter.substr(open + 1, close - open - 1);
    if (pattern.size() < 3 || pattern.substr(0, 2) != "*.") return out;
    const std::string_view ext = pattern.substr(2);
    // A list such as "*.a *.b" is refused here by its space, and "*.* *" by its '*'.
    if (ext.find_first_of("*?[]. ;") != std::string_view::npos) return out;
    out += '.';
    out += ext;
    return out;
}

void DialogFolder::Chosen(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return;
    // For "/a.hex" the slash itself is kept, giving the root "/" instead of an empty folder;
    // "/x/a.hex" gives "/x". A path without a slash leaves the earlier folder in place.
    folder_.assign(path.substr(0, slash == 0 ? 1 : slash));
}

}  // namespace tolvar
