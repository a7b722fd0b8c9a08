#pragma once
// CommonDialog1 on QFileDialog.

#include <QWidget>

#include "workbench/file_dialogs.h"

namespace tolvar {

class QtFileDialogs : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* parent) : parent_(parent) {}
    std::optional<std::string> Open(std::string_view filter) override;
    std::optional<std::string> Save(std::string_view filter) override;

private:
    QWidget* parent_;
};

}  // namespace tolvar
