#pragma once
// frmDebug: the debugger's companion window. Run, Stop, step over, step
// out and run to cursor; the T-state counters; breakpoints with conditions;
// watchpoints; every register and flag editable, and Reset CPU.
//
// The run logic is the Qt-free Debugger (workbench/debugger.h); this window
// drives it one chunk at a time and handles events between chunks. While a
// run goes on, an application event filter drops input to every control
// except Stop (Esc, F5, the Run/Stop button); only the registers and the
// counters redraw until it ends, then the main window redraws as after
// Multi-Step.

#include <QWidget>
#include <array>
#include <string>

#include "core/machine.h"
#include "debugger/debugger.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace tolvar {

class MainWindow;

class DebugWindow : public QWidget {
    Q_OBJECT
public:
    explicit DebugWindow(MainWindow* main);

    // The actions, also reached by the main window's shortcuts.
    void RunOrStop();              // F5
    void Stop();                   // Esc while running
    void StepOver();               // F10
    void StepOut();                // Shift+F11
    void RunTo(std::uint16_t to);  // F4 with the pane's selected line
    // Drives on a run the debugger has made active again (a CP/M run that
    // waited for console input, after a key was typed).
    void ResumeRun();
    bool Running() const { return running_; }

    // Redraws the register boxes, counters and lists from the machine
    // (after any step of the main window too).
    void Refresh();
    // Snapshot of registers and memory before a step, run or register edit,
    // for the change highlight (workbench/change_marks.h); the main window
    // compares once after it.
    void NoteBefore();
    // After Single Step (single) or Multi-Step of the main window.
    void AfterStep(bool single);

    QString LastMessage() const { return lastMessage_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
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

    MainWindow* main_;
    Debugger& dbg_;
    Machine& machine_;
    bool running_ = false;
    bool refreshingTable_ = false;
    MachineState before_;
    std::uint64_t lastTStates_ = 0;
    QString lastMessage_;

    QPushButton *cmdRun_, *cmdStepOver_, *cmdStepOut_, *cmdRunToCursor_, *cmdResetTStates_, *cmdResetCpu_;
    QLabel *lblTStates_, *lblLastTStates_, *lblDebugStatus_;
    QLineEdit* txtBudget_;
    QLineEdit *txtBreakAddr_, *txtBreakCond_;
    QPushButton *cmdAddBreak_, *cmdRemoveBreak_;
    QTableWidget* tblBreakpoints_;
    QLineEdit* txtWatch_;
    QPushButton *cmdAddWatch_, *cmdRemoveWatch_;
    QListWidget* lstWatch_;
    static constexpr int kRegisterBoxes = 28;
    std::array<QLineEdit*, kRegisterBoxes> regBoxes_{};
};

}  // namespace tolvar
