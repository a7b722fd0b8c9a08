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

}  // namespace tolvar
