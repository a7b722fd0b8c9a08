/*
 * Keeps a read-only text view in step with a text whose lines end in CR LF, replacing as little of
 * it as it can. ShowText and OverwriteAt change the document and mark the highlights stale;
 * SetMarks rebuilds them when they are stale or the spans differ, so it has to be called after a
 * change of text. Typed characters are not applied here: they leave as signals with a model
 * position, and the owner answers by calling back.
 */
#include "ui/hex_view_widget.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>

#include "ui/highlight.h"
#include "workbench/hex_view.h"

namespace tolvar {

HexViewWidget::HexViewWidget(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    setUndoRedoEnabled(false);
    setOverwriteMode(true);  // a block caret over the digit that the next key replaces
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    display_.reserve(HexView::kTextLength);
}

void HexViewWidget::ShowText(const std::u16string& text) {
    display_.resize(0);
    for (char16_t c : text)
        if (c != u'\r') display_.append(QChar(c));
    // A line end left at the tail would show as an empty extra line.
    if (display_.endsWith(QLatin1Char('\n'))) display_.chop(1);

    const QList<QStringView> lines = QStringView(display_).split(QLatin1Char('\n'));
    if (document()->blockCount() != lines.size() || document()->isEmpty()) {
        marksStale_ = true;
        setPlainText(display_);
        return;
    }
    // Most redraws change a few rows or none: replace only the rows that
    // differ, so only they are laid out again.
    QTextCursor c(document());
    bool editing = false;
    QTextBlock block = document()->firstBlock();
    for (const QStringView line : lines) {
        const QString shown = block.text();
        if (shown != line) {
            if (!editing) {
                c.beginEditBlock();
                editing = true;
                marksStale_ = true;
            }
            c.setPosition(block.position());
            // The selection stops before the block's separator, so the insert replaces one row's
            // text and the blocks keep their number and order.
            c.setPosition(block.position() + static_cast<int>(shown.size()), QTextCursor::KeepAnchor);
            c.insertText(line.toString());
        }
        block = block.next();
    }
    if (editing) c.endEditBlock();
}

void HexViewWidget::OverwriteAt(int p, QChar ch) {
    const int line = p / HexView::kLineStride;
    const int col = p % HexView::kLineStride;
    const QTextBlock block = document()->findBlockByNumber(line);
    // length() includes the block's separator, so the last character is at length() - 2. Positions
    // on the line end are refused, which keeps rows from being joined.
    if (!block.isValid() || col >= block.length() - 1) return;
    QTextCursor c(document());
    c.setPosition(block.position() + col);
    c.setPosition(block.position() + col + 1, QTextCursor::KeepAnchor);
    c.insertText(QString(ch));
    marksStale_ = true;
}

void HexViewWidget::SetMarks(const std::vector<HexSpan>& spans) {
    // Most redraws mark what the last one marked in an unchanged text.
    if (!marksStale_ && spans == marks_) return;
    marks_ = spans;
    marksStale_ = false;
    QList<QTextEdit::ExtraSelection> marks;
    marks.reserve(static_cast<qsizetype>(spans.size()));
    for (const HexSpan& span : spans) {
        const QTextBlock block = document()->findBlockByNumber(span.line);
        // A span that would run past the end of its row is left out rather than cut.
        if (!block.isValid() || span.column + span.length > block.length() - 1) continue;
        QTextEdit::ExtraSelection sel;
        sel.cursor = QTextCursor(document());
        sel.cursor.setPosition(block.position() + span.column);
        sel.cursor.setPosition(block.position() + span.column + span.length, QTextCursor::KeepAnchor);
        sel.format.setBackground(ChangedColour());
        marks.append(sel);
    }
    setExtraSelections(marks);
}

int HexViewWidget::ModelCaret() const {
    const QTextCursor c = textCursor();
    return c.blockNumber() * HexView::kLineStride + c.positionInBlock();
}

void HexViewWidget::SetModelCaret(int p) {
    const int line = p / HexView::kLineStride;
    const int col = p % HexView::kLineStride;
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid()) return;
    QTextCursor c(block);
    // A column on the CR or LF has no character in the block and lands at the row's end.
    c.setPosition(block.position() + std::min(col, block.length() - 1));
    setTextCursor(c);
}

void HexViewWidget::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Backspace yields a control character that isPrint rejects, so it is sent on its own as
    // character 8.
    if (event->key() == Qt::Key_Backspace) {
        emit CharacterTyped(ModelCaret(), QChar(8));
        event->accept();
        return;
    }
    // Ctrl, Alt and Meta combinations go to Qt, which keeps keys such as copy working. Enter is
    // let through as a carriage return.
    if (!command && text.size() == 1 && (text[0].isPrint() || text[0] == QLatin1Char('\r'))) {
        emit CharacterTyped(ModelCaret(), text[0]);
        event->accept();
        return;
    }
    // Navigation and selection; the read-only view ignores anything that
    // would change the text.
    QPlainTextEdit::keyPressEvent(event);
}

void HexViewWidget::inputMethodEvent(QInputMethodEvent* event) { event->ignore(); }

// Qt's own menu would offer edits the view refuses; the window's menu
// works on the byte under the pointer.
void HexViewWidget::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    const QTextCursor c = cursorForPosition(event->pos());
    emit ContextMenuAt(c.blockNumber() * HexView::kLineStride + c.positionInBlock(), event->globalPos());
}

}  // namespace tolvar
