#pragma once
// frmTolvar: the workbench's main window.
//
// The window holds one Workbench (machine, annotations, disassembler,
// assembler, object writer) and forwards its controls' events to the plain
// logic in workbench/. Controls carry their historical names as objectName
// (txtRegPC, cmdSingleStep, txtHexdisp, ...), which the tests use to find
// them.
//
// DisplayRegs, DisplayHex and DisplayAssembly are the three redraws. Every
// operation (workbench/operations.h) returns what it changed; the window
// publishes that on the workbench's hub, and OnChanges calls the redraws
// whose view it changed, as the Debug window redraws its own part.

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/changes.h"
#include "workbench/execution.h"
#include "workbench/file_dialogs.h"
#include "workbench/hex_view.h"
#include "workbench/operations.h"
#include "workbench/pane_navigation.h"
#include "workbench/pane_view.h"
#include "workbench/panels.h"
#include "workbench/registers.h"
#include "workbench/window_tools.h"
#include "workbench/workbench.h"

class QCheckBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace tolvar {

class ConsoleWindow;
class DebugWindow;
class HexViewWidget;
class ListingWindow;
class ProfileWindow;
class RegisterPanel;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `dialogs` answers the file dialogs; null means QFileDialog.
    explicit MainWindow(std::unique_ptr<FileDialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    void DisplayRegs();
    void DisplayHex();
    void DisplayAssembly();
    // Memory to 00 and annotations cleared, then hex view and pane redrawn.
    void ClearMemory();

    Workbench& Bench() { return *bench_; }
    int PanelIndex() const { return panelIndex_; }
    ListingWindow* Listing() const { return listing_; }
    ConsoleWindow* Console() const { return console_; }
    QString StatusText() const;
    bool StatusIsError() const { return statusIsError_; }

    // The Debug window (ui/debug_window.h); the two meet on the hub.
    DebugWindow* Debug() const { return debug_; }
    // Redraws the console window if the CP/M console changed.
    void DisplayConsole();
    // The address of the pane's line under the text cursor, if it has one.
    std::optional<std::uint16_t> PaneSelectedAddress() const;
    // Loads a file by its extension as its button would (tolvar FILE, a
    // drop, Recent Files); an assembly source is chosen and assembled.
    void OpenFile(const QString& path);
    QWidget* KeysWindow() const { return keys_; }
    // The Profile window (ui/profile_window.h), Ctrl+Shift+P.
    ProfileWindow* Profile() const { return profile_; }
    // The pane lists from `address` (as Go to does).
    void ShowInPane(std::uint16_t address);
    const RecentFiles& Recent() const { return recent_; }
    // Asked after Load Bin or Load Hex when names set for the previous
    // program remain (workbench KeepNamesQuestion): true keeps them. A
    // message box unless replaced (tests answer it).
    std::function<bool(const std::string& question)> keepNames;
    // Breakpoint lines and the PC line of the pane drawn in colour.
    void ShowMarkers();
    // Adds or removes the breakpoint on the pane's selected line (F9).
    void ToggleBreakpointAtCursor();

    // The pane as a temporary view (workbench/pane_navigation.h): moved by
    // lines (wheel, Page Up/Down), to an address ("Go to", Ctrl+G), back to
    // PC (Home, and every DisplayAssembly).
    void ScrollPane(int lines);
    void PaneBackToPc();
    // "Go to": opens the box; GoTo applies a text typed into it.
    void ShowGoToBox();
    bool GoTo(const QString& text);
    std::uint16_t PaneOrigin() const { return paneNav_.Origin(bench_->machine.State.PC); }
    bool PaneAway() const { return paneNav_.Away(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildControls();
    void BuildRegistersAndPane(QWidget* central);
    void BuildPanelControls(QWidget* central, ControlStage stage);
    QWidget* MakeControl(const ControlRow& row, QWidget* parent);
    template <typename Widget>
    Widget* Control(std::string_view name) const;
    void TakePanelControls();
    void SetUpFileButton(QPushButton* button, int which);
    void BuildHexViewAndEditors(QWidget* central);
    void ConnectHandlers();
    void BuildDebugger();
    void BuildGoToBox();
    // Twips to pixels across and down, at the window's resolution.
    int X(int twips) const;
    int Y(int twips) const;
    // The minimum size on the current screen: the window's own, or the
    // screen's available area when that is smaller (the client then scrolls).
    void FitClientToScreen();
    void UpperCaseInPlace(QLineEdit* box);
    void StartUp();
    void LayOutPanel(int panelIndex);
    void Status(const std::string& message, bool error = false);
    // The pane's lines from its origin (PC unless scrolled away), then the
    // markers.
    void RenderPane();
    int PaneLines() const;
    void ShowPaneAway();
    // What the last step or run changed, in the highlight colour.
    void ShowRegisterMarks();
    void ShowHexMarks();
    // What an operation of any window changed (the hub's listener), and
    // this window's operations handed to the hub.
    void OnChanges(const Changes& changes);
    void Publish(const Changes& changes);

    // Handlers.
    void OnSwitchClicked();
    void OnPcChanged();
    bool OnPcKey(QKeyEvent* key);
    void OnStartChanged();
    bool OnStartKey(QKeyEvent* key);
    void OnHexTyped(int caret, QChar ch);
    void OnSingleStep();
    void OnMultiStep();
    // The "CP/M" box and the console window (workbench/console.h).
    void OnCpmToggled(bool on);
    void OnConsoleKey(unsigned char byte);
    void OnCtrlAddChanged();
    void OnCtrlWordChanged();
    void OnLabelAddChanged();
    bool OnLabelNameKey(QKeyEvent* key);
    void OnSaveStartChanged();
    void OnSaveEndChanged();
    void OnLoadCpm();
    void OnLoadBin();
    void OnLoadHex();
    void OnSave(ImageKind kind);
    void OnSaveSource();
    void OnSelectSource();
    void OnAssembleFile();
    FileAssemblyRequest AssemblyRequest(bool show);
    void ShowAssemblyOutcome(const FileAssemblyOutcome& outcome);
    bool OnImmediateKey(QKeyEvent* key);
    // The additions in free space (ui/main_window_tools.cpp).
    void BuildTools();
    void OnAssembleAndGo();
    void ShowKeys();
    void OnExportSource();
    void OnClearAnnotations();
    void ShowRecentMenu();
    void PlaceOnFirstShow(QWidget* companion);
    void AfterImageLoad(Changes changes);
    // A Load button's dialog and load; a loaded file joins Recent Files.
    Changes LoadWithDialog(ImageKind kind);
    void AssembleImmediateLine();
    ObjectFormat SelectedFormat() const;

    std::unique_ptr<Workbench> bench_;
    std::unique_ptr<FileDialogs> dialogs_;
    HexView hexModel_;
    PaneView paneModel_;
    RegisterTexts regTexts_;
    QString paneShown_;
    int panelIndex_ = kPanelExecute;
    bool statusIsError_ = false;
    bool updating_ = false;  // a handler rewriting its own box
    bool pcErrorShown_ = false;  // the status line shows the PC box's error
    QSize initialSize_;

    QScrollArea* scroller_ = nullptr;

    RegisterPanel* regPanel_ = nullptr;
    QLineEdit* txtRegPC_ = nullptr;
    QPushButton* cmdSwitch_ = nullptr;
    QPushButton *cmdSingleStep_ = nullptr, *cmdMultiStep_ = nullptr;
    QLineEdit* txtNumSteps_ = nullptr;
    QLabel* lblImmedAsm_ = nullptr;
    QCheckBox* chkCpm_ = nullptr;
    QLineEdit *txtInlineAsmAddr_ = nullptr, *txtAsmImmed_ = nullptr;
    QPushButton *cmdLoadCPM_ = nullptr, *cmdLoadBin_ = nullptr, *cmdLoadHEX_ = nullptr;
    QPushButton *cmdSaveCPM_ = nullptr, *cmdSaveBin_ = nullptr, *cmdSaveHex_ = nullptr, *cmdSaveSource_ = nullptr;
    QLineEdit *txtSaveStart_ = nullptr, *txtSaveEnd_ = nullptr;
    QPushButton *cmdSelSOurce_ = nullptr, *cmdAssembleFile_ = nullptr;
    QLineEdit *txtAsmSource_ = nullptr, *txtAsmList_ = nullptr, *txtAsmObj_ = nullptr;
    QCheckBox* chkShowAssembly_ = nullptr;
    QLabel* lblAsmStatus_ = nullptr;
    QGroupBox* frmSaveAs_ = nullptr;
    QRadioButton *optCPMcom_ = nullptr, *optBINbin_ = nullptr, *optIntelHex_ = nullptr;
    QPlainTextEdit* txtDissasm_ = nullptr;
    QLabel* label2_ = nullptr;
    QLineEdit* txtStart_ = nullptr;
    HexViewWidget* txtHexdisp_ = nullptr;
    QLineEdit *txtCtrlAdd_ = nullptr, *txtCtrlWord_ = nullptr, *txtLabelAdd_ = nullptr, *txtLabelName_ = nullptr;
    QLabel* label30_ = nullptr;

    ListingWindow* listing_ = nullptr;
    ConsoleWindow* console_ = nullptr;

    // Annotation and symbol file buttons (workbench/annotation_files.h).
    void OnAnnotationButton(int which);
    // The panel table's controls, in PanelControls() order.
    std::vector<QWidget*> panelWidgets_;
    DebugWindow* debug_ = nullptr;

    PaneNavigator paneNav_;
    std::vector<HexSpan> hexSpans_;
    QDialog* goToBox_ = nullptr;
    QLineEdit* txtGoTo_ = nullptr;
    QLabel* lblGoToError_ = nullptr;

    RecentFiles recent_;
    QWidget* keys_ = nullptr;
    ProfileWindow* profile_ = nullptr;
    QLabel* lblAsmErrors_ = nullptr;
    QLineEdit* txtHexTool_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    std::vector<QWidget*> placed_;  // companions already placed once
};

}  // namespace tolvar
