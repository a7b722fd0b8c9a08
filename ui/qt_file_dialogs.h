#pragma once
// CommonDialog1 on QFileDialog. Dialogs open in the folder last used in this
// run, and a save adds the selected filter's extension to a bare name.

#include <QWidget>

#include "workbench/file_dialogs.h"

namespace tolvar {

class QtFileDialogs : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* parent) : parent_(parent) {}
    std::optional<std::string> Open(std::string_view filter) override;
    std::optional<std::string> Save(std::string_view filter) override;

private:
    std::optional<std::string> Chosen(const QString& path);
    QString StartFolder() const;

    QWidget* parent_;
    DialogFolder folder_;
};

}  // namespace tolvar
