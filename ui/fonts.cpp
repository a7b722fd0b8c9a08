/*
 * Picks the font first, by asking the font database for the family, then applies the same
 * monospace hint, size and weight to it.
 */
#include "ui/fonts.h"

#include <QFontDatabase>

namespace tolvar {

QFont FixedFont(const QString& family, double pointSize, bool bold) {
    QFont font = QFontDatabase::hasFamily(family) ? QFont(family) : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace tolvar
