#pragma once
// The colours the window draws its marks in: what the last step or run
// changed (register panel, hex view, the Debug window's boxes) and the
// pane's PC line.

#include <QColor>

namespace tolvar {

inline QColor ChangedColour() { return QColor(0xff, 0xf2, 0xa8); }

}  // namespace tolvar
