#include "ui/qt_file_dialogs.h"

#include <QFile>
#include <QFileDialog>

namespace tolvar {

namespace {

std::optional<std::string> Chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return QFile::encodeName(path).toStdString();
}

QString QtFilter(std::string_view filter) { return QString::fromStdString(ToQtFilter(filter)); }

}  // namespace

std::optional<std::string> QtFileDialogs::Open(std::string_view filter) {
    return Chosen(QFileDialog::getOpenFileName(parent_, QString(), QString(), QtFilter(filter)));
}

std::optional<std::string> QtFileDialogs::Save(std::string_view filter) {
    return Chosen(QFileDialog::getSaveFileName(parent_, QString(), QString(), QtFilter(filter)));
}

}  // namespace tolvar
