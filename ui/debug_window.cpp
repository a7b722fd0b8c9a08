/*
 * Builds the debugger's window and turns its clicks, edits and keys into calls on the debugger,
 * the machine and the workbench operations. An action usually ends with a Changes value published
 * on the hub, and OnChanges redraws from it the parts it names. The actions that start a run go
 * through Start to Drive, which loops over chunks and processes events inside the loop, so
 * handlers can be entered again while a run is on; running_ is the flag that guards them. Two more
 * flags, refreshingTable_ and editingTable_, keep redraws of the lists from being taken for user
 * edits and the other way round.
 */
#include "ui/debug_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/fonts.h"
#include "workbench/address_boxes.h"
#include "workbench/box_texts.h"
#include "workbench/change_marks.h"
#include "workbench/execution.h"
#include "workbench/history_ops.h"
#include "workbench/operations.h"

namespace tolvar {

namespace {

// The length is passed on explicitly, so the view need not end in a null byte.
QString Qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string Std(const QString& s) { return s.toStdString(); }

// The register boxes' object names, in grid order: the first
// kSingleRegisterCount registers of core/registers.h, whose names, digits,
// limits and values the boxes show.
constexpr const char* kBoxNames[] = {
    "txtDbgA",  "txtDbgF",  "txtDbgB",  "txtDbgC",  "txtDbgD",  "txtDbgE",  "txtDbgH",  "txtDbgL",
    "txtDbgIX", "txtDbgIY", "txtDbgAa", "txtDbgFa", "txtDbgBa", "txtDbgCa", "txtDbgDa", "txtDbgEa",
    "txtDbgHa", "txtDbgLa", "txtDbgSP", "txtDbgPC", "txtDbgI",  "txtDbgR",  "txtDbgSflg", "txtDbgZflg",
    "txtDbgHflg", "txtDbgPflg", "txtDbgNflg", "txtDbgCflg",
};
// Ties the name table to the register list: a register added without a box name stops the build
// instead of reading past the end of the table.
static_assert(std::size(kBoxNames) == kSingleRegisterCount);
// Then the pairs of core/registers.h, each one box of four digits.
constexpr const char* kPairBoxNames[] = {
    "txtDbgAF", "txtDbgBC", "txtDbgDE", "txtDbgHL", "txtDbgAFa", "txtDbgBCa", "txtDbgDEa", "txtDbgHLa",
};
static_assert(std::size(kBoxNames) + std::size(kPairBoxNames) == kRegisterCount);

// A box index is used directly as a Register value, so the boxes, the name tables and the
// enumeration must keep the same order.
const RegisterInfo& BoxRegister(int i) { return RegisterInfoOf(static_cast<Register>(i)); }

// digits is a minimum width, not a limit: Hex(10, 2) gives "0A", while Hex(0x1234, 2) still gives
// all four digits. toUpper comes last because arg writes lower-case letters.
QString Hex(unsigned v, int digits) {
    return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper();
}

// The parent widget owns the button and deletes it. The literals are read as Latin-1, so text
// outside that set needs another conversion.
QPushButton* Button(QWidget* parent, const char* name, const char* text, const char* tip) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromLatin1(tip));
    return b;
}

QLineEdit* Box(QWidget* parent, const char* name, const char* tip) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(QString::fromLatin1(tip));
    return e;
}

constexpr const char* kChanged = "background: #fff2a8;";

}  // namespace

// The window keeps references to the workbench, its debugger and its machine, so the workbench
// must outlive it.
DebugWindow::DebugWindow(Workbench& bench, QWidget* parent)
    : QWidget(parent, Qt::Window), bench_(bench), dbg_(bench.debugger), machine_(bench.machine) {
    setObjectName(QStringLiteral("frmDebug"));
    setWindowTitle(QStringLiteral("Debug"));
    // The controls on the left, the views on the right.
    auto* columns = new QHBoxLayout(this);
    auto* top = new QVBoxLayout;
    auto* views = new QVBoxLayout;
    columns->addLayout(top, 3);
    columns->addLayout(views, 2);
    BuildViews(views);

    BuildRunControls(top);
    BuildRegisterBoxes(top);
    BuildBreakpointList(top);
    BuildWatchList(top);

    lblDebugStatus_ = new QLabel(this);
    lblDebugStatus_->setObjectName(QStringLiteral("lblDebugStatus"));
    top->addWidget(lblDebugStatus_);

    // Must follow the Build calls: it connects widgets through member pointers that have no value
    // until those calls have created them.
    ConnectActions();
    // Comes after all widgets exist, because OnChanges writes to labels, boxes and tables without
    // checking for null.
    bench_.hub.Listen([this](const Changes& c) { OnChanges(c); });
    Refresh();
}

// Run controls and counters.
void DebugWindow::BuildRunControls(QVBoxLayout* top) {
    auto* run = new QHBoxLayout;
    cmdRun_ = Button(this, "cmdRun", "Run", "Run to a breakpoint, HALT, watchpoint or the budget; again to stop (F5)");
    cmdStepOver_ = Button(this, "cmdStepOver", "Step Over", "Run a CALL or RST through to its return (F10)");
    cmdStepOut_ = Button(this, "cmdStepOut", "Step Out", "Run until a return leaves the current routine (Shift+F11)");
    cmdRunToCursor_ = Button(this, "cmdRunToCursor", "Run to Cursor", "Run to the pane's selected line (F4)");
    cmdStepInto_ = Button(this, "cmdStepInto", "Step", "Run one instruction, into a CALL too (F11)");
    for (QPushButton* b : {cmdRun_, cmdStepInto_, cmdStepOver_, cmdStepOut_, cmdRunToCursor_}) run->addWidget(b);
    run->addWidget(new QLabel(QStringLiteral("Budget"), this));
    txtBudget_ = Box(this, "txtBudget", "Instructions a run may execute at most (Enter to apply)");
    txtBudget_->setText(QString::number(dbg_.budget));
    run->addWidget(txtBudget_);
    top->addLayout(run);

    auto* counters = new QHBoxLayout;
    lblTStates_ = new QLabel(this);
    lblTStates_->setObjectName(QStringLiteral("lblTStates"));
    lblTStates_->setToolTip(QStringLiteral("T-states since start-up or the last reset"));
    lblLastTStates_ = new QLabel(this);
    lblLastTStates_->setObjectName(QStringLiteral("lblLastTStates"));
    lblLastTStates_->setToolTip(QStringLiteral("T-states of the last instruction executed"));
    cmdResetTStates_ = Button(this, "cmdResetTStates", "Reset T-states", "Set the T-state counter to 0 (Ctrl+Shift+T)");
    cmdResetTStates_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+T")));
    counters->addWidget(lblTStates_);
    counters->addWidget(lblLastTStates_);
    counters->addWidget(cmdResetTStates_);
    chkChip_ = new QCheckBox(QStringLiteral("Z80 chip"), this);
    chkChip_->setObjectName(QStringLiteral("chkChip"));
    chkChip_->setToolTip(QStringLiteral("Run as the NMOS Z80 does: signed (IX+d), undocumented instructions, "
                                        "flag bits 5 and 3, 8-bit R (Ctrl+Shift+Z)"));
    chkChip_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    connect(chkChip_, &QCheckBox::toggled, this, [this](bool on) {
        // OnChanges ticks this box from the machine state, and that emits toggled too. The
        // comparison ends the loop there: the state already equals the tick, so nothing is
        // published a second time.
        if (on != machine_.State.Chip) Publish(SetChipMode(bench_, on));
    });
    counters->addWidget(chkChip_);
    BuildHistoryControls(counters);
    counters->addStretch();
    top->addLayout(counters);
}

// History: on or off, its length, and the moves back through it.
void DebugWindow::BuildHistoryControls(QHBoxLayout* row) {
    chkHistory_ = new QCheckBox(QStringLiteral("History"), this);
    chkHistory_->setObjectName(QStringLiteral("chkHistory"));
    chkHistory_->setToolTip(QStringLiteral("Record every step and run so that they can be stepped back "
                                           "(Ctrl+Shift+H)"));
    chkHistory_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+H")));
    txtHistoryLength_ = Box(this, "txtHistoryLength",
                            "Instructions the history keeps at least (Enter to apply; Ctrl+Shift+J)");
    txtHistoryLength_->setText(QString::number(bench_.history.Length()));
    // Room for ten digits and a small margin; a longer number can still be typed and scrolls
    // inside the box.
    txtHistoryLength_->setMaximumWidth(QFontMetrics(txtHistoryLength_->font()).horizontalAdvance(
                                           QStringLiteral("0000000000")) + 12);
    auto* focusLength = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+J")), this);
    connect(focusLength, &QShortcut::activated, this, [this] {
        txtHistoryLength_->setFocus();
        // With the old length selected, the first digit typed replaces it.
        txtHistoryLength_->selectAll();
    });
    cmdStepBack_ = Button(this, "cmdStepBack", "Step Back", "Undo the last instruction (Ctrl+Shift+F11)");
    cmdStepBackOver_ = Button(this, "cmdStepBackOver", "Back Over",
                              "Undo the last instruction; a return goes back to its call (Ctrl+Shift+F10)");
    cmdReverseRun_ = Button(this, "cmdReverseRun", "Reverse Run",
                            "Run backwards to a breakpoint, a watched byte written or read, or the start of "
                            "the history (Ctrl+Shift+F5)");
    row->addWidget(chkHistory_);
    row->addWidget(txtHistoryLength_);
    for (QPushButton* b : {cmdStepBack_, cmdStepBackOver_, cmdReverseRun_}) row->addWidget(b);
    connect(chkHistory_, &QCheckBox::toggled, this, [this](bool on) {
        // toggled also fires when code sets the tick, so a tick that already agrees with the
        // workbench is ignored.
        if (on == bench_.HistoryOn()) return;
        const Changes c = SetHistoryOn(bench_, on);
        Message(c.Status.value_or(std::string()), c.StatusError);
    });
    connect(txtHistoryLength_, &QLineEdit::returnPressed, this, [this] {
        const Changes c = SetHistoryLength(bench_, Std(txtHistoryLength_->text()));
        // A refused length is replaced by the one still in force, so the box does not show a value
        // that was never applied.
        if (c.StatusError) txtHistoryLength_->setText(QString::number(bench_.history.Length()));
        Message(c.Status.value_or(std::string()), c.StatusError);
    });
    connect(cmdStepBack_, &QPushButton::clicked, this, &DebugWindow::StepBack);
    connect(cmdStepBackOver_, &QPushButton::clicked, this, &DebugWindow::StepBackOver);
    connect(cmdReverseRun_, &QPushButton::clicked, this, &DebugWindow::ReverseRun);
}

// Every register and flag, editable, and Reset CPU.
void DebugWindow::BuildRegisterBoxes(QVBoxLayout* top) {
    const QFont fixed = FixedFont(QStringLiteral("DejaVu Sans Mono"), 9);
    auto* regs = new QGroupBox(QStringLiteral("Registers"), this);
    auto* grid = new QGridLayout(regs);
    for (int i = 0; i < kRegisterBoxes; ++i) {
        // Indices below kSingleRegisterCount are single registers and the rest are pairs. The
        // first table has 28 names, so i = 28 takes kPairBoxNames[0], txtDbgAF.
        const bool pair = i >= static_cast<int>(kSingleRegisterCount);
        auto* e = Box(regs, pair ? kPairBoxNames[i - static_cast<int>(kSingleRegisterCount)] : kBoxNames[i],
                      pair ? "The pair as one 16-bit hex value; Enter applies it" : "Hex value; Enter applies it");
        e->setFont(fixed);
        // The box cannot hold more digits than the register shows; whether the value itself is in
        // range is checked in OnRegisterEdited.
        e->setMaxLength(BoxRegister(i).digits);
        // Four digits wide at most, so the window fits beside the main one.
        e->setMaximumWidth(QFontMetrics(fixed).horizontalAdvance(QStringLiteral("00000")) + 12);
        regBoxes_[static_cast<std::size_t>(i)] = e;
        // Ten a row; the pairs start a row of their own below the flags.
        const int row = pair ? 3 : i / 10, col = pair ? i - static_cast<int>(kSingleRegisterCount) : i % 10;
        // Each row of registers takes two grid rows, the label above its box. The last flag, i =
        // 27, has row 2 and column 7, so its label is in grid row 4 and its box in grid row 5.
        grid->addWidget(new QLabel(Qs(BoxRegister(i).name), regs), row * 2, col);
        grid->addWidget(e, row * 2 + 1, col);
        // i is captured by value, so each box reports its own index after the loop has ended.
        connect(e, &QLineEdit::returnPressed, this, [this, i] { OnRegisterEdited(i); });
    }
    cmdResetCpu_ = Button(regs, "cmdResetCpu", "Reset CPU",
                          "Start-up registers again; memory is left as it is (Ctrl+Shift+R)");
    cmdResetCpu_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+R")));
    // Fills the free columns 8 and 9 beside the last flag's box, which is in grid row 5, column 7.
    // More single registers would run into this place.
    grid->addWidget(cmdResetCpu_, 5, 8, 1, 2);
    top->addWidget(regs);
}

// Breakpoints: address or symbol, condition, and the table.
void DebugWindow::BuildBreakpointList(QVBoxLayout* top) {
    auto* bps = new QGroupBox(QStringLiteral("Breakpoints"), this);
    auto* bl = new QVBoxLayout(bps);
    auto* addRow = new QHBoxLayout;
    txtBreakAddr_ = Box(bps, "txtBreakAddr", "Address (hex) or symbol of a breakpoint (Ctrl+B)");
    txtBreakCond_ = Box(bps, "txtBreakCond", "Optional condition, e.g. A = 0 AND NZ, HL >= 4000H, (BUF) <> 0");
    txtBreakAddr_->setPlaceholderText(QStringLiteral("Address or symbol"));
    txtBreakCond_->setPlaceholderText(QStringLiteral("Condition (optional)"));
    cmdAddBreak_ = Button(bps, "cmdAddBreak", "Set", "Set the breakpoint, or its new condition (Enter)");
    cmdRemoveBreak_ = Button(bps, "cmdRemoveBreak", "Remove", "Remove the selected breakpoint (Delete)");
    addRow->addWidget(txtBreakAddr_);
    addRow->addWidget(txtBreakCond_, 2);
    addRow->addWidget(cmdAddBreak_);
    addRow->addWidget(cmdRemoveBreak_);
    bl->addLayout(addRow);
    // The column order is relied on elsewhere: RemoveBreakpoint and OnBreakTableChanged read the
    // address from column 0, and the tick is in column 2.
    tblBreakpoints_ = new QTableWidget(0, 5, bps);
    tblBreakpoints_->setObjectName(QStringLiteral("tblBreakpoints"));
    tblBreakpoints_->setToolTip(QStringLiteral("Breakpoints: tick Enabled to switch one on or off"));
    tblBreakpoints_->setHorizontalHeaderLabels(
        {QStringLiteral("Address"), QStringLiteral("Symbol"), QStringLiteral("Enabled"), QStringLiteral("Hits"),
         QStringLiteral("Condition")});
    tblBreakpoints_->horizontalHeader()->setStretchLastSection(true);
    tblBreakpoints_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Stops typing into cells; the ticks still work, as they depend on the item's checkable flag
    // and not on the edit triggers.
    tblBreakpoints_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblBreakpoints_->verticalHeader()->hide();
    bl->addWidget(tblBreakpoints_);
    top->addWidget(bps);
}

// Watchpoints: the address box and the list.
void DebugWindow::BuildWatchList(QVBoxLayout* top) {
    auto* wps = new QGroupBox(QStringLiteral("Watchpoints"), this);
    auto* wl = new QVBoxLayout(wps);
    auto* wRow = new QHBoxLayout;
    txtWatch_ = Box(wps, "txtWatch", "ADDR[:LEN][:r|w|rw], e.g. 4000:16:w (Ctrl+W)");
    txtWatch_->setPlaceholderText(QStringLiteral("ADDR[:LEN][:r|w|rw]"));
    cmdAddWatch_ = Button(wps, "cmdAddWatch", "Watch", "Add the watchpoint (Enter)");
    cmdRemoveWatch_ = Button(wps, "cmdRemoveWatch", "Remove", "Remove the selected watchpoint (Delete)");
    wRow->addWidget(txtWatch_, 2);
    wRow->addWidget(cmdAddWatch_);
    wRow->addWidget(cmdRemoveWatch_);
    wl->addLayout(wRow);
    // A row number here is used as the watchpoint's index in the debugger, so the list must show
    // all watchpoints in the debugger's order.
    lstWatch_ = new QListWidget(wps);
    lstWatch_->setObjectName(QStringLiteral("lstWatch"));
    lstWatch_->setToolTip(QStringLiteral("Watchpoints: tick to switch one on or off"));
    wl->addWidget(lstWatch_);
    top->addWidget(wps);
}

void DebugWindow::ConnectActions() {
    connect(cmdRun_, &QPushButton::clicked, this, &DebugWindow::RunOrStop);
    connect(cmdStepInto_, &QPushButton::clicked, this, &DebugWindow::StepInto);
    connect(cmdStepOver_, &QPushButton::clicked, this, &DebugWindow::StepOver);
    connect(cmdStepOut_, &QPushButton::clicked, this, &DebugWindow::StepOut);
    connect(cmdRunToCursor_, &QPushButton::clicked, this, [this] { RunToPaneLine(false); });
    connect(cmdResetTStates_, &QPushButton::clicked, this, &DebugWindow::ResetTStates);
    connect(cmdResetCpu_, &QPushButton::clicked, this, &DebugWindow::ResetCpu);
    connect(txtBudget_, &QLineEdit::returnPressed, this, &DebugWindow::OnBudgetEdited);
    connect(cmdAddBreak_, &QPushButton::clicked, this, &DebugWindow::AddBreakpoint);
    connect(txtBreakAddr_, &QLineEdit::returnPressed, this, &DebugWindow::AddBreakpoint);
    connect(txtBreakCond_, &QLineEdit::returnPressed, this, &DebugWindow::AddBreakpoint);
    connect(cmdRemoveBreak_, &QPushButton::clicked, this, &DebugWindow::RemoveBreakpoint);
    connect(tblBreakpoints_, &QTableWidget::cellChanged, this, &DebugWindow::OnBreakTableChanged);
    connect(cmdAddWatch_, &QPushButton::clicked, this, &DebugWindow::AddWatch);
    connect(txtWatch_, &QLineEdit::returnPressed, this, &DebugWindow::AddWatch);
    connect(cmdRemoveWatch_, &QPushButton::clicked, this, &DebugWindow::RemoveWatch);
    connect(lstWatch_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // ShowWatchpoints changes items as it fills the list, and each change emits itemChanged.
        // Without this test, setFlags would report an item whose tick is not set yet, and an
        // enabled watchpoint would be switched off by its own redraw.
        if (refreshingTable_) return;
        dbg_.EnableWatchpoint(static_cast<std::size_t>(lstWatch_->row(item)), item->checkState() == Qt::Checked);
    });
    // Lets eventFilter see the Delete key in these two lists, where it removes the current row.
    for (QWidget* w : {static_cast<QWidget*>(tblBreakpoints_), static_cast<QWidget*>(lstWatch_)})
        w->installEventFilter(this);
}

// To be called once: Qt treats the same keys registered twice as ambiguous and does not emit
// activated for them. The shortcuts belong to host, but their connections end with this window.
void DebugWindow::AddShortcuts(QWidget* host) {
    const auto shortcut = [this, host](const char* keys, auto action) {
        auto* s = new QShortcut(QKeySequence(QString::fromLatin1(keys)), host);
        // The default context would limit the keys to host's own window; this one lets them work
        // while another window of the application is active.
        s->setContext(Qt::ApplicationShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut("F5", [this] { RunOrStop(); });
    shortcut("F11", [this] { StepInto(); });
    shortcut("F10", [this] { StepOver(); });
    shortcut("Shift+F11", [this] { StepOut(); });
    // Passes true so that a missing line is reported through the hub, as the user may be looking
    // at another window than this one.
    shortcut("F4", [this] { RunToPaneLine(true); });
    shortcut("Ctrl+Shift+F11", [this] { StepBack(); });
    shortcut("Ctrl+Shift+F10", [this] { StepBackOver(); });
    shortcut("Ctrl+Shift+F5", [this] { ReverseRun(); });
    shortcut("Ctrl+D", [this] {
        // show brings back a closed or hidden window, raise puts it above the others, and
        // activateWindow gives it the keyboard.
        show();
        raise();
        activateWindow();
    });
}

// --- Changes ---------------------------------------------------------------

void DebugWindow::Publish(const Changes& changes) { bench_.hub.Publish(changes); }

void DebugWindow::OnChanges(const Changes& c) {
    // Must come before ShowCounters, which displays this field. A change without the value keeps
    // the last one known.
    if (c.LastTStates) lastTStates_ = *c.LastTStates;
    if (c.Running) {
        // Only the registers and the counters redraw while a run goes on.
        ShowCounters();
        ShowRegisters();
        return;
    }
    if (c.Registers || c.Marks) {
        ShowCounters();
        ShowRegisters();
        // Follows a mode changed elsewhere. If the tick changes, toggled fires, but its handler
        // finds the machine already in that mode and does nothing.
        chkChip_->setChecked(machine_.State.Chip);
        setWindowTitle(Qs(DebugWindowTitle(machine_.State)));
    }
    // Hit counts and symbols change with runs and edits; the watch list is
    // redrawn by its own edits.
    if ((c.Breakpoints || c.Pane) && !editingTable_) ShowBreakpoints();
    if (c.Registers || c.Memory || c.Pane) ShowViews();
    else if (c.Breakpoints) MarkCode(false);  // a breakpoint set on a scrolled-to line keeps the view
    // Last, because ResumeRun returns only when the resumed run has stopped; by then this change
    // has long been drawn.
    if (c.ResumeRun) ResumeRun();
}

// F4 reports a missing line on the status line, the button beside it.
void DebugWindow::RunToPaneLine(bool fromShortcut) {
    // paneLine is optional. Address 0 is therefore a valid target and is not confused with having
    // no line.
    if (const auto at = bench_.paneLine) RunTo(*at);
    else if (fromShortcut) Publish(NoLineSelected());
    else Message("Run to cursor: no line is selected in the pane", true);
}

// --- Runs ------------------------------------------------------------------

void DebugWindow::RunOrStop() {
    if (running_) Stop();
    else Start(RunKind::Run);
}

void DebugWindow::Stop() {
    // This is only a request. The loop in Drive notices it when Continue reports the stop, so
    // running_ is still true when this returns.
    if (running_) dbg_.RequestStop();
}

// One instruction, as Single Step (the CP/M environment included).
void DebugWindow::StepInto() {
    // Drive processes events between chunks, so calls can arrive here in the middle of a run;
    // stepping then would change the machine under the loop.
    if (running_) return;
    const Changes c = StepOnce(bench_);
    // Shown before publishing, since a change that asks for ResumeRun leads to a run with a stop
    // message of its own, which this text would otherwise overwrite. A change without a status
    // clears the line.
    Message(c.Status.value_or(std::string()), c.StatusError);
    Publish(c);
}

// The common end of the history moves: shows the outcome first, then publishes it, in the same
// order as StepInto.
void DebugWindow::ShowHistoryMove(const Changes& c) {
    Message(c.Status.value_or(std::string()), c.StatusError);
    Publish(c);
}

void DebugWindow::StepBack() {
    // The tolvar:: prefix is needed: inside the class the plain name finds this member function,
    // which takes no argument, and hides the workbench operation.
    if (!running_) ShowHistoryMove(tolvar::StepBack(bench_));
}

void DebugWindow::StepBackOver() {
    if (!running_) ShowHistoryMove(tolvar::StepBackOver(bench_));
}

void DebugWindow::ReverseRun() {
    if (!running_) ShowHistoryMove(tolvar::ReverseRun(bench_));
}

void DebugWindow::WhoWrote(std::uint16_t address) {
    if (!running_) ShowHistoryMove(tolvar::WhoWrote(bench_, address));
}

void DebugWindow::StepOver() {
    if (!running_) Start(RunKind::StepOver);
}

void DebugWindow::StepOut() {
    if (!running_) Start(RunKind::StepOut);
}

void DebugWindow::RunTo(std::uint16_t to) {
    if (!running_) Start(RunKind::RunTo, to);
}

// Callers check running_ first, because Begin would replace the run in progress. The call does not
// return until the run has stopped.
void DebugWindow::Start(RunKind kind, std::uint16_t target) {
    dbg_.Begin(machine_, kind, target);
    Drive();
}

void DebugWindow::ResumeRun() {
    // Active without running_ means that the debugger has a run which no loop is driving. The
    // running_ test keeps a second Drive from starting inside the first.
    if (!running_ && dbg_.Active()) Drive();
}

// Runs the active run chunk by chunk to its stop, handling events between.
void DebugWindow::Drive() {
    BeginRun(bench_);
    // Both flags are set before the first events are processed: running_ guards this window's
    // handlers and eventFilter, while bench_.running holds the same state in the shared workbench.
    running_ = bench_.running = true;
    cmdRun_->setText(QStringLiteral("Stop"));
    // Installed on the application object, the filter sees events for all widgets of the program,
    // not just for this window. It stays there only for the length of the loop.
    qApp->installEventFilter(this);
    RunResult r;
    for (;;) {
        // Executes one chunk. Running as the reason means that the chunk was used up with no cause
        // to stop, so the loop goes round again.
        r = dbg_.Continue(machine_, kRunChunk);
        if (r.Reason != StopReason::Running) break;
        // Only the registers, the counters and the CP/M console redraw while the run goes on.
        Publish(RunGoesOn(r.LastTStates));
        // A stop request from the keyboard arrives here. Without this call the windows would
        // freeze and Esc could not end the run.
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    qApp->removeEventFilter(this);
    // Cleared before the final Publish: OnChanges may have to resume a run, which ResumeRun
    // refuses while running_ is set, and ShowRegisters overwrites a focused box as long as it is
    // set.
    running_ = bench_.running = false;
    cmdRun_->setText(QStringLiteral("Run"));
    const std::string text = AppendHistoryBack(bench_, RunStopText(r, machine_));
    Message(text);
    Changes done = FinishRun(bench_, text);
    // Carries the count for the last instruction to OnChanges, which stores it before the counters
    // are redrawn.
    done.LastTStates = r.LastTStates;
    Publish(done);
}

// Has two roles. During a run it is the application's filter and decides what gets through;
// otherwise it serves the widgets it is installed on, for the views' own events and the Delete
// key.
bool DebugWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (running_ && type == QEvent::Close) {
        // Closing a window mid-run would pull the machine from under the
        // loop: the close becomes a Stop, and a second close then works.
        dbg_.RequestStop();
        // Returning true only keeps the event from its receiver. A close event starts out
        // accepted, so it must also be marked ignored for the window to stay open.
        event->ignore();
        return true;
    }
    if (running_) {
        // Input to everything but Stop is dropped until the run ends.
        const bool input = type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::MouseButtonPress ||
                           type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick ||
                           type == QEvent::Wheel || type == QEvent::ShortcutOverride || type == QEvent::Shortcut;
        // Painting, timers and other events that are not input pass through, so the windows keep
        // drawing between chunks.
        if (!input) return false;
        if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // The stop is requested right here because the F5 shortcut is dropped along with the
            // other input and would not reach RunOrStop.
            if (key == Qt::Key_Escape || key == Qt::Key_F5) dbg_.RequestStop();
            return true;
        }
        if (watched == cmdRun_ && type != QEvent::Wheel && type != QEvent::Shortcut) return false;
        return true;
    }
    // The views get the first look at an event; what they do not take goes on to the Delete
    // handling.
    if (OnViewEvent(watched, event)) return true;
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        if (watched == tblBreakpoints_) RemoveBreakpoint();
        else if (watched == lstWatch_) RemoveWatch();
        else return QWidget::eventFilter(watched, event);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- Breakpoints and watchpoints -----------------------------------------

void DebugWindow::AddBreakpoint() {
    const ValueResult<std::uint16_t> at = ParseAddressOrSymbol(Std(txtBreakAddr_->text()), bench_.annotations);
    // A refused address or condition changes nothing: both returns come before Publish, and the
    // boxes keep their text for correction.
    if (!at.Ok) return Message(BreakpointRefusedText(at.Error), true);
    const Result set = dbg_.AddBreakpoint(at.Value, Std(txtBreakCond_->text()), bench_.annotations);
    if (!set.Ok) return Message(BreakpointRefusedText(set.Error), true);
    Publish(BreakpointsEdited());
    Message(BreakpointSetText(at.Value));
}

void DebugWindow::RemoveBreakpoint() {
    const int row = tblBreakpoints_->currentRow();
    // currentRow is -1 when the table is empty or no row is current.
    if (row < 0) return Message(NoBreakpointSelectedText(), true);
    // Breakpoints are identified by address, not by row, so the address is read back from the text
    // that ShowBreakpoints wrote with Hex. The two formats must go on matching.
    const auto at = ReadHexBox(Std(tblBreakpoints_->item(row, 0)->text()));
    if (at) dbg_.RemoveBreakpoint(*at);
    Publish(BreakpointsEdited());
}

void DebugWindow::OnBreakTableChanged(int row, int column) {
    // cellChanged also fires while ShowBreakpoints fills the table, and for columns other than the
    // tick; neither is a user switching a breakpoint.
    if (refreshingTable_ || column != 2) return;
    const auto at = ReadHexBox(Std(tblBreakpoints_->item(row, 0)->text()));
    if (at) dbg_.EnableBreakpoint(*at, tblBreakpoints_->item(row, 2)->checkState() == Qt::Checked);
    // The table shows the tick already; rebuilding it under its own signal
    // would delete the item being changed.
    editingTable_ = true;
    // With editingTable_ set, OnChanges skips ShowBreakpoints but still updates the code view's
    // marks.
    Publish(BreakpointsEdited());
    editingTable_ = false;
}

void DebugWindow::AddWatch() {
    const ValueResult<Watchpoint> w = ParseWatchSpec(Std(txtWatch_->text()), bench_.annotations);
    if (!w.Ok) return Message(WatchpointRefusedText(w.Error), true);
    dbg_.AddWatchpoint(w.Value);
    // Nothing is published for watchpoints, so the list must be redrawn here; RemoveWatch does the
    // same.
    ShowWatchpoints();
    Message(WatchingText(w.Value));
}

void DebugWindow::RemoveWatch() {
    const int row = lstWatch_->currentRow();
    if (row < 0) return Message(NoWatchpointSelectedText(), true);
    // The row is passed as the index, and indices after it may shift; the redraw that follows
    // brings rows and indices into line again.
    dbg_.RemoveWatchpoint(static_cast<std::size_t>(row));
    ShowWatchpoints();
}

// --- Registers and counters ----------------------------------------------

void DebugWindow::OnBudgetEdited() {
    const std::optional<std::uint64_t> n = ParseStepCount(Std(txtBudget_->text()));
    // 0 is refused as well as text that is not a number, and the box goes back to the budget in
    // force.
    if (!n || *n == 0) {
        txtBudget_->setText(QString::number(dbg_.budget));
        return Message("Budget not changed: enter a whole number of instructions, 1 or more", true);
    }
    dbg_.budget = *n;
    Message(BudgetText(*n));
}

void DebugWindow::OnRegisterEdited(int index) {
    QLineEdit* box = regBoxes_[static_cast<std::size_t>(index)];
    const std::string text = Std(box->text());
    const std::optional<std::uint16_t> v = ReadHexBox(text);
    const RegisterInfo& r = BoxRegister(index);
    // The limit is worked out from the current machine state as well as the register, so it is
    // asked for at each edit.
    const unsigned max = EnterableMax(r, machine_.State);
    if (!v || *v > max) {
        ShowRegisters();
        return Message(RegisterRefusedText(r.name, text, max), true);
    }
    // The index was checked against the limit's register above and is now used as a RegisterField,
    // which must therefore number the registers like the boxes.
    Publish(EditRegister(bench_, static_cast<RegisterField>(index), *v));
}

void DebugWindow::ResetCpu() {
    if (running_) return;
    const Changes c = tolvar::ResetCpu(bench_);
    Message(c.Status.value_or(std::string()));  // an old stop message would describe a state now gone
    Publish(c);
}

// Writes the machine's counter directly and publishes nothing; only this window's two labels are
// redrawn.
void DebugWindow::ResetTStates() {
    machine_.State.TStates = 0;
    lastTStates_ = 0;
    ShowCounters();
}

// Fills the controls without waiting for a change to be published. The views are not included;
// ShowViews redraws those.
void DebugWindow::Refresh() {
    ShowCounters();
    ShowRegisters();
    ShowBreakpoints();
    ShowWatchpoints();
}

void DebugWindow::ShowCounters() {
    const MachineState& s = machine_.State;
    lblTStates_->setText(QStringLiteral("T-states: %1").arg(Qs(GroupThousands(s.TStates))));
    lblLastTStates_->setText(QStringLiteral("Last: %1").arg(Qs(GroupThousands(lastTStates_))));
}

void DebugWindow::ShowRegisters() {
    const MachineState& s = machine_.State;
    for (int i = 0; i < kRegisterBoxes; ++i) {
        QLineEdit* e = regBoxes_[static_cast<std::size_t>(i)];
        const RegisterInfo& r = BoxRegister(i);
        const unsigned v = r.get(s);
        // A box with the keyboard focus keeps its text, so a redraw does not wipe out a value half
        // typed. During a run typing is dropped anyway, and all boxes follow the machine.
        if (!e->hasFocus() || running_) e->setText(Hex(v, r.digits));
        const bool marked = bench_.changes.RegisterMarked(s, r.id);
        // An empty style sheet removes the highlight again once the register is no longer marked.
        e->setStyleSheet(marked ? QString::fromLatin1(kChanged) : QString());
    }
}

void DebugWindow::ShowBreakpoints() {
    // Stays set until the table is filled, because the setItem calls below emit cellChanged, which
    // OnBreakTableChanged would take for a user's tick.
    refreshingTable_ = true;
    const auto& all = dbg_.Breakpoints();
    // Drops surplus rows and adds missing ones. Rows that remain get new items below, and setItem
    // deletes the item it replaces.
    tblBreakpoints_->setRowCount(static_cast<int>(all.size()));
    int row = 0;
    for (const auto& [address, bp] : all) {
        auto* enabled = new QTableWidgetItem;
        // Spelled out without ItemIsEditable, so the cell offers a tick but no text entry.
        enabled->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        enabled->setCheckState(bp.enabled ? Qt::Checked : Qt::Unchecked);
        tblBreakpoints_->setItem(row, 0, new QTableWidgetItem(Hex(address, 4)));
        tblBreakpoints_->setItem(row, 1, new QTableWidgetItem(Qs(bench_.annotations.Name(address))));
        tblBreakpoints_->setItem(row, 2, enabled);
        tblBreakpoints_->setItem(row, 3, new QTableWidgetItem(QString::number(bp.hits)));
        tblBreakpoints_->setItem(row, 4, new QTableWidgetItem(Qs(bp.conditionText)));
        ++row;
    }
    refreshingTable_ = false;
}

void DebugWindow::ShowWatchpoints() {
    refreshingTable_ = true;
    lstWatch_->clear();
    for (const Watchpoint& w : dbg_.Watchpoints()) {
        // Giving the list as parent appends the item and hands over ownership, so the first
        // watchpoint is row 0, the second row 1, and so on.
        auto* item = new QListWidgetItem(Qs(WatchListText(w)), lstWatch_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(w.enabled ? Qt::Checked : Qt::Unchecked);
    }
    refreshingTable_ = false;
}

void DebugWindow::Message(const std::string& text, bool error) {
    // Kept as well as shown, so LastMessage can return it. A new message replaces the old one, and
    // a plain message also clears the red of an earlier error.
    lastMessage_ = Qs(text);
    lblDebugStatus_->setStyleSheet(error ? QStringLiteral("color: #b00000;") : QString());
    lblDebugStatus_->setText(lastMessage_);
}

}  // namespace tolvar
