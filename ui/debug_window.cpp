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
#include <QTableWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "common/hex.h"
#include "core/multi_step.h"
#include "core/registers.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "workbench/change_marks.h"

namespace tolvar {

namespace {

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
static_assert(std::size(kBoxNames) == kSingleRegisterCount);

const RegisterInfo& BoxRegister(int i) { return RegisterInfoOf(static_cast<Register>(i)); }

QString Hex(unsigned v, int digits) {
    return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper();
}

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

DebugWindow::DebugWindow(MainWindow* main)
    : QWidget(main, Qt::Window), main_(main), dbg_(main->Bench().debugger), machine_(main->Bench().machine) {
    setObjectName(QStringLiteral("frmDebug"));
    setWindowTitle(QStringLiteral("Debug"));
    const QFont fixed = FixedFont(QStringLiteral("DejaVu Sans Mono"), 9);
    auto* top = new QVBoxLayout(this);

    // Run controls and counters.
    auto* run = new QHBoxLayout;
    cmdRun_ = Button(this, "cmdRun", "Run", "Run to a breakpoint, HALT, watchpoint or the budget; again to stop (F5)");
    cmdStepOver_ = Button(this, "cmdStepOver", "Step Over", "Run a CALL or RST through to its return (F10)");
    cmdStepOut_ = Button(this, "cmdStepOut", "Step Out", "Run until a return leaves the current routine (Shift+F11)");
    cmdRunToCursor_ = Button(this, "cmdRunToCursor", "Run to Cursor", "Run to the pane's selected line (F4)");
    for (QPushButton* b : {cmdRun_, cmdStepOver_, cmdStepOut_, cmdRunToCursor_}) run->addWidget(b);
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
    counters->addStretch();
    top->addLayout(counters);

    // Registers.
    auto* regs = new QGroupBox(QStringLiteral("Registers"), this);
    auto* grid = new QGridLayout(regs);
    for (int i = 0; i < kRegisterBoxes; ++i) {
        auto* e = Box(regs, kBoxNames[i], "Hex value; Enter applies it");
        e->setFont(fixed);
        e->setMaxLength(BoxRegister(i).digits);
        regBoxes_[static_cast<std::size_t>(i)] = e;
        const int row = i / 10, col = i % 10;
        grid->addWidget(new QLabel(Qs(BoxRegister(i).name), regs), row * 2, col);
        grid->addWidget(e, row * 2 + 1, col);
        connect(e, &QLineEdit::returnPressed, this, [this, i] { OnRegisterEdited(i); });
    }
    cmdResetCpu_ = Button(regs, "cmdResetCpu", "Reset CPU",
                          "Start-up registers again; memory is left as it is (Ctrl+Shift+R)");
    cmdResetCpu_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+R")));
    grid->addWidget(cmdResetCpu_, 5, 8, 1, 2);
    top->addWidget(regs);

    // Breakpoints.
    auto* bps = new QGroupBox(QStringLiteral("Breakpoints"), this);
    auto* bl = new QVBoxLayout(bps);
    auto* addRow = new QHBoxLayout;
    txtBreakAddr_ = Box(bps, "txtBreakAddr", "Address (hex) or symbol of a breakpoint (Ctrl+B)");
    txtBreakCond_ = Box(bps, "txtBreakCond", "Optional condition, e.g. A = 0 AND NZ, HL >= 4000H, (BUF) <> 0");
    cmdAddBreak_ = Button(bps, "cmdAddBreak", "Set", "Set the breakpoint, or its new condition (Enter)");
    cmdRemoveBreak_ = Button(bps, "cmdRemoveBreak", "Remove", "Remove the selected breakpoint (Delete)");
    addRow->addWidget(txtBreakAddr_);
    addRow->addWidget(txtBreakCond_, 2);
    addRow->addWidget(cmdAddBreak_);
    addRow->addWidget(cmdRemoveBreak_);
    bl->addLayout(addRow);
    tblBreakpoints_ = new QTableWidget(0, 5, bps);
    tblBreakpoints_->setObjectName(QStringLiteral("tblBreakpoints"));
    tblBreakpoints_->setToolTip(QStringLiteral("Breakpoints: tick Enabled to switch one on or off"));
    tblBreakpoints_->setHorizontalHeaderLabels(
        {QStringLiteral("Address"), QStringLiteral("Symbol"), QStringLiteral("Enabled"), QStringLiteral("Hits"),
         QStringLiteral("Condition")});
    tblBreakpoints_->horizontalHeader()->setStretchLastSection(true);
    tblBreakpoints_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblBreakpoints_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblBreakpoints_->verticalHeader()->hide();
    bl->addWidget(tblBreakpoints_);
    top->addWidget(bps);

    // Watchpoints.
    auto* wps = new QGroupBox(QStringLiteral("Watchpoints"), this);
    auto* wl = new QVBoxLayout(wps);
    auto* wRow = new QHBoxLayout;
    txtWatch_ = Box(wps, "txtWatch", "ADDR[:LEN][:r|w|rw], e.g. 4000:16:w (Ctrl+W)");
    cmdAddWatch_ = Button(wps, "cmdAddWatch", "Watch", "Add the watchpoint (Enter)");
    cmdRemoveWatch_ = Button(wps, "cmdRemoveWatch", "Remove", "Remove the selected watchpoint (Delete)");
    wRow->addWidget(txtWatch_, 2);
    wRow->addWidget(cmdAddWatch_);
    wRow->addWidget(cmdRemoveWatch_);
    wl->addLayout(wRow);
    lstWatch_ = new QListWidget(wps);
    lstWatch_->setObjectName(QStringLiteral("lstWatch"));
    lstWatch_->setToolTip(QStringLiteral("Watchpoints: tick to switch one on or off"));
    wl->addWidget(lstWatch_);
    top->addWidget(wps);

    lblDebugStatus_ = new QLabel(this);
    lblDebugStatus_->setObjectName(QStringLiteral("lblDebugStatus"));
    top->addWidget(lblDebugStatus_);

    connect(cmdRun_, &QPushButton::clicked, this, &DebugWindow::RunOrStop);
    connect(cmdStepOver_, &QPushButton::clicked, this, &DebugWindow::StepOver);
    connect(cmdStepOut_, &QPushButton::clicked, this, &DebugWindow::StepOut);
    connect(cmdRunToCursor_, &QPushButton::clicked, this, [this] {
        if (const auto at = main_->PaneSelectedAddress()) RunTo(*at);
        else Message("Run to cursor: no line is selected in the pane", true);
    });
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
        if (refreshingTable_) return;
        dbg_.EnableWatchpoint(static_cast<std::size_t>(lstWatch_->row(item)), item->checkState() == Qt::Checked);
    });
    for (QWidget* w : {static_cast<QWidget*>(tblBreakpoints_), static_cast<QWidget*>(lstWatch_)})
        w->installEventFilter(this);
    before_ = machine_.State;
    Refresh();
}

// --- Runs ------------------------------------------------------------------

void DebugWindow::RunOrStop() {
    if (running_) Stop();
    else Start(RunKind::Run);
}

void DebugWindow::Stop() {
    if (running_) dbg_.RequestStop();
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

void DebugWindow::Start(RunKind kind, std::uint16_t target) {
    dbg_.Begin(machine_, kind, target);
    Drive();
}

void DebugWindow::ResumeRun() {
    if (!running_ && dbg_.Active()) Drive();
}

// Runs the active run chunk by chunk to its stop, handling events between.
void DebugWindow::Drive() {
    NoteBefore();
    running_ = true;
    cmdRun_->setText(QStringLiteral("Stop"));
    qApp->installEventFilter(this);
    RunResult r;
    for (;;) {
        r = dbg_.Continue(machine_, kRunChunk);
        if (r.Reason != StopReason::Running) break;
        // Only the registers, the counters and the CP/M console redraw while the run goes on.
        main_->DisplayRegs();
        main_->DisplayConsole();
        lastTStates_ = r.LastTStates;
        ShowCounters();
        ShowRegisters();
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    qApp->removeEventFilter(this);
    running_ = false;
    cmdRun_->setText(QStringLiteral("Run"));
    lastTStates_ = r.LastTStates;
    const std::string text = Debugger::Describe(r, machine_);
    Message(text);
    main_->AfterDebugRun(text);
}

bool DebugWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (running_ && type == QEvent::Close) {
        // Closing a window mid-run would pull the machine from under the
        // loop: the close becomes a Stop, and a second close then works.
        dbg_.RequestStop();
        event->ignore();
        return true;
    }
    if (running_) {
        // Input to everything but Stop is dropped until the run ends.
        const bool input = type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::MouseButtonPress ||
                           type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick ||
                           type == QEvent::Wheel || type == QEvent::ShortcutOverride || type == QEvent::Shortcut;
        if (!input) return false;
        if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_F5) dbg_.RequestStop();
            return true;
        }
        if (watched == cmdRun_ && type != QEvent::Wheel && type != QEvent::Shortcut) return false;
        return true;
    }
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
    std::string error;
    const auto at = ParseAddressOrSymbol(Std(txtBreakAddr_->text()), main_->Bench().annotations, error);
    if (!at) return Message("Breakpoint not set: " + error, true);
    if (!dbg_.SetBreakpoint(*at, Std(txtBreakCond_->text()), main_->Bench().annotations, error))
        return Message("Breakpoint not set: " + error, true);
    ShowBreakpoints();
    main_->ShowMarkers();
    Message(fmt::format("Breakpoint at {:04X}", *at));
}

void DebugWindow::RemoveBreakpoint() {
    const int row = tblBreakpoints_->currentRow();
    if (row < 0) return Message("No breakpoint selected", true);
    const auto at = ParseHexAddress(Std(tblBreakpoints_->item(row, 0)->text()));
    if (at) dbg_.RemoveBreakpoint(*at);
    ShowBreakpoints();
    main_->ShowMarkers();
}

void DebugWindow::OnBreakTableChanged(int row, int column) {
    if (refreshingTable_ || column != 2) return;
    const auto at = ParseHexAddress(Std(tblBreakpoints_->item(row, 0)->text()));
    if (at) dbg_.EnableBreakpoint(*at, tblBreakpoints_->item(row, 2)->checkState() == Qt::Checked);
    main_->ShowMarkers();
}

void DebugWindow::AddWatch() {
    Watchpoint w;
    std::string error;
    if (!ParseWatchSpec(Std(txtWatch_->text()), main_->Bench().annotations, w, error))
        return Message("Watchpoint not set: " + error, true);
    dbg_.AddWatchpoint(w);
    ShowWatchpoints();
    Message(fmt::format("Watching {:04X}, {} byte{}", w.address, w.length, w.length == 1 ? "" : "s"));
}

void DebugWindow::RemoveWatch() {
    const int row = lstWatch_->currentRow();
    if (row < 0) return Message("No watchpoint selected", true);
    dbg_.RemoveWatchpoint(static_cast<std::size_t>(row));
    ShowWatchpoints();
}

// --- Registers and counters ----------------------------------------------

void DebugWindow::OnBudgetEdited() {
    const std::optional<std::uint64_t> n = ParseStepCount(Std(txtBudget_->text()));
    if (!n || *n == 0) {
        txtBudget_->setText(QString::number(dbg_.budget));
        return Message("Budget not changed: enter a whole number of instructions, 1 or more", true);
    }
    dbg_.budget = *n;
    Message(fmt::format("Budget: {} instructions", *n));
}

void DebugWindow::OnRegisterEdited(int index) {
    QLineEdit* box = regBoxes_[static_cast<std::size_t>(index)];
    const std::string text = Std(box->text());
    const std::optional<std::uint16_t> v = ParseHexAddress(text);
    const RegisterInfo& r = BoxRegister(index);
    if (!v || *v > r.max) {
        ShowRegisters();
        return Message(fmt::format("{} not changed: \"{}\" is not hex from 0 to {:X}", r.name, text, r.max), true);
    }
    NoteBefore();
    r.set(machine_.State, *v);
    main_->Bench().changes.End(machine_);
    main_->DisplayRegs();
    if (r.id == Register::PC) main_->AfterDebugRun(fmt::format("PC {:04X}", *v));
    Refresh();
}

void DebugWindow::ResetCpu() {
    if (running_) return;
    NoteBefore();
    const std::uint64_t tstates = machine_.State.TStates;
    machine_.State = MachineState{};
    machine_.State.TStates = tstates;
    main_->AfterDebugRun("CPU reset: start-up registers, memory unchanged");
    Refresh();
}

void DebugWindow::ResetTStates() {
    machine_.State.TStates = 0;
    lastTStates_ = 0;
    ShowCounters();
}

void DebugWindow::NoteBefore() {
    before_ = machine_.State;
    main_->Bench().changes.Begin(machine_);
}

void DebugWindow::AfterStep(bool single) {
    if (single) lastTStates_ = machine_.State.TStates - before_.TStates;
    Refresh();
}

void DebugWindow::Refresh() {
    ShowCounters();
    ShowRegisters();
    ShowBreakpoints();
    ShowWatchpoints();
}

void DebugWindow::ShowCounters() {
    const MachineState& s = machine_.State;
    lblTStates_->setText(QStringLiteral("T-states: %1").arg(s.TStates));
    lblLastTStates_->setText(QStringLiteral("Last: %1").arg(lastTStates_));
}

void DebugWindow::ShowRegisters() {
    const MachineState& s = machine_.State;
    for (int i = 0; i < kRegisterBoxes; ++i) {
        QLineEdit* e = regBoxes_[static_cast<std::size_t>(i)];
        const RegisterInfo& r = BoxRegister(i);
        const unsigned v = r.get(s);
        if (!e->hasFocus() || running_) e->setText(Hex(v, r.digits));
        const bool marked = main_->Bench().changes.RegisterMarked(s, r.id);
        e->setStyleSheet(marked ? QString::fromLatin1(kChanged) : QString());
    }
}

void DebugWindow::ShowBreakpoints() {
    refreshingTable_ = true;
    const auto& all = dbg_.Breakpoints();
    tblBreakpoints_->setRowCount(static_cast<int>(all.size()));
    int row = 0;
    for (const auto& [address, bp] : all) {
        auto* enabled = new QTableWidgetItem;
        enabled->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        enabled->setCheckState(bp.enabled ? Qt::Checked : Qt::Unchecked);
        tblBreakpoints_->setItem(row, 0, new QTableWidgetItem(Hex(address, 4)));
        tblBreakpoints_->setItem(row, 1, new QTableWidgetItem(Qs(main_->Bench().annotations.Name(address))));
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
        const char* access = w.access == kWatchRead ? "r" : w.access == kWatchWrite ? "w" : "rw";
        auto* item = new QListWidgetItem(Qs(fmt::format("{:04X}:{}:{}", w.address, w.length, access)), lstWatch_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(w.enabled ? Qt::Checked : Qt::Unchecked);
    }
    refreshingTable_ = false;
}

void DebugWindow::Message(const std::string& text, bool error) {
    lastMessage_ = Qs(text);
    lblDebugStatus_->setStyleSheet(error ? QStringLiteral("color: #b00000;") : QString());
    lblDebugStatus_->setText(lastMessage_);
}

}  // namespace tolvar
