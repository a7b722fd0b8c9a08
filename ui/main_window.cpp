#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTextBlock>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <filesystem>

#include <fmt/format.h>

#include "asm/file_assembly.h"
#include "asm/immediate_assembly.h"
#include "common/hex.h"
#include "common/text.h"
#include "disasm/annotation_editor.h"
#include "disasm/disasm_pane.h"
#include "disasm/source_export.h"
#include "image/images.h"
#include "ui/companion_windows.h"
#include "ui/debug_window.h"
#include "ui/fonts.h"
#include "ui/hex_view_widget.h"
#include "ui/highlight.h"
#include "workbench/address_boxes.h"
#include "workbench/annotation_files.h"
#include "workbench/assembly_names.h"
#include "workbench/execution.h"
#include "workbench/save_boxes.h"
#include "workbench/screen_fit.h"
#include "ui/qt_file_dialogs.h"
#include "ui/register_panel.h"

namespace tolvar {

namespace {

// Twips of the window's own sizes.
constexpr int kMinWidth = 15500;
constexpr int kMinHeight = 9700;
constexpr int kPaneShorter = 3300;
constexpr int kMinimisedBelow = 500;

std::string Std(const QString& s) { return s.toStdString(); }
QString Qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// File names travel as the file system's bytes; the boxes show them decoded
// the way Qt decodes file names, so a name in any encoding comes back intact.
QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string PathOf(const QString& text) { return QFile::encodeName(text).toStdString(); }

bool IsEnter(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

std::optional<StepKey> StepKeyOf(const QKeyEvent* key) {
    switch (key->key()) {
    case Qt::Key_PageUp: return StepKey::PageUp;
    case Qt::Key_PageDown: return StepKey::PageDown;
    case Qt::Key_Up: return StepKey::Up;
    case Qt::Key_Down: return StepKey::Down;
    default: return std::nullopt;
    }
}

bool HasModifier(const QKeyEvent* key) {
    return key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

}  // namespace

MainWindow::MainWindow(std::unique_ptr<FileDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), bench_(std::make_unique<Workbench>()), dialogs_(std::move(dialogs)) {
    if (!dialogs_) dialogs_ = std::make_unique<QtFileDialogs>(this);
    setObjectName(QStringLiteral("frmTolvar"));
    setWindowTitle(QStringLiteral("Tolvar"));
    BuildControls();
    StartUp();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls() {
    // The client area sits in a scroll area that shows scroll bars only on
    // a screen smaller than the window's minimum (see FitToScreen).
    scroller_ = new QScrollArea(this);
    scroller_->setObjectName(QStringLiteral("frmTolvarScroller"));
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setWidgetResizable(true);
    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("frmTolvarClient"));
    scroller_->setWidget(central);
    setCentralWidget(scroller_);
    statusBar()->setObjectName(QStringLiteral("statusLine"));
    statusBar()->setSizeGripEnabled(true);

    const double dpiX = logicalDpiX(), dpiY = logicalDpiY();
    auto X = [dpiX](int tw) { return TwipsToPixels(tw, dpiX); };
    auto Y = [dpiY](int tw) { return TwipsToPixels(tw, dpiY); };
    auto place = [&](QWidget* w, int x, int y, int width, int height) { w->setGeometry(X(x), Y(y), X(width), Y(height)); };
    auto named = [](QWidget* w, const char* name) { w->setObjectName(QString::fromLatin1(name)); };
    auto button = [&](const char* name, const char* caption, int x, int y) {
        auto* b = new QPushButton(QString::fromLatin1(caption), central);
        named(b, name);
        place(b, x, y, 1500, 420);
        return b;
    };
    auto label = [&](const char* name, const char* caption, int x, int y, int w) {
        auto* l = new QLabel(QString::fromLatin1(caption), central);
        named(l, name);
        place(l, x, y, w, 330);
        return l;
    };
    auto box = [&](const char* name, const char* text, int x, int y, int w, int maxLength) {
        auto* e = new QLineEdit(QString::fromLatin1(text), central);
        named(e, name);
        place(e, x, y, w, 330);
        if (maxLength > 0) {
            e->setMaxLength(maxLength);
            e->setAlignment(Qt::AlignCenter);
        }
        return e;
    };
    const QFont fixed = FixedFont(QStringLiteral("DejaVu Sans Mono"), 9);

    // Register panel, top left, with the panel switch in its free cell.
    regPanel_ = new RegisterPanel(central);
    regPanel_->move(X(120), Y(120));
    txtRegPC_ = regPanel_->PcBox();
    cmdSwitch_ = new QPushButton(regPanel_);
    named(cmdSwitch_, "cmdSwitch");
    cmdSwitch_->setGeometry(regPanel_->SwitchCell().adjusted(X(150), Y(90), -X(150), -Y(90)));

    // Disassembly pane below it; its height follows the window.
    txtDissasm_ = new QPlainTextEdit(central);
    named(txtDissasm_, "txtDissasm");
    txtDissasm_->setReadOnly(true);
    txtDissasm_->setUndoRedoEnabled(false);
    txtDissasm_->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtDissasm_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDissasm_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtDissasm_->setFont(fixed);
    place(txtDissasm_, 120, 2400, 6000, 6400);

    // Execute panel.
    cmdSingleStep_ = button("cmdSingleStep", "Single Step", 6420, 200);
    cmdMultiStep_ = button("cmdMultiStep", "Multi-Step", 6420, 700);
    txtNumSteps_ = box("txtNumSteps", "5", 8040, 745, 700, 4);
    lblImmedAsm_ = label("lblImmedAsm", "Immediate Assembly", 6420, 1500, 1900);
    txtInlineAsmAddr_ = box("txtInlineAsmAddr", "0000", 8400, 1500, 800, 4);
    txtAsmImmed_ = box("txtAsmImmed", "", 9300, 1500, 4500, 0);
    txtAsmImmed_->setFont(FixedFont(QStringLiteral("DejaVu Sans Mono"), 9, true));
    // The CP/M environment, off by default, in the free space right of "Single Step".
    chkCpm_ = new QCheckBox(QStringLiteral("CP/M"), central);
    named(chkCpm_, "chkCpm");
    place(chkCpm_, 8040, 245, 1100, 330);
    chkCpm_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    chkCpm_->setToolTip(QStringLiteral("Run CP/M programs (Ctrl+M): page zero, BDOS console calls through the "
                                       "console window, warm boot ends the run"));

    // Load/Save panel.
    cmdLoadCPM_ = button("cmdLoadCPM", "Load CPM", 6420, 200);
    cmdLoadBin_ = button("cmdLoadBin", "Load Bin", 6420, 700);
    cmdLoadHEX_ = button("cmdLoadHEX", "Load Hex", 6420, 1200);
    cmdSaveCPM_ = button("cmdSaveCPM", "Save CPM", 8100, 200);
    cmdSaveBin_ = button("cmdSaveBin", "Save Bin", 8100, 700);
    cmdSaveHex_ = button("cmdSaveHex", "Save Hex", 8100, 1200);
    cmdSaveSource_ = button("cmdSaveSource", "Save Source", 8100, 1700);
    lblStartAddr_ = label("lblStartAddr", "Start Address", 9900, 245, 1400);
    txtSaveStart_ = box("txtSaveStart", "", 11400, 245, 800, 4);
    lblEndAddr_ = label("lblEndAddr", "End Address", 9900, 745, 1400);
    txtSaveEnd_ = box("txtSaveEnd", "", 11400, 745, 800, 4);

    // Assembler panel.
    cmdSelSOurce_ = button("cmdSelSOurce", "Source File", 6420, 200);
    cmdAssembleFile_ = button("cmdAssembleFile", "Assemble File", 6420, 700);
    lblAsmSource_ = label("lblAsmSource", "ASM Source", 8100, 245, 1100);
    txtAsmSource_ = box("txtAsmSource", "", 9250, 245, 4000, 0);
    lblListFile_ = label("lblListFile", "List File", 8100, 745, 1100);
    txtAsmList_ = box("txtAsmList", "", 9250, 745, 4000, 0);
    lblObjFile_ = label("lblObjFile", "OBJ File", 8100, 1245, 1100);
    txtAsmObj_ = box("txtAsmObj", "", 9250, 1245, 4000, 0);
    chkShowAssembly_ = new QCheckBox(QStringLiteral("Show Assembly"), central);
    named(chkShowAssembly_, "chkShowAssembly");
    place(chkShowAssembly_, 9250, 1700, 1800, 330);
    lblAsmStatus_ = label("lblAsmStatus", "", 11150, 1700, 2100);
    frmSaveAs_ = new QGroupBox(QStringLiteral("Save As"), central);
    named(frmSaveAs_, "FrmSaveAs");
    place(frmSaveAs_, 13450, 150, 1500, 1450);
    optCPMcom_ = new QRadioButton(QStringLiteral("CPM"), frmSaveAs_);
    named(optCPMcom_, "optCPMcom");
    optBINbin_ = new QRadioButton(QStringLiteral("BIN"), frmSaveAs_);
    named(optBINbin_, "optBINbin");
    optIntelHex_ = new QRadioButton(QStringLiteral("HEX"), frmSaveAs_);
    named(optIntelHex_, "optIntelHex");
    optCPMcom_->setGeometry(X(150), Y(330), X(1200), Y(300));
    optBINbin_->setGeometry(X(150), Y(680), X(1200), Y(300));
    optIntelHex_->setGeometry(X(150), Y(1030), X(1200), Y(300));

    // Hex view, below the panels, sized for 17 lines of 73 characters.
    label2_ = label("Label2", "Start Address", 6300, 2450, 1400);
    txtStart_ = box("txtStart", "0000", 7750, 2450, 800, 4);
    txtHexdisp_ = new HexViewWidget(central);
    named(txtHexdisp_, "txtHexdisp");
    txtHexdisp_->setFont(fixed);
    {
        const QFontMetrics fm(fixed);
        const int margin = 2 * (txtHexdisp_->frameWidth() + static_cast<int>(txtHexdisp_->document()->documentMargin()));
        txtHexdisp_->setGeometry(X(6300), Y(2850), fm.horizontalAdvance(QString(HexView::kLineWidth + 1, QLatin1Char('0'))) + margin + 8,
                                 fm.lineSpacing() * HexView::kLines + margin + 4);
    }

    // Annotation editors under the hex view.
    const int edY = static_cast<int>(PixelsToTwips(txtHexdisp_->geometry().bottom(), dpiY)) + 150;
    label("Label31", "Control Address", 6300, edY, 1500);
    txtCtrlAdd_ = box("txtCtrlAdd", "0000", 6300, edY + 330, 800, 4);
    txtCtrlWord_ = box("txtCtrlWord", "I", 7200, edY + 330, 400, 1);
    label30_ = new QLabel(central);
    named(label30_, "Label30");
    label30_->setFont(FixedFont(QStringLiteral("DejaVu Sans Mono"), 8));
    label30_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(label30_, 7800, edY, 1900, 1500);
    label("Label29", "Symbol Address", 9900, edY, 1500);
    txtLabelAdd_ = box("txtLabelAdd", "0000", 9900, edY + 330, 800, 4);
    label("Label4", "Symbol Name", 11700, edY, 1500);
    txtLabelName_ = box("txtLabelName", " ", 11700, edY + 330, 2800, 0);

    for (QLineEdit* e : {txtRegPC_, txtStart_, txtLabelName_, txtAsmImmed_, txtInlineAsmAddr_})
        e->installEventFilter(this);
    // Address boxes show their hex digits in upper case, as the PC box does.
    for (QLineEdit* e : {txtInlineAsmAddr_, txtCtrlAdd_, txtLabelAdd_})
        connect(e, &QLineEdit::textChanged, this, [this, e] { UpperCaseInPlace(e); });

    connect(cmdSwitch_, &QPushButton::clicked, this, &MainWindow::OnSwitchClicked);
    connect(txtRegPC_, &QLineEdit::textChanged, this, &MainWindow::OnPcChanged);
    connect(txtStart_, &QLineEdit::textChanged, this, &MainWindow::OnStartChanged);
    connect(txtHexdisp_, &HexViewWidget::CharacterTyped, this, &MainWindow::OnHexTyped);
    connect(cmdSingleStep_, &QPushButton::clicked, this, &MainWindow::OnSingleStep);
    connect(cmdMultiStep_, &QPushButton::clicked, this, &MainWindow::OnMultiStep);
    connect(chkCpm_, &QCheckBox::toggled, this, &MainWindow::OnCpmToggled);
    connect(txtCtrlAdd_, &QLineEdit::textChanged, this, &MainWindow::OnCtrlAddChanged);
    connect(txtCtrlWord_, &QLineEdit::textChanged, this, &MainWindow::OnCtrlWordChanged);
    connect(txtLabelAdd_, &QLineEdit::textChanged, this, &MainWindow::OnLabelAddChanged);
    connect(txtSaveStart_, &QLineEdit::textChanged, this, &MainWindow::OnSaveStartChanged);
    connect(txtSaveEnd_, &QLineEdit::textChanged, this, &MainWindow::OnSaveEndChanged);
    connect(cmdLoadCPM_, &QPushButton::clicked, this, &MainWindow::OnLoadCpm);
    connect(cmdLoadBin_, &QPushButton::clicked, this, &MainWindow::OnLoadBin);
    connect(cmdLoadHEX_, &QPushButton::clicked, this, &MainWindow::OnLoadHex);
    connect(cmdSaveCPM_, &QPushButton::clicked, this, &MainWindow::OnSaveCpm);
    connect(cmdSaveBin_, &QPushButton::clicked, this, &MainWindow::OnSaveBin);
    connect(cmdSaveHex_, &QPushButton::clicked, this, &MainWindow::OnSaveHex);
    connect(cmdSaveSource_, &QPushButton::clicked, this, &MainWindow::OnSaveSource);
    connect(cmdSelSOurce_, &QPushButton::clicked, this, &MainWindow::OnSelectSource);
    connect(cmdAssembleFile_, &QPushButton::clicked, this, &MainWindow::OnAssembleFile);

    BuildAnnotationButtons(central);

    listing_ = new ListingWindow(this);
    console_ = new ConsoleWindow(this);
    connect(console_, &ConsoleWindow::KeyTyped, this, &MainWindow::OnConsoleKey);

    // The debugger: its window and its keys, which work from every window.
    debug_ = new DebugWindow(this);
    txtDissasm_->viewport()->installEventFilter(this);
    txtDissasm_->installEventFilter(this);
    txtDissasm_->setToolTip(QStringLiteral("Double-click or F9: breakpoint on a line; F4: run to the selected line; "
                                           "wheel, Page Up/Down: scroll the pane; Ctrl+G: go to an address or "
                                           "symbol; Home: back to PC"));
    const auto shortcut = [this](const char* keys, auto action) {
        auto* s = new QShortcut(QKeySequence(QString::fromLatin1(keys)), this);
        s->setContext(Qt::ApplicationShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut("F5", [this] { debug_->RunOrStop(); });
    shortcut("F10", [this] { debug_->StepOver(); });
    shortcut("Shift+F11", [this] { debug_->StepOut(); });
    shortcut("F4", [this] {
        if (const auto at = PaneSelectedAddress()) debug_->RunTo(*at);
        else Status("Run to cursor: no line is selected in the pane", true);
    });
    shortcut("F9", [this] { ToggleBreakpointAtCursor(); });
    // Go to: from the main window and the Debug window (not application
    // wide: the console window takes Ctrl+G as a key for the program).
    for (QWidget* window : {static_cast<QWidget*>(this), static_cast<QWidget*>(debug_)}) {
        auto* s = new QShortcut(QKeySequence(QStringLiteral("Ctrl+G")), window);
        connect(s, &QShortcut::activated, this, &MainWindow::ShowGoToBox);
    }
    goToBox_ = new QDialog(this);
    named(goToBox_, "dlgGoTo");
    goToBox_->setWindowTitle(QStringLiteral("Go to"));
    goToBox_->setModal(false);
    {
        auto* layout = new QVBoxLayout(goToBox_);
        auto* prompt = new QLabel(QStringLiteral("Address or symbol (Enter: list the pane from there; Esc: close)"),
                                  goToBox_);
        txtGoTo_ = new QLineEdit(goToBox_);
        named(txtGoTo_, "txtGoTo");
        txtGoTo_->setToolTip(QStringLiteral("Hex address (1234, 0x1234, $1234, 1234H) or a symbol; PC is not "
                                            "changed (Ctrl+G)"));
        lblGoToError_ = new QLabel(goToBox_);
        named(lblGoToError_, "lblGoToError");
        lblGoToError_->setStyleSheet(QStringLiteral("color: #b00000;"));
        layout->addWidget(prompt);
        layout->addWidget(txtGoTo_);
        layout->addWidget(lblGoToError_);
        connect(txtGoTo_, &QLineEdit::returnPressed, this, [this] { GoTo(txtGoTo_->text()); });
    }
    shortcut("Ctrl+D", [this] {
        debug_->show();
        debug_->raise();
        debug_->activateWindow();
    });
    FitClientToScreen();
}

void MainWindow::FitClientToScreen() {
    const Size2 minimum{TwipsToPixels(kMinWidth, logicalDpiX()), TwipsToPixels(kMinHeight, logicalDpiY())};
    const Size2 initial{TwipsToPixels(15500, logicalDpiX()), TwipsToPixels(9500, logicalDpiY())};
    Size2 available;
    if (const QScreen* s = screen()) available = {s->availableGeometry().width(), s->availableGeometry().height()};
    Size2 frame;
    if (isVisible()) frame = {frameGeometry().width() - width(), frameGeometry().height() - height()};
    const ScreenFit fit = FitToScreen(minimum, initial, available, frame);
    // The client is never smaller than its controls (shown or not) and a
    // margin; below that it scrolls. On a large enough screen the window's
    // minimum keeps it larger, so no scroll bar shows.
    QWidget* client = scroller_->widget();
    QRect used;
    for (const QWidget* c : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) used |= c->geometry();
    client->setMinimumSize(used.right() + TwipsToPixels(120, logicalDpiX()), used.bottom() + TwipsToPixels(120, logicalDpiY()));
    setMinimumSize(fit.Minimum.Width, fit.Minimum.Height);
    initialSize_ = QSize(fit.Initial.Width, fit.Initial.Height);
    if (fit.Scrolls && (width() > fit.Initial.Width || height() > fit.Initial.Height))
        resize(std::min(width(), fit.Initial.Width), std::min(height(), fit.Initial.Height));
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FitClientToScreen();  // the frame is known now
}

void MainWindow::StartUp() {
    bench_->StartUp();  // memory, annotations, registers, RenderMode, DisasmEnd
    label30_->setText(Qs(kControlLegend).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    DisplayRegs();
    txtHexdisp_->clear();
    txtStart_->setText(QStringLiteral("0000"));
    resize(initialSize_);

    LayOutPanel(kPanelExecute);
    txtInlineAsmAddr_->setText(QStringLiteral("0000"));
    for (QPushButton* b : {cmdSaveCPM_, cmdSaveBin_, cmdSaveHex_, cmdSaveSource_}) b->setEnabled(false);
    lblAsmStatus_->clear();
    optIntelHex_->setChecked(true);
    panelIndex_ = kPanelExecute;

    listing_->SetText(QString());
    DisplayHex();
    DisplayAssembly();
    Status("Ready");
}

// --- Redraws ---------------------------------------------------------------

void MainWindow::DisplayRegs() {
    ComposeRegisters(bench_->machine.State, regTexts_);
    regPanel_->Show(regTexts_);
    txtRegPC_->setText(QString::fromLatin1(regTexts_.pc.data(), 4));
    ShowRegisterMarks();
}

void MainWindow::DisplayHex() {
    const int caret = txtHexdisp_->ModelCaret();
    hexModel_.Render(bench_->machine.Mem, ReadStartBox(Std(txtStart_->text())));
    txtHexdisp_->ShowText(hexModel_.Text());
    txtHexdisp_->SetModelCaret(caret);
    ShowHexMarks();
}

void MainWindow::DisplayAssembly() {
    paneNav_.ReturnToPc();
    RenderPane();
}

int MainWindow::PaneLines() const {
    return PaneLineCount(PixelsToTwips(txtDissasm_->height(), txtDissasm_->logicalDpiY()));
}

void MainWindow::RenderPane() {
    const std::string& text =
        paneModel_.Render(bench_->disassembler, paneNav_.Origin(bench_->machine.State.PC), PaneLines());
    QString shown = Qs(text);
    // The pane is often redrawn twice in one step with the same text; laying
    // out a text edit costs far more than comparing.
    if (shown != paneShown_) {
        paneShown_ = std::move(shown);
        txtDissasm_->setPlainText(paneShown_);
    }
    ShowMarkers();
}

// --- Debugger hooks --------------------------------------------------------

void MainWindow::AfterDebugRun(const std::string& message) {
    DisplayConsole();
    AfterStep(StepResult{true, 0, false, message});
    if (debug_) debug_->Refresh();
}

namespace {

std::optional<std::uint16_t> LineAddress(const QTextBlock& block) {
    // Pane lines start "ADDR " (disasm/disasm_pane.h); blank lines have none.
    const QString text = block.text();
    if (!block.isValid() || text.size() < 5 || text[4] != QLatin1Char(' ')) return std::nullopt;
    return ParseHexAddress(text.left(4).toStdString());
}

}  // namespace

std::optional<std::uint16_t> MainWindow::PaneSelectedAddress() const {
    return LineAddress(txtDissasm_->textCursor().block());
}

void MainWindow::ShowMarkers() {
    if (!debug_) return;
    QList<QTextEdit::ExtraSelection> marks;
    const Debugger& dbg = bench_->debugger;
    const std::uint16_t pc = bench_->machine.State.PC;
    bool pcMarked = false;
    for (QTextBlock b = txtDissasm_->document()->begin(); b.isValid(); b = b.next()) {
        const std::optional<std::uint16_t> at = LineAddress(b);
        if (!at) continue;
        // From PC the first line is PC's; scrolled away, the first line
        // that starts at PC, if the view shows one.
        const bool isPc = *at == pc && (paneNav_.Away() ? !pcMarked : b.blockNumber() == 0);
        pcMarked = pcMarked || isPc;
        const auto bp = dbg.Breakpoints().find(*at);
        if (!isPc && bp == dbg.Breakpoints().end()) continue;
        QTextEdit::ExtraSelection sel;
        sel.cursor = QTextCursor(b);
        sel.format.setProperty(QTextFormat::FullWidthSelection, true);
        QColor colour = isPc ? QColor(0xd8, 0xf0, 0xff) : QColor(0xff, 0xd0, 0xd0);
        if (bp != dbg.Breakpoints().end() && isPc) colour = QColor(0xff, 0xb0, 0x80);
        else if (bp != dbg.Breakpoints().end() && !bp->second.enabled) colour = QColor(0xe8, 0xe8, 0xe8);
        sel.format.setBackground(colour);
        marks.append(sel);
    }
    txtDissasm_->setExtraSelections(marks);
}

void MainWindow::ToggleBreakpointAtCursor() {
    const std::optional<std::uint16_t> at = PaneSelectedAddress();
    if (!at) return Status("Breakpoint: no line is selected in the pane", true);
    const bool set = bench_->debugger.ToggleBreakpoint(*at);
    ShowMarkers();
    debug_->Refresh();
    Status(fmt::format("Breakpoint {} {}", set ? "set at" : "removed from", Hex4(*at)));
}

// --- The pane as a temporary view and the change marks ----------------------

void MainWindow::ScrollPane(int lines) {
    if (PaneLines() == 0) return;
    paneNav_.Scroll(bench_->machine.Mem, bench_->annotations, bench_->machine.State.PC, lines);
    RenderPane();
    ShowPaneAway();
}

void MainWindow::PaneBackToPc() {
    DisplayAssembly();
    Status(fmt::format("Pane at PC {}", Hex4(bench_->machine.State.PC)));
}

void MainWindow::ShowPaneAway() {
    const std::uint16_t origin = PaneOrigin();
    const std::string name = bench_->annotations.Name(origin);
    Status(fmt::format("Pane from {}{}{}; PC stays {}: Home, a step or PC typed in lists from PC again", Hex4(origin),
                       name.empty() ? "" : " ", name, Hex4(bench_->machine.State.PC)));
}

void MainWindow::ShowGoToBox() {
    if (debug_->Running()) return;
    lblGoToError_->clear();
    txtGoTo_->selectAll();
    goToBox_->show();
    goToBox_->raise();
    goToBox_->activateWindow();
    txtGoTo_->setFocus();
}

bool MainWindow::GoTo(const QString& text) {
    std::string error;
    const std::optional<std::uint16_t> at = ParseGoTo(Std(text), bench_->annotations, error);
    if (!at) {
        lblGoToError_->setText(Qs(error));
        Status(error, true);
        return false;
    }
    lblGoToError_->clear();
    goToBox_->hide();
    paneNav_.SetOrigin(*at);
    RenderPane();
    ShowPaneAway();
    activateWindow();
    txtDissasm_->setFocus();
    return true;
}

void MainWindow::ShowRegisterMarks() {
    const ChangeMarks& marks = bench_->changes;
    const MachineState& now = bench_->machine.State;
    std::array<bool, kRegisterLabelCount> marked{};
    for (std::size_t i = 0; i < marked.size(); ++i) marked[i] = marks.RegisterMarked(now, kPanelLabelFields[i]);
    regPanel_->ShowMarks(marked, marks.RegisterMarked(now, RegisterField::PC));
}

void MainWindow::ShowHexMarks() {
    bench_->changes.HexSpans(bench_->machine.Mem, ReadStartBox(Std(txtStart_->text())), hexSpans_);
    txtHexdisp_->SetMarks(hexSpans_);
}

void MainWindow::ClearChangeMarks() {
    bench_->changes.Clear();
    ShowRegisterMarks();
    ShowHexMarks();
    if (debug_) debug_->Refresh();
}

void MainWindow::ClearMemory() {
    tolvar::ClearMemory(bench_->machine, bench_->annotations);
    ClearChangeMarks();
    DisplayHex();
    DisplayAssembly();
}

QString MainWindow::StatusText() const { return statusBar()->currentMessage(); }

void MainWindow::Status(const std::string& message, bool error) {
    pcErrorShown_ = false;
    if (error != statusIsError_) {
        statusBar()->setStyleSheet(error ? QStringLiteral("color: #b00000;") : QString());
        statusIsError_ = error;
    }
    statusBar()->showMessage(Qs(message));
}

// --- Window events ---------------------------------------------------------

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const double dpiX = logicalDpiX(), dpiY = logicalDpiY();
    const double w = PixelsToTwips(width(), dpiX), h = PixelsToTwips(height(), dpiY);
    if (h < kMinimisedBelow || w < kMinimisedBelow) return;
    // The minimum size holds the window at 15500 x 9700 or more.
    const int paneTop = txtDissasm_->geometry().top();
    const int paneHeight = TwipsToPixels(std::max(h, double{kMinHeight}) - kPaneShorter, dpiY);
    txtDissasm_->setGeometry(txtDissasm_->x(), paneTop, txtDissasm_->width(), paneHeight);
    DisplayAssembly();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    listing_->close();
    console_->close();
    debug_->close();
    QMainWindow::closeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && watched == txtDissasm_->viewport()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        txtDissasm_->setTextCursor(txtDissasm_->cursorForPosition(mouse->position().toPoint()));
        ToggleBreakpointAtCursor();
        return true;
    }
    if (event->type() == QEvent::Wheel && watched == txtDissasm_->viewport()) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->angleDelta().y() == 0) return false;  // sideways: the scroll bar's
        const int lines = paneNav_.WheelLines(wheel->angleDelta().y(), QApplication::wheelScrollLines());
        if (lines != 0) ScrollPane(lines);
        return true;
    }
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == txtDissasm_) {
        switch (key->key()) {
        case Qt::Key_PageUp: ScrollPane(-std::max(PaneLines(), 1)); return true;
        case Qt::Key_PageDown: ScrollPane(std::max(PaneLines(), 1)); return true;
        case Qt::Key_Home: PaneBackToPc(); return true;
        default: return false;
        }
    }
    if (watched == txtRegPC_) return OnPcKey(key);
    if (watched == txtStart_) return OnStartKey(key);
    if (watched == txtLabelName_) return OnLabelNameKey(key);
    if (watched == txtAsmImmed_) return OnImmediateKey(key);
    if (watched == txtInlineAsmAddr_ && IsEnter(key)) {
        txtAsmImmed_->setFocus();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Panels ----------------------------------------------------------------

void MainWindow::LayOutPanel(int panelIndex) {
    const bool rangeEmpty = txtSaveStart_->text().isEmpty() && txtSaveEnd_->text().isEmpty();
    QWidget* client = scroller_->widget();
    for (const ControlRule& rule : PanelRules(panelIndex)) {
        auto* w = client->findChild<QWidget*>(Qs(rule.name));
        if (!w) continue;
        if (rule.visible != Visibility::Keep) w->setVisible(rule.visible == Visibility::Show);
        switch (rule.enabled) {
        case Enabling::Enable: w->setEnabled(true); break;
        case Enabling::Disable: w->setEnabled(false); break;
        case Enabling::UnlessRangeEmpty: w->setEnabled(!rangeEmpty); break;
        case Enabling::Keep: break;
        }
    }
    cmdSwitch_->setText(Qs(SwitchCaption(panelIndex)));
    chkCpm_->setVisible(panelIndex == kPanelExecute);
    for (int i = 0; i < 4; ++i)
        if (annotationButtons_[i]) annotationButtons_[i]->setVisible(kAnnotationButtons[i].panel == panelIndex);
}

// In the free space of their panels: the Load/Save panel's right half under
// the range boxes, the Assembler panel's first column under its buttons.
void MainWindow::BuildAnnotationButtons(QWidget* central) {
    constexpr int kPlace[4][3] = {{9900, 1200, 1800}, {9900, 1700, 1800}, {11800, 1200, 1800}, {6420, 1200, 1500}};
    const double dpiX = logicalDpiX(), dpiY = logicalDpiY();
    for (int i = 0; i < 4; ++i) {
        const AnnotationButton& spec = kAnnotationButtons[i];
        auto* b = new QPushButton(Qs(spec.caption), central);
        b->setObjectName(Qs(spec.name));
        b->setToolTip(Qs(spec.tooltip) + QStringLiteral(" (") + Qs(spec.shortcut) + QStringLiteral(")"));
        b->setShortcut(QKeySequence(Qs(spec.shortcut)));
        b->setGeometry(TwipsToPixels(kPlace[i][0], dpiX), TwipsToPixels(kPlace[i][1], dpiY),
                       TwipsToPixels(kPlace[i][2], dpiX), TwipsToPixels(420, dpiY));
        b->setVisible(false);
        connect(b, &QPushButton::clicked, this, [this, i] { OnAnnotationButton(i); });
        annotationButtons_[i] = b;
    }
}

void MainWindow::OnAnnotationButton(int which) {
    FileActionResult r;
    switch (which) {
    case 0: r = LoadAnnotationsAction(bench_->annotations, *dialogs_); break;
    case 1: r = SaveAnnotationsAction(bench_->annotations, *dialogs_); break;
    case 2: r = LoadSymbolsAction(bench_->annotations, *dialogs_); break;
    default: r = SaveSymbolsAction(bench_->assembler.Symbols, *dialogs_); break;
    }
    if (r.Redraw) {
        paneShown_.clear();
        DisplayAssembly();
        DisplayHex();
    }
    if (!r.Message.empty()) Status(r.Message, r.Error);
}

void MainWindow::OnSwitchClicked() {
    panelIndex_ = NextPanel(panelIndex_);
    LayOutPanel(panelIndex_);
}

// --- Register panel: PC box ------------------------------------------------

void MainWindow::OnPcChanged() {
    if (updating_) return;
    const QString text = txtRegPC_->text();
    const PcBoxChange change = OnPcBoxChanged(Std(text));
    if (Qs(change.Text) != text) {
        const int caret = txtRegPC_->cursorPosition();
        updating_ = true;
        txtRegPC_->setText(Qs(change.Text));
        txtRegPC_->setCursorPosition(caret);
        updating_ = false;
    }
    if (change.Pc) {
        bench_->machine.State.PC = *change.Pc;
        ShowRegisterMarks();
        if (pcErrorShown_) Status(fmt::format("PC {}", Hex4(*change.Pc)));
    } else if (const auto problem = PcBoxProblem(change.Text, bench_->machine.State.PC)) {
        Status(*problem, true);
        pcErrorShown_ = true;
    }
    DisplayAssembly();
}

bool MainWindow::OnPcKey(QKeyEvent* key) {
    const auto step = StepKeyOf(key);
    if (!step) return false;
    if (const auto text = StepPcBox(Std(txtRegPC_->text()), *step, HasModifier(key))) {
        txtRegPC_->setText(Qs(*text));
        txtRegPC_->setCursorPosition(4);
    }
    return true;
}

// --- Hex view --------------------------------------------------------------

void MainWindow::OnStartChanged() {
    if (updating_) return;
    const QString text = txtStart_->text();
    const QString upper = Qs(UpperAscii(Std(text)));
    if (upper != text) {
        const int caret = txtStart_->cursorPosition();
        updating_ = true;
        txtStart_->setText(upper);
        txtStart_->setCursorPosition(caret);
        updating_ = false;
    }
    if (const auto problem = StartBoxProblem(Std(upper))) Status(*problem, true);
    DisplayHex();
}

bool MainWindow::OnStartKey(QKeyEvent* key) {
    const auto step = StepKeyOf(key);
    if (!step) return false;
    if (const auto text = StepStartBox(Std(txtStart_->text()), *step, HasModifier(key))) {
        txtStart_->setText(Qs(*text));
        txtStart_->setCursorPosition(4);
    }
    return true;
}

void MainWindow::OnHexTyped(int caret, QChar ch) {
    const HexView::KeyResult r = hexModel_.KeyPress(bench_->machine.Mem, ReadStartBox(Std(txtStart_->text())), caret,
                                                    ch.unicode());
    if (r.Rebuild) DisplayHex();
    if (r.ReplacedAt) {
        txtHexdisp_->OverwriteAt(*r.ReplacedAt, QChar(hexModel_.Text()[static_cast<std::size_t>(*r.ReplacedAt)]));
        ShowHexMarks();  // a byte typed over is no longer what the step left
    }
    if (r.RedrawPane) DisplayAssembly();
    if (r.ScrollTo) txtStart_->setText(QString::fromLatin1(Hex4(*r.ScrollTo).c_str(), 4));
    txtHexdisp_->SetModelCaret(r.Caret);
}

// --- Execution -------------------------------------------------------------

void MainWindow::OnSingleStep() {
    debug_->NoteBefore();
    if (bench_->cpm.enabled) AfterCpmStep(CpmSingleStep(*bench_));
    else AfterStep(SingleStep(*bench_));
    debug_->AfterStep(true);
}

void MainWindow::OnMultiStep() {
    debug_->NoteBefore();
    if (bench_->cpm.enabled) AfterCpmStep(CpmMultiStep(*bench_, Std(txtNumSteps_->text())));
    else AfterStep(MultiStep(*bench_, Std(txtNumSteps_->text())));
    debug_->AfterStep(false);
}

void MainWindow::AfterStep(const StepResult& step) {
    bench_->changes.End(bench_->machine);  // after a step or run: compare once
    DisplayRegs();
    DisplayHex();
    DisplayAssembly();
    txtInlineAsmAddr_->setText(txtRegPC_->text());
    Status(step.Message.empty() ? fmt::format("PC {}", Hex4(bench_->machine.State.PC)) : step.Message, !step.Ok);
}

// --- CP/M environment and console window ---------------------------------

void MainWindow::OnCpmToggled(bool on) {
    SetCpmEnabled(*bench_, on);
    if (!on) {
        Status("CP/M environment off");
        return;
    }
    DisplayConsole();
    console_->ShowWindow();
    ClearChangeMarks();
    DisplayRegs();
    DisplayHex();
    DisplayAssembly();
    Status("CP/M environment on: page zero set up, SP FE04; CALL 5 reaches the console window");
}

void MainWindow::OnConsoleKey(unsigned char byte) {
    bench_->changes.Begin(bench_->machine);
    const CpmStepResult report = TypeConsoleKey(*bench_, byte);
    if (report.Ran) {
        AfterCpmStep(report);
        debug_->Refresh();
    }
    // A resumed run keeps this snapshot: the call it finished and the run
    // that goes on are one change.
    if (report.ResumeDebugRun && debug_) debug_->ResumeRun();
    // Nothing ran (a key queued, or no run to go on with): the marks of the
    // last step stay. After a step or run this does nothing.
    bench_->changes.Cancel();
}

void MainWindow::AfterCpmStep(const CpmStepResult& report) {
    DisplayConsole();
    AfterStep(StepResult{true, report.Executed, false, report.Message});
}

void MainWindow::DisplayConsole() {
    WindowConsole& c = bench_->cpm.console;
    if (!c.changed) return;
    c.changed = false;
    const std::u16string text = c.screen.Text();
    console_->SetScreen(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())), c.screen.Row(),
                        c.screen.Column());
}

// --- Annotation editors ----------------------------------------------------

void MainWindow::OnCtrlAddChanged() {
    txtCtrlWord_->setText(QString());
    if (txtCtrlAdd_->text().size() == 4) txtCtrlWord_->setFocus();
}

void MainWindow::OnCtrlWordChanged() {
    if (updating_) return;
    const QString letter = txtCtrlWord_->text();
    const ControlLetterResult r = ApplyControlLetter(bench_->annotations, Std(txtCtrlAdd_->text()), Std(letter));
    if (Qs(r.Text) != letter) {
        updating_ = true;
        txtCtrlWord_->setText(Qs(r.Text));
        updating_ = false;
    }
    if (r.Edit == ControlEdit::None && !letter.isEmpty())
        Status(fmt::format("No control code stored: \"{}\" at \"{}\" (letters A B E I S W X, address 0000-FFFF)",
                           Std(letter), Std(txtCtrlAdd_->text())),
               true);
    DisplayAssembly();
    txtCtrlAdd_->setFocus();
}

void MainWindow::OnLabelAddChanged() {
    txtLabelName_->setText(QString());
    if (txtLabelAdd_->text().size() == 4) txtLabelName_->setFocus();
}

bool MainWindow::OnLabelNameKey(QKeyEvent* key) {
    if (!IsEnter(key)) return false;
    if (!SetSymbolName(bench_->annotations, Std(txtLabelAdd_->text()), Std(txtLabelName_->text())))
        Status(fmt::format("No symbol stored: \"{}\" is not an address", Std(txtLabelAdd_->text())), true);
    txtLabelName_->setText(QString());
    DisplayAssembly();
    txtLabelAdd_->setFocus();
    return true;
}

// --- Save range boxes ------------------------------------------------------

void MainWindow::OnSaveStartChanged() {
    if (updating_) return;
    const QString norm = Qs(NormaliseSaveBox(Std(txtSaveStart_->text())));
    if (norm != txtSaveStart_->text()) {
        updating_ = true;
        txtSaveStart_->setText(norm);
        updating_ = false;
    }
    const auto e = tolvar::OnSaveStartChanged(Std(txtSaveStart_->text()), Std(txtSaveEnd_->text()));
    if (e.saveCpm) cmdSaveCPM_->setEnabled(true);
    if (e.saveBin) cmdSaveBin_->setEnabled(true);
    if (e.saveHex) cmdSaveHex_->setEnabled(true);
    if (e.saveSource) cmdSaveSource_->setEnabled(true);
}

void MainWindow::OnSaveEndChanged() {
    if (updating_) return;
    const QString norm = Qs(NormaliseSaveBox(Std(txtSaveEnd_->text())));
    if (norm != txtSaveEnd_->text()) {
        updating_ = true;
        txtSaveEnd_->setText(norm);
        updating_ = false;
    }
    const auto e = tolvar::OnSaveEndChanged(Std(txtSaveStart_->text()), Std(txtSaveEnd_->text()));
    if (e.saveCpm) cmdSaveCPM_->setEnabled(true);
    if (e.saveBin) cmdSaveBin_->setEnabled(true);
    if (e.saveHex) cmdSaveHex_->setEnabled(true);
    if (e.saveSource) cmdSaveSource_->setEnabled(true);
}

// --- Images ----------------------------------------------------------------

template <typename Result>
void MainWindow::ShowLoad(const Result& result, const std::string& path, bool hexOrder) {
    if (!result.Ok) {
        Status(result.Error, true);
        return;
    }
    if (result.PC) {
        bench_->machine.State.PC = *result.PC;
        txtRegPC_->setText(QString::fromLatin1(Hex4(*result.PC).c_str(), 4));
    }
    ClearChangeMarks();
    if (hexOrder) DisplayAssembly();
    txtStart_->setText(Qs(result.StartBoxText));
    DisplayHex();
    if (!hexOrder) DisplayAssembly();
    Status(fmt::format("Loaded {}: {} byte{}", path, result.BytesStored, result.BytesStored == 1 ? "" : "s"));
}

void MainWindow::OnLoadCpm() {
    const auto path = dialogs_->Open(kLoadCpmFilter);
    if (!path) return;
    const ImageResult r = LoadCpm(*path, bench_->machine, bench_->annotations);
    if (r.Ok && bench_->cpm.enabled) {
        SetUpCpmProgram(*bench_);
        DisplayRegs();
        DisplayConsole();
        console_->ShowWindow();
    }
    ShowLoad(r, *path, false);
}

void MainWindow::OnLoadBin() {
    const auto path = dialogs_->Open(kLoadBinFilter);
    if (!path) return;
    ShowLoad(LoadBin(*path, bench_->machine), *path, false);
}

void MainWindow::OnLoadHex() {
    const auto path = dialogs_->Open(kLoadHexFilter);
    if (!path) return;
    const ImageResult r = LoadHex(*path, bench_->machine);
    ShowLoad(r, *path, true);
    if (r.Ok && !r.Warning.empty()) Status(r.Warning, true);  // a checksum or extended-address record
}

// A save's range is read before its dialog opens: a box that cannot be
// read refuses the save at once, with no dialog and no file touched.
void MainWindow::ShowSaved(const ImageResult& r, const std::string& path) {
    Status(r.Ok ? fmt::format("Saved {}", path) : r.Error, !r.Ok);
}

void MainWindow::OnSaveCpm() {
    std::string error;
    const auto last = ReadCpmSaveEnd(Std(txtSaveEnd_->text()), error);
    if (!last) return Status("Save CPM: " + error, true);
    if (const auto path = dialogs_->Save(kSaveCpmFilter)) ShowSaved(SaveCpm(*path, bench_->machine.Mem, *last), *path);
}

void MainWindow::OnSaveBin() {
    std::string error;
    const auto range = ReadSaveRange(Std(txtSaveStart_->text()), Std(txtSaveEnd_->text()), error);
    if (!range) return Status("Save Bin: " + error, true);
    if (const auto path = dialogs_->Save(kSaveBinFilter))
        ShowSaved(SaveBin(*path, bench_->machine.Mem, range->First, range->Last), *path);
}

void MainWindow::OnSaveHex() {
    std::string error;
    const auto range = ReadSaveRange(Std(txtSaveStart_->text()), Std(txtSaveEnd_->text()), error);
    if (!range) return Status("Save Hex: " + error, true);
    if (const auto path = dialogs_->Save(kSaveHexFilter))
        ShowSaved(SaveHex(*path, bench_->machine.Mem, range->First, range->Last), *path);
}

void MainWindow::OnSaveSource() {
    std::string error;
    const auto range = ReadSourceSaveRange(Std(txtSaveStart_->text()), Std(txtSaveEnd_->text()), error);
    if (!range) return Status("Save Source: " + error, true);
    const auto path = dialogs_->Save(kSaveSourceFilter);
    if (!path) return;
    if (const Result saved = SaveSourceFile(*path, bench_->disassembler, range->First, range->Last); saved.Ok)
        Status(fmt::format("Saved {}", *path));
    else
        Status(saved.Error, true);
}

// --- Assembler -------------------------------------------------------------

ObjectFormat MainWindow::SelectedFormat() const {
    if (optCPMcom_->isChecked()) return ObjectFormat::Com;
    if (optBINbin_->isChecked()) return ObjectFormat::Bin;
    return ObjectFormat::Hex;
}

void MainWindow::OnSelectSource() {
    if (const auto path = dialogs_->Open(kSourceFileFilter)) {
        const DerivedFileNames names = DeriveAssemblyFileNames(*path, SelectedFormat());
        txtAsmSource_->setText(PathText(*path));
        txtAsmList_->setText(PathText(names.ListingPath));
        if (names.ObjectPath) txtAsmObj_->setText(PathText(*names.ObjectPath));
        cmdAssembleFile_->setVisible(true);
    }
    listing_->SetText(QString());
}

void MainWindow::OnAssembleFile() {
    const bool show = chkShowAssembly_->isChecked();
    if (show) listing_->ShowWindow();
    lblAsmStatus_->setText(QStringLiteral("Assembling"));
    lblAsmStatus_->repaint();
    listing_->SetText(QString());

    FileAssemblyRequest request;
    request.SourcePath = PathOf(txtAsmSource_->text());
    request.ListingPath = PathOf(txtAsmList_->text());
    request.ObjectPath = PathOf(txtAsmObj_->text());
    request.Format = SelectedFormat();
    request.ShowAssembly = show;
    if (request.SourcePath.empty() || request.ListingPath.empty() ||
        (request.Format != ObjectFormat::Bin && request.ObjectPath.empty())) {
        lblAsmStatus_->setText(QStringLiteral("Assembly Failed"));
        Status("Assembly not started: choose a source file first (Source File), so that the listing and object files are named",
               true);
        return;
    }

    const FileAssemblyResult r =
        RunFileAssembly(bench_->assembler, bench_->machine, bench_->annotations, bench_->objectWriter, request);
    if (show) listing_->SetText(Qs(r.WindowText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    if (r.StartAddress) {
        txtRegPC_->setText(Qs(*r.StartAddress));
        txtStart_->setText(Qs(*r.StartAddress));
    }
    lblAsmStatus_->setText(Qs(r.Status));
    ClearChangeMarks();
    DisplayHex();
    DisplayAssembly();
    if (!r.Ok)
        Status(r.Status, true);
    else if (r.ErrorCount > 0)
        Status(fmt::format("Assembled {} with {} error{}: see the listing {}", request.SourcePath.string(), r.ErrorCount,
                           r.ErrorCount == 1 ? "" : "s", request.ListingPath.string()),
               true);
    else
        Status(fmt::format("Assembled {}", request.SourcePath.string()));
}

bool MainWindow::OnImmediateKey(QKeyEvent* key) {
    ImmediateKeyPress(bench_->assembler);
    if (!IsEnter(key)) return false;
    AssembleImmediateLine();
    activateWindow();
    txtAsmImmed_->setFocus();
    return true;
}

void MainWindow::UpperCaseInPlace(QLineEdit* box) {
    const QString text = box->text();
    const QString upper = Qs(UpperAscii(Std(text)));
    if (upper == text) return;
    const int caret = box->cursorPosition();
    const QSignalBlocker quiet(box);
    box->setText(upper);
    box->setCursorPosition(caret);
}

void MainWindow::AssembleImmediateLine() {
    // A box that holds no address refuses the line: it stays in its box to
    // be sent again once the address is mended.
    if (const auto problem = ImmediateAddressProblem(Std(txtInlineAsmAddr_->text()))) {
        Status(*problem, true);
        return;
    }
    const ImmediateResult r = tolvar::AssembleImmediateLine(bench_->assembler, bench_->machine.Mem,
                                                            Std(txtInlineAsmAddr_->text()), Std(txtAsmImmed_->text()));
    listing_->ShowWindow();  // without taking the keyboard from the typing box
    listing_->Append(Qs(r.ListingLine).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    txtInlineAsmAddr_->setText(Qs(r.AddressBox));
    txtAsmImmed_->clear();
    DisplayHex();
    DisplayAssembly();
    if (r.Messages.empty()) {
        Status(fmt::format("Next line at {}", r.AddressBox));
    } else {
        std::string first = r.Messages.substr(0, r.Messages.find('\r'));
        Status(first, true);
    }
}

}  // namespace tolvar
