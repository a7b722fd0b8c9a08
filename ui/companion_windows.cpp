/*
 * Builds the listing and console windows and turns input in them into breakpoint toggles or bytes
 * for a program. The listing is plain text until ShowListing sets following_; from then on hub
 * changes recolour it, and a double-click or F9 goes to the workbench given to Follow. A toggle is
 * published on the hub, which leaves the recolouring to the listener. SetText and closing end the
 * following. The console keeps no program state: SetScreen replaces its whole text, and typed keys
 * leave through KeyTyped without being inserted.
 */
#include "ui/companion_windows.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>

#include <QScrollBar>

#include "ui/fonts.h"
#include "ui/highlight.h"
#include "workbench/console.h"
#include "workbench/listing_lines.h"
#include "workbench/pane_view.h"
#include "workbench/workbench.h"

namespace tolvar {

namespace {

// A twip is 1/1440 inch, so at 96 DPI 150 twips come to 10 pixels. Width and height use their own
// DPI, as the two can differ.
int Px(const QWidget* w, double twips) { return TwipsToPixels(twips, w->logicalDpiX()); }
int PxY(const QWidget* w, double twips) { return TwipsToPixels(twips, w->logicalDpiY()); }

}  // namespace

ListingWindow::ListingWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("frmAsmList"));
    setWindowTitle(QStringLiteral("Form1"));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("txtAsmList"));
    text_->setReadOnly(true);
    text_->setUndoRedoEnabled(false);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setFont(FixedFont(QStringLiteral("Dina"), 9.75));
    text_->move(Px(this, 150), PxY(this, 150));
    setMinimumSize(Px(this, 5000), PxY(this, 4000));
    // Shown beside the main window, it never takes the keyboard: the
    // immediate line box keeps it while lines are echoed here.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(Px(this, 7380), PxY(this, 7485));
}

QString ListingWindow::Text() const { return text_->toPlainText(); }

void ListingWindow::SetText(const QString& text) {
    // Text from here need not match the lines bench_->listing describes, so marks and breakpoint
    // toggling stop until ShowListing turns them on again.
    following_ = false;
    text_->setPlainText(text);
    text_->setExtraSelections({});
}

void ListingWindow::ShowListing(const QString& text) {
    // SetText clears following_, so it has to run before the flag is set. bench_->listing must
    // already describe this text, since ShowMarks reads it at once; without an earlier Follow the
    // text stays plain.
    SetText(text);
    following_ = bench_ != nullptr;
    ShowMarks(true);
}

void ListingWindow::Follow(Workbench& bench) {
    // The workbench is held by pointer and must outlive this window. Calling Follow again would
    // add a second listener.
    bench_ = &bench;
    text_->setToolTip(QStringLiteral("After Assemble File the line of PC is coloured and kept in view. "
                                     "Double-click or F9: breakpoint on a line"));
    text_->installEventFilter(this);
    // Mouse events of a text edit arrive at its viewport and keys at the edit itself, so both need
    // the filter.
    text_->viewport()->installEventFilter(this);
    // Steps and runs move the view to PC; other changes only recolour.
    bench.hub.Listen([this](const Changes& c) {
        if (!following_ || c.Running) return;
        if (c.Registers || c.Pane || c.Memory || c.Breakpoints) ShowMarks(c.Registers);
    });
}

void ListingWindow::ShowMarks(bool scrollToPc) {
    QList<QTextEdit::ExtraSelection> marks;
    if (following_) {
        const std::uint16_t pc = bench_->machine.State.PC;
        for (const ListingRowMark& m : bench_->listing.Marks(pc, bench_->debugger.Breakpoints())) {
            // Listing rows are block numbers counted from 0; a row past the end of the text gives
            // an invalid block and is skipped.
            const QTextBlock b = text_->document()->findBlockByNumber(m.Row);
            if (b.isValid()) marks.append(LineMark(b, static_cast<QRgb>(m.Colour)));
        }
        if (const auto row = bench_->listing.RowAt(pc); row && scrollToPc) ScrollToRow(*row);
    }
    text_->setExtraSelections(marks);
}

// The view scrolls by rows: a row out of view comes to its middle.
void ListingWindow::ScrollToRow(int row) {
    QScrollBar* bar = text_->verticalScrollBar();
    // Without wrapping, the scroll bar's value is the number of the top row. With 20 rows in view
    // from row 100, row 130 sets it to 130 - 10 = 120, and row 3 would be clamped to 0. The inner
    // max prevents a division by zero.
    const int rows = std::max(1, text_->viewport()->height() / std::max(1, text_->fontMetrics().lineSpacing()));
    if (row >= bar->value() && row < bar->value() + rows) return;
    bar->setValue(std::max(0, row - rows / 2));
}

void ListingWindow::ToggleBreakpoint(int row) {
    bench_->hub.Publish(ToggleListingBreakpoint(*bench_, row));
}

bool ListingWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!following_) return QWidget::eventFilter(watched, event);
    if (watched == text_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const QTextCursor at = text_->cursorForPosition(static_cast<QMouseEvent*>(event)->position().toPoint());
        // The caret moves to the clicked line, so a following F9 acts on the same line.
        text_->setTextCursor(at);
        ToggleBreakpoint(at.blockNumber());
        return true;
    }
    // Qt sends ShortcutOverride before it looks for a shortcut; accepting it makes F9 arrive here
    // as a KeyPress. Toggling on both events would set the breakpoint and remove it again.
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (watched == text_ && key) {
        const auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() != Qt::Key_F9 || k->modifiers() != Qt::NoModifier) return QWidget::eventFilter(watched, event);
        // F9 here is this window's own: the main window's F9 takes the pane's line.
        event->accept();
        if (event->type() == QEvent::KeyPress) ToggleBreakpoint(text_->textCursor().blockNumber());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ListingWindow::Append(const QString& text) {
    // A cursor of its own inserts at the end, wherever the user's caret or selection is. Handing
    // it to the text box then lets ensureCursorVisible scroll to the new text.
    QTextCursor c(text_->document());
    c.movePosition(QTextCursor::End);
    c.insertText(text);
    text_->setTextCursor(c);
    text_->ensureCursorVisible();
}

void ListingWindow::ShowWindow() {
    show();
    raise();
}

void ListingWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The minimum size keeps the window at least 5000 x 4000.
    text_->resize(std::max(0, width() - Px(this, 300)), std::max(0, height() - PxY(this, 700)));
}

void ListingWindow::closeEvent(QCloseEvent* event) {
    // Closing unloads the window: the next write finds it empty and at its
    // initial client size.
    following_ = false;
    text_->setExtraSelections({});
    text_->clear();
    resize(Px(this, 7380), PxY(this, 7485));
    QWidget::closeEvent(event);
}

ConsoleWindow::ConsoleWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmConsoleDisplay"));
    setWindowTitle(QStringLiteral("Tolvar Console"));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("txtConsole"));
    text_->setReadOnly(true);
    text_->setUndoRedoEnabled(false);
    // Keyboard selection gives the read-only text a visible caret. This comes after setReadOnly,
    // which sets the interaction flags itself.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFocusPolicy(Qt::StrongFocus);
    text_->installEventFilter(this);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(FixedFont(QStringLiteral("Courier New"), 12));
    text_->setPlainText(RulerText());
    const QFontMetrics fm(text_->font());
    const int margins = 2 * (text_->frameWidth() + static_cast<int>(text_->document()->documentMargin())) + 4;
    // With both scroll bars off, the box must hold 80 columns and 24 lines by itself; one digit's
    // width serves for the columns because the font is fixed-pitch.
    text_->setGeometry(0, 0, fm.horizontalAdvance(QLatin1Char('0')) * 80 + margins, fm.lineSpacing() * 24 + margins);

    driveA_ = new QPushButton(QStringLiteral("Drive A:"), this);
    driveA_->setObjectName(QStringLiteral("cmdDriveA"));
    driveA_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    driveA_->setFocusPolicy(Qt::NoFocus);  // typing stays with the screen
    driveA_->setToolTip(QStringLiteral("Choose the folder CP/M drive A: reads and writes files in (default: the "
                                       "folder the program was loaded from) (Ctrl+Shift+A)"));
    driveAFolder_ = new QLabel(this);
    driveAFolder_->setObjectName(QStringLiteral("lblDriveA"));
    const int top = text_->geometry().bottom() + 4;
    driveA_->move(0, top);
    driveA_->adjustSize();
    driveAFolder_->setGeometry(driveA_->width() + 6, top, text_->width() - driveA_->width() - 6, driveA_->height());
    connect(driveA_, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Drive A:"), driveAFolder_->text());
        // A cancelled dialog returns an empty string and changes nothing. The label isn't set here
        // but through SetDriveA.
        if (!folder.isEmpty()) emit DriveAChosen(folder);
    });
    resize(Px(this, 12240), std::max(PxY(this, 6765), top + driveA_->height() + 4));
}

void ConsoleWindow::SetDriveA(const QString& folder) { driveAFolder_->setText(folder); }

void ConsoleWindow::SetScreen(const QString& text, int row, int column) {
    text_->setPlainText(text);
    QTextCursor c(text_->document()->findBlockByNumber(row));
    c.movePosition(QTextCursor::EndOfBlock);
    // Limits the caret to the end of its line: on a line holding two characters, column 5 puts it
    // after the second instead of in the next line.
    c.setPosition(std::min(c.position(), c.block().position() + column));
    text_->setTextCursor(c);
}

QString ConsoleWindow::Text() const { return text_->toPlainText(); }

void ConsoleWindow::ShowWindow() {
    show();
    raise();
}

bool ConsoleWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != text_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    std::optional<std::uint8_t> byte;
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: byte = 0x0D; break;
        case Qt::Key_Backspace: byte = 0x08; break;
        case Qt::Key_Tab: byte = 0x09; break;
        case Qt::Key_Escape: byte = 0x1B; break;
        case Qt::Key_Delete: byte = 0x7F; break;
        default:
            // Ctrl with a letter gives 1 to 26, so Ctrl+C becomes 3 and goes to the program. It is
            // tested before the key's text.
            if ((key->modifiers() & Qt::ControlModifier) && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
                byte = static_cast<std::uint8_t>(key->key() - Qt::Key_A + 1);
            else if (key->text().size() == 1)
                byte = ConsoleKeyByte(key->text()[0].unicode());
            break;
    }
    if (!byte) return false;  // caret keys, copy: the text box handles them
    emit KeyTyped(*byte);
    return true;
}

QString ConsoleWindow::RulerText() {
    QString s;
    for (int i = 0; i < 8; ++i) s += QStringLiteral("1234567890");
    s += QStringLiteral("\r\n");
    for (int line = 2; line <= 24; ++line) s += QString::number(line) + QStringLiteral("\r\n");
    return s;
}

}  // namespace tolvar
