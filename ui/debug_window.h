#pragma once
// frmDebug: the debugger's companion window. Run, Stop, step over, step
// out and run to cursor; the T-state counters; breakpoints with conditions;
// watchpoints; every register and flag editable, and Reset CPU.
//
// The run logic is the Qt-free Debugger (workbench/debugger.h); this window
// drives it one chunk at a time and handles events between chunks. While a
// run goes on, an application event filter drops input to every control
// except Stop (Esc, F5, the Run/Stop button); only the registers and the
// counters redraw until it ends, then every window redraws as after
// Multi-Step. The window talks to the main window only through the
// workbench's hub (workbench/changes.h): it publishes what its actions
// changed and redraws its own part from what every action changed.

#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "workbench/change_marks.h"
#include "workbench/changes.h"
#include "workbench/window_tools.h"
#include "workbench/workbench.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QHBoxLayout;
class QVBoxLayout;

namespace tolvar {

class DebugWindow : public QWidget {
    Q_OBJECT
public:
    DebugWindow(Workbench& bench, QWidget* parent);
    // The run keys, which work from every window (F5, F10, Shift+F11, F4,
    // Ctrl+D), on a window that is always shown.
    void AddShortcuts(QWidget* host);

    // The actions, also reached by the main window's shortcuts.
    void RunOrStop();              // F5
    void Stop();                   // Esc while running
    void StepInto();               // F11
    void StepOver();               // F10
    void StepOut();                // Shift+F11
    void RunTo(std::uint16_t to);  // F4 with the pane's selected line
    // History (workbench/history_ops.h).
    void StepBack();               // Ctrl+Shift+F11
    void StepBackOver();           // Ctrl+Shift+F10
    void ReverseRun();             // Ctrl+Shift+F5
    void WhoWrote(std::uint16_t address);  // the hex view's context menu
    // Drives on a run the debugger has made active again (a CP/M run that
    // waited for console input, after a key was typed).
    void ResumeRun();
    bool Running() const { return running_; }

    // Redraws the register boxes, counters and lists from the machine.
    void Refresh();

    QString LastMessage() const { return lastMessage_; }

    // The views beside the controls (ui/debug_views.cpp): disassembly at
    // PC, stack, memory watch list; redrawn after every step and run.
    void ShowViews();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildRunControls(QVBoxLayout* top);
    void BuildHistoryControls(QHBoxLayout* row);
    void ShowHistoryMove(const Changes& changes);
    void BuildRegisterBoxes(QVBoxLayout* top);
    void BuildBreakpointList(QVBoxLayout* top);
    void BuildWatchList(QVBoxLayout* top);
    void BuildViews(QVBoxLayout* column);
    bool OnViewEvent(QObject* watched, QEvent* event);
    void RenderCode();
    void MarkCode(bool pcInView);  // the code view's colours, and PC's line in view
    void MoreCodeAbove();          // scrolled past the first line: earlier code
    void AddMemoryWatch();
    void RemoveMemoryWatch();
    void ConnectActions();
    // What an action of any window changed (the hub's listener).
    void OnChanges(const Changes& changes);
    void Publish(const Changes& changes);
    void RunToPaneLine(bool fromShortcut);
    void Start(RunKind kind, std::uint16_t target = 0);
    void Drive();
    void AddBreakpoint();
    void RemoveBreakpoint();
    void AddWatch();
    void RemoveWatch();
    void OnBreakTableChanged(int row, int column);
    void OnBudgetEdited();
    void OnRegisterEdited(int index);
    void ResetCpu();
    void ResetTStates();
    void ShowCounters();
    void ShowRegisters();
    void ShowBreakpoints();
    void ShowWatchpoints();
    void Message(const std::string& text, bool error = false);

    Workbench& bench_;
    Debugger& dbg_;
    Machine& machine_;
    bool running_ = false;
    bool refreshingTable_ = false;
    bool editingTable_ = false;  // a tick in the breakpoint table: the table shows it already
    std::uint64_t lastTStates_ = 0;
    QString lastMessage_;

    QPushButton *cmdRun_, *cmdStepInto_, *cmdStepOver_, *cmdStepOut_, *cmdRunToCursor_, *cmdResetTStates_, *cmdResetCpu_;
    QLabel *lblTStates_, *lblLastTStates_, *lblDebugStatus_;
    QCheckBox* chkChip_ = nullptr;
    QPushButton *cmdStepBack_ = nullptr, *cmdStepBackOver_ = nullptr, *cmdReverseRun_ = nullptr;
    QCheckBox* chkHistory_ = nullptr;
    QLineEdit* txtHistoryLength_ = nullptr;
    QLineEdit* txtBudget_;
    QLineEdit *txtBreakAddr_, *txtBreakCond_;
    QPushButton *cmdAddBreak_, *cmdRemoveBreak_;
    QTableWidget* tblBreakpoints_;
    QLineEdit* txtWatch_;
    QPushButton *cmdAddWatch_, *cmdRemoveWatch_;
    QListWidget* lstWatch_;
    static constexpr int kRegisterBoxes = static_cast<int>(kRegisterCount);  // the singles, then the pairs
    std::array<QLineEdit*, kRegisterBoxes> regBoxes_{};
    QPlainTextEdit* txtDbgDisasm_ = nullptr;
    QListWidget *lstStack_ = nullptr, *lstMemWatch_ = nullptr;
    QLineEdit* txtMemWatch_ = nullptr;
    std::vector<MemoryWatch> memWatches_;
    DebugPaneText paneText_;
    int codeAbove_ = kDebugCodeAbove;  // lines the code view lists above PC
    bool showingViews_ = false;
};

}  // namespace tolvar
