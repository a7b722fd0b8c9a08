#pragma once
// The colours the window draws its marks in: what the last step or run
// changed (register panel, hex view, the Debug window's boxes) and the
// pane's PC line.

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace tolvar {

inline QColor ChangedColour() { return QColor(0xff, 0xf2, 0xa8); }

// A disassembly line's background across the view's whole width.
inline QTextEdit::ExtraSelection LineMark(const QTextBlock& block, QRgb colour) {
    QTextEdit::ExtraSelection sel;
    sel.cursor = QTextCursor(block);
    sel.format.setProperty(QTextFormat::FullWidthSelection, true);
    sel.format.setBackground(QColor(colour));
    return sel;
}

}  // namespace tolvar
