#pragma once
// Fixed-pitch fonts by family name, falling back to the system's fixed font
// where the family is not installed ("Dina", "Courier New").

#include <QFont>
#include <QString>

namespace tolvar {

QFont FixedFont(const QString& family, double pointSize, bool bold = false);

}  // namespace tolvar
