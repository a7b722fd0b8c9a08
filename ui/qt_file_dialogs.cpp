/*
 * Asks for a file name with Qt's dialogs and returns it as bytes in the file system's encoding, or
 * nothing on cancel. Open and Save both end in Chosen, which records the path so that the next
 * dialog starts in the remembered folder.
 */
#include "ui/qt_file_dialogs.h"

#include <QFile>
#include <QFileDialog>

namespace tolvar {

namespace {

QString QtFilter(std::string_view filter) { return QString::fromStdString(ToQtFilter(filter)); }

}  // namespace

std::optional<std::string> QtFileDialogs::Chosen(const QString& path) {
    // An empty path means the dialog was cancelled; the remembered folder then stays.
    if (path.isEmpty()) return std::nullopt;
    std::string chosen = QFile::encodeName(path).toStdString();
    folder_.Chosen(chosen);
    return chosen;
}

QString QtFileDialogs::StartFolder() const {
    return QFile::decodeName(QByteArray::fromStdString(folder_.Folder()));
}

std::optional<std::string> QtFileDialogs::Open(std::string_view filter) {
    return Chosen(QFileDialog::getOpenFileName(parent_, QString(), StartFolder(), QtFilter(filter)));
}

std::optional<std::string> QtFileDialogs::Save(std::string_view filter) {
    QString selected;
    QString path = QFileDialog::getSaveFileName(parent_, QString(), StartFolder(), QtFilter(filter), &selected);
    // A cancelled dialog has to stay empty, or an added extension would make it look like a chosen
    // name.
    if (!path.isEmpty())
        path = QFile::decodeName(
            QByteArray::fromStdString(WithFilterExtension(QFile::encodeName(path).toStdString(), selected.toStdString())));
    return Chosen(path);
}

}  // namespace tolvar
