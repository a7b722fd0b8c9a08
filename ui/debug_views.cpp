// The Debug window's own views beside its controls: a disassembly that
// follows PC (breakpoints and run to cursor on its lines, the main pane's
// colours), the stack from SP upward, and the memory watch list. Their
// texts come from workbench/window_tools.h.

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/debug_window.h"
#include "ui/fonts.h"
#include "ui/highlight.h"
#include "workbench/box_texts.h"
#include "workbench/operations.h"

namespace tolvar {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString Qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

constexpr int kStackWords = 12;

}  // namespace

void DebugWindow::BuildViews(QVBoxLayout* column) {
    const QFont fixed = FixedFont(QStringLiteral("DejaVu Sans Mono"), 9);
    auto* code = new QGroupBox(QStringLiteral("Code at PC"), this);
    auto* cl = new QVBoxLayout(code);
    txtDbgDisasm_ = new QPlainTextEdit(code);
    txtDbgDisasm_->setObjectName(QStringLiteral("txtDbgDisasm"));
    txtDbgDisasm_->setToolTip(QStringLiteral("Follows PC. Double-click or F9: breakpoint on a line; F4: run to the "
                                             "selected line"));
    txtDbgDisasm_->setReadOnly(true);
    txtDbgDisasm_->setUndoRedoEnabled(false);
    txtDbgDisasm_->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtDbgDisasm_->setFont(fixed);
    txtDbgDisasm_->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QString(34, QLatin1Char('0'))));
    txtDbgDisasm_->viewport()->installEventFilter(this);
    connect(txtDbgDisasm_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Redraws also move the bar to its minimum, so showingViews_ mutes this handler while they
        // run. Without it, drawing the view would itself ask for more code above.
        if (!showingViews_ && value == txtDbgDisasm_->verticalScrollBar()->minimum()) MoreCodeAbove();
    });
    connect(txtDbgDisasm_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        // A redraw moves the text cursor too; skipping it here keeps paneLine at the line chosen
        // before. The address is read back from the line's own text.
        if (showingViews_) return;
        bench_.paneLine = PaneLineAddress(txtDbgDisasm_->textCursor().block().text().toStdString());
    });
    cl->addWidget(txtDbgDisasm_);
    column->addWidget(code, 3);

    auto* stack = new QGroupBox(QStringLiteral("Stack (from SP up)"), this);
    auto* sl = new QVBoxLayout(stack);
    lstStack_ = new QListWidget(stack);
    lstStack_->setObjectName(QStringLiteral("lstStack"));
    lstStack_->setToolTip(QStringLiteral("Words from SP upward; a word after a CALL or RST is named as a return"));
    lstStack_->setFont(fixed);
    sl->addWidget(lstStack_);
    column->addWidget(stack, 2);

    auto* mem = new QGroupBox(QStringLiteral("Memory watch"), this);
    auto* ml = new QVBoxLayout(mem);
    auto* row = new QHBoxLayout;
    txtMemWatch_ = new QLineEdit(mem);
    txtMemWatch_->setObjectName(QStringLiteral("txtMemWatch"));
    txtMemWatch_->setPlaceholderText(QStringLiteral("Address or symbol"));
    txtMemWatch_->setToolTip(QStringLiteral("Address or symbol to watch: its byte and word after every step and "
                                            "run (Enter adds it)"));
    auto* add = new QPushButton(QStringLiteral("Add"), mem);
    add->setObjectName(QStringLiteral("cmdAddMemWatch"));
    add->setToolTip(QStringLiteral("Add the address to the memory watch list (Enter)"));
    row->addWidget(txtMemWatch_, 2);
    row->addWidget(add);
    ml->addLayout(row);
    lstMemWatch_ = new QListWidget(mem);
    lstMemWatch_->setObjectName(QStringLiteral("lstMemWatch"));
    lstMemWatch_->setToolTip(QStringLiteral("Name, address, byte and word; Delete removes the selected one"));
    lstMemWatch_->setFont(fixed);
    lstMemWatch_->installEventFilter(this);
    ml->addWidget(lstMemWatch_);
    column->addWidget(mem, 2);
    connect(txtMemWatch_, &QLineEdit::returnPressed, this, &DebugWindow::AddMemoryWatch);
    connect(add, &QPushButton::clicked, this, &DebugWindow::AddMemoryWatch);
}

void DebugWindow::AddMemoryWatch() {
    const std::string text = txtMemWatch_->text().trimmed().toStdString();
    const ValueResult<std::uint16_t> at = ParseAddressOrSymbol(text, bench_.annotations);
    // On failure the typed text stays in the box to be corrected; it is cleared after a successful
    // add. Adding the same address twice gives two rows.
    if (!at.Ok) return Message("Memory watch not added: " + at.Error, true);
    memWatches_.push_back(MemoryWatch{text, at.Value});
    txtMemWatch_->clear();
    ShowViews();
}

void DebugWindow::RemoveMemoryWatch() {
    // List rows and memWatches_ share their index, because ShowViews fills the list in vector
    // order. With nothing selected the row is -1.
    const int row = lstMemWatch_->currentRow();
    if (row < 0 || row >= static_cast<int>(memWatches_.size())) return;
    memWatches_.erase(memWatches_.begin() + row);
    ShowViews();
}

// A double-click on a line of the Debug window's disassembly.
bool DebugWindow::OnViewEvent(QObject* watched, QEvent* event) {
    if (watched == txtDbgDisasm_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The clicked line reaches paneLine through the cursorPositionChanged handler, so the
        // cursor is set before paneLine is read.
        txtDbgDisasm_->setTextCursor(txtDbgDisasm_->cursorForPosition(mouse->position().toPoint()));
        Publish(ToggleBreakpointAt(bench_, bench_.paneLine));
        return true;
    }
    // The wheel turned up at the first line (a view that shows all its
    // lines has no scroll bar to move): earlier code.
    if (watched == txtDbgDisasm_->viewport() && event->type() == QEvent::Wheel &&
        static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 &&
        txtDbgDisasm_->verticalScrollBar()->value() == txtDbgDisasm_->verticalScrollBar()->minimum())
        MoreCodeAbove();
    if (watched == lstMemWatch_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        RemoveMemoryWatch();
        return true;
    }
    // A wheel turn gets here as well and isn't consumed, so the text box still handles it.
    return false;
}

void DebugWindow::ShowViews() {
    if (!isVisible()) return;  // drawn when the window is shown
    showingViews_ = true;
    codeAbove_ = kDebugCodeAbove;  // every redraw from PC lists from a few lines above it
    RenderCode();
    // The marks come after the text, since MarkCode finds its lines by the addresses printed in
    // them.
    MarkCode(true);
    const Machine& m = machine_;
    lstStack_->clear();
    for (const std::string& line : StackLines(m, bench_.annotations, kStackWords)) lstStack_->addItem(Qs(line));
    // clear() drops the selection, so its row number is kept and set again if it still exists.
    // After removing row 1 of three, the former row 2 is selected; after removing row 2, nothing
    // is.
    const int current = lstMemWatch_->currentRow();
    lstMemWatch_->clear();
    for (const MemoryWatch& w : memWatches_) lstMemWatch_->addItem(Qs(MemoryWatchLine(w, m.Mem, bench_.annotations)));
    if (current >= 0 && current < lstMemWatch_->count()) lstMemWatch_->setCurrentRow(current);
    showingViews_ = false;
}

void DebugWindow::RenderCode() {
    const std::string& text = paneText_.Render(machine_.Mem, bench_.annotations, machine_.State.PC, codeAbove_,
                                               codeAbove_ + kDebugCodeBelow);
    const QString shown = Qs(text).trimmed();
    // Setting a text, even the same one, puts the cursor and the scroll position back to the
    // start, so an unchanged text is left alone.
    if (txtDbgDisasm_->toPlainText() != shown) txtDbgDisasm_->setPlainText(shown);
}

void DebugWindow::MarkCode(bool pcInView) {
    if (!isVisible()) return;
    // ShowViews and MoreCodeAbove call this with the flag already on. Restoring the earlier value
    // instead of clearing it keeps their handlers muted for the steps that follow, such as the
    // setValue in MoreCodeAbove.
    const bool was = showingViews_;
    showingViews_ = true;
    const std::uint16_t pc = machine_.State.PC;
    QList<QTextEdit::ExtraSelection> marks;
    bool pcMarked = false;
    for (QTextBlock b = txtDbgDisasm_->document()->begin(); b.isValid(); b = b.next()) {
        const auto at = PaneLineAddress(b.text().toStdString());
        if (!at) continue;
        // Several lines can carry the same address; the first one at PC counts as the PC line.
        const bool isPc = *at == pc && !pcMarked;
        const auto bp = dbg_.Breakpoints().find(*at);
        const auto colour = PaneLineColour(isPc, bp == dbg_.Breakpoints().end() ? nullptr : &bp->second);
        // With pcInView false the colours are renewed but cursor and scroll position stay, which
        // MoreCodeAbove needs while the user looks further up.
        if (isPc && pcInView) {
            QTextCursor c(b);
            txtDbgDisasm_->setTextCursor(c);
            txtDbgDisasm_->centerCursor();
        }
        pcMarked = pcMarked || isPc;
        if (!colour) continue;
        marks.append(LineMark(b, static_cast<QRgb>(*colour)));
    }
    txtDbgDisasm_->setExtraSelections(marks);
    showingViews_ = was;
}

// Scrolled past the first line: the view lists further above PC, with the
// line that was at the top still at the top.
void DebugWindow::MoreCodeAbove() {
    const int more = DebugCodeMoreAbove(codeAbove_);
    // An unchanged count means the list can't grow further upward.
    if (more == codeAbove_ || !isVisible()) return;
    QScrollBar* bar = txtDbgDisasm_->verticalScrollBar();
    const QTextBlock top = txtDbgDisasm_->cursorForPosition(QPoint(0, 0)).block();
    const auto topAddress = PaneLineAddress(top.text().toStdString());
    const int topRow = top.blockNumber();
    // An estimate that holds if the text grows by one row for each line added: from 8 to 16 lines
    // above, top row 0 becomes row 8. The search below replaces it when the top line's address is
    // found again.
    int row = topRow + (more - codeAbove_);
    showingViews_ = true;
    codeAbove_ = more;
    // Read before RenderCode, which resets the text cursor when it sets a new text.
    const int cursorRow = txtDbgDisasm_->textCursor().blockNumber();
    RenderCode();
    for (QTextBlock b = txtDbgDisasm_->document()->begin(); b.isValid() && topAddress; b = b.next()) {
        if (PaneLineAddress(b.text().toStdString()) == topAddress) {
            row = b.blockNumber();
            break;
        }
    }
    // The text cursor (F4's and F9's line) stays on its line too.
    const QTextBlock selected = txtDbgDisasm_->document()->findBlockByNumber(cursorRow + (row - topRow));
    // The cursor shifts by as many rows as the top line did: if that went from 0 to 8, a cursor on
    // row 3 goes to row 11.
    if (selected.isValid()) txtDbgDisasm_->setTextCursor(QTextCursor(selected));
    MarkCode(false);
    // Scrolling comes last, because setting the cursor may scroll the view to show it. The flag is
    // still on, so reaching the minimum here doesn't load more code.
    bar->setValue(row);
    showingViews_ = false;
}

void DebugWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // ShowViews returns at once while the window is hidden, so what changed in the meantime is
    // drawn now.
    ShowViews();
}

}  // namespace tolvar
