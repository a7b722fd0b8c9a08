/*
 * Runs the main window: it builds the controls from a table and by hand, wires their signals, and
 * redraws them from the workbench. A typical handler turns box texts into an operation on the
 * workbench and publishes the changes it returns; the hub then calls OnChanges, which redraws the
 * parts named there. Writing a box from code fires the same textChanged handlers as typing, so
 * handlers use the updating_ flag or compare values to stop that from looping. BuildControls must
 * come before StartUp, and inside it the Debug window must exist before the Go to box is built.
 */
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
#include <QMenu>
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

#include "ui/companion_windows.h"
#include "ui/debug_window.h"
#include "ui/profile_window.h"
#include "ui/fonts.h"
#include "ui/hex_view_widget.h"
#include "ui/highlight.h"
#include "workbench/address_boxes.h"
#include "workbench/annotation_editor.h"
#include "workbench/annotation_files.h"
#include "workbench/history_ops.h"
#include "workbench/profile_ops.h"
#include "workbench/assembly_names.h"
#include "workbench/box_texts.h"
#include "workbench/execution.h"
#include "workbench/save_boxes.h"
#include "workbench/screen_fit.h"
#include "workbench/window_tools.h"
#include "ui/qt_file_dialogs.h"
#include "ui/register_panel.h"

namespace tolvar {

namespace {

// Twips of the window's own sizes.
constexpr int kMinWidth = 15500;
constexpr int kMinHeight = 9700;
// Twips by which the pane is shorter than the window: its top at 2400 plus 900 left below it. The
// least height of 9700 gives 6400, the pane's first height in BuildRegistersAndPane; a window of
// 12000 gives 8700.
constexpr int kPaneShorter = 3300;
// resizeEvent leaves the pane alone below this in either direction; 500 twips are about 33 pixels
// at 96 DPI.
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

MainWindow::~MainWindow() {
    // The workbench goes before the child widgets: nothing they signal while
    // they are taken down may reach it.
    disconnect(txtDissasm_, nullptr, this, nullptr);
}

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

    // Creation order is the tab order: registers, pane, panels, hex view,
    // annotation editors, annotation file buttons.
    BuildRegistersAndPane(central);
    BuildPanelControls(central, ControlStage::Panels);
    BuildHexViewAndEditors(central);
    BuildPanelControls(central, ControlStage::FileButtons);
    BuildPanelControls(central, ControlStage::Tools);
    // The handlers are connected once the panel, hex view and editor controls exist, since connect
    // needs the objects. The Debug window is created later, so the hex view's menu handler tests
    // debug_ when it runs.
    ConnectHandlers();

    listing_ = new ListingWindow(this);
    console_ = new ConsoleWindow(this);
    connect(console_, &ConsoleWindow::KeyTyped, this, &MainWindow::OnConsoleKey);
    // SetCpmDriveA may refuse the folder. The console is then given the workbench's own value in
    // either case, so it shows the folder the workbench reports and not simply the one that was
    // picked.
    connect(console_, &ConsoleWindow::DriveAChosen, this, [this](const QString& folder) {
        if (const Result r = SetCpmDriveA(*bench_, folder.toStdString()); !r.Ok) Publish(Changes::Message(r.Error, true));
        console_->SetDriveA(QString::fromStdString(CpmDriveA(*bench_)));
    });
    BuildDebugger();
    listing_->Follow(*bench_);
    BuildGoToBox();
    BuildTools();
    FitClientToScreen();
}

// A twip is 1/1440 inch, so at 96 DPI X(120) is 8 pixels and X(6000) is 400. Horizontal and
// vertical resolution may differ: x and widths go through X, y and heights through Y.
int MainWindow::X(int twips) const { return TwipsToPixels(twips, logicalDpiX()); }
int MainWindow::Y(int twips) const { return TwipsToPixels(twips, logicalDpiY()); }

// Register panel, top left, with the panel switch in its free cell, and
// the disassembly pane below it; the pane's height follows the window.
void MainWindow::BuildRegistersAndPane(QWidget* central) {
    regPanel_ = new RegisterPanel(central);
    regPanel_->move(X(120), Y(120));
    txtRegPC_ = regPanel_->PcBox();
    cmdSwitch_ = new QPushButton(regPanel_);
    cmdSwitch_->setObjectName(QStringLiteral("cmdSwitch"));
    cmdSwitch_->setGeometry(regPanel_->SwitchCell().adjusted(X(150), Y(90), -X(150), -Y(90)));

    txtDissasm_ = new QPlainTextEdit(central);
    txtDissasm_->setObjectName(QStringLiteral("txtDissasm"));
    txtDissasm_->setReadOnly(true);
    txtDissasm_->setUndoRedoEnabled(false);
    txtDissasm_->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtDissasm_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // No vertical bar: the pane holds just the lines rendered for its height, and scrolling means
    // rendering again from another origin in ScrollPane.
    txtDissasm_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtDissasm_->setFont(FixedFont(QStringLiteral("DejaVu Sans Mono"), 9));
    txtDissasm_->setGeometry(X(120), Y(2400), X(6000), Y(6400));
}

// One control of the panel table (workbench/panels.h).
QWidget* MainWindow::MakeControl(const ControlRow& row, QWidget* parent) {
    const QString caption = Qs(row.caption);
    QWidget* w = nullptr;
    switch (row.kind) {
    case ControlKind::Button: w = new QPushButton(caption, parent); break;
    case ControlKind::Label: w = new QLabel(caption, parent); break;
    case ControlKind::CheckBox: w = new QCheckBox(caption, parent); break;
    case ControlKind::GroupBox: w = new QGroupBox(caption, parent); break;
    case ControlKind::Box: {
        auto* e = new QLineEdit(caption, parent);
        // With maxLength 0, as for txtLabelName, Qt's own limit and alignment stay; a positive
        // length, such as 4 for an address, limits the box and centres its text.
        if (row.maxLength > 0) {
            e->setMaxLength(row.maxLength);
            e->setAlignment(Qt::AlignCenter);
        }
        w = e;
        break;
    }
    }
    w->setObjectName(Qs(row.name));
    w->setGeometry(X(row.x), Y(row.y), X(row.width), Y(row.height));
    return w;
}

// Finds a table control by its name; the index in the rows is also the index in panelWidgets_. The
// cast is unchecked, so the Widget asked for must match the row's kind. An unknown name gives
// null, as does a row whose stage is not built yet, and TakePanelControls uses some results at
// once, so the names there must stay those of the table.
template <typename Widget>
Widget* MainWindow::Control(std::string_view name) const {
    const auto rows = PanelControls();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name == name) return static_cast<Widget*>(panelWidgets_[i]);
    return nullptr;
}

// The panels' controls from the table, in its order; the annotation file
// buttons come after the annotation editors.
void MainWindow::BuildPanelControls(QWidget* central, ControlStage stage) {
    const auto rows = PanelControls();
    // This runs once per stage, and with an unchanged table the later calls keep the pointers
    // stored before. Slots of stages still to come hold null.
    panelWidgets_.resize(rows.size());
    int fileButton = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].stage != stage) continue;
        panelWidgets_[i] = MakeControl(rows[i], central);
        // The counter goes up for file button rows alone, so their order in the table must be that
        // of kAnnotationButtons: the second such row gets entry 1.
        if (stage == ControlStage::FileButtons) SetUpFileButton(static_cast<QPushButton*>(panelWidgets_[i]), fileButton++);
    }
    if (stage == ControlStage::Panels) TakePanelControls();
}

void MainWindow::TakePanelControls() {
    cmdSingleStep_ = Control<QPushButton>("cmdSingleStep");
    cmdMultiStep_ = Control<QPushButton>("cmdMultiStep");
    txtNumSteps_ = Control<QLineEdit>("txtNumSteps");
    lblImmedAsm_ = Control<QLabel>("lblImmedAsm");
    txtInlineAsmAddr_ = Control<QLineEdit>("txtInlineAsmAddr");
    txtAsmImmed_ = Control<QLineEdit>("txtAsmImmed");
    txtAsmImmed_->setFont(FixedFont(QStringLiteral("DejaVu Sans Mono"), 9, true));
    // The CP/M environment, off by default, in the free space right of "Single Step".
    chkCpm_ = Control<QCheckBox>("chkCpm");
    chkCpm_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    chkCpm_->setToolTip(QStringLiteral("Run CP/M programs (Ctrl+M): page zero, BDOS console calls through the "
                                       "console window, warm boot ends the run"));
    cmdLoadCPM_ = Control<QPushButton>("cmdLoadCPM");
    cmdLoadBin_ = Control<QPushButton>("cmdLoadBin");
    cmdLoadHEX_ = Control<QPushButton>("cmdLoadHEX");
    cmdSaveCPM_ = Control<QPushButton>("cmdSaveCPM");
    cmdSaveBin_ = Control<QPushButton>("cmdSaveBin");
    cmdSaveHex_ = Control<QPushButton>("cmdSaveHex");
    cmdSaveSource_ = Control<QPushButton>("cmdSaveSource");
    txtSaveStart_ = Control<QLineEdit>("txtSaveStart");
    txtSaveEnd_ = Control<QLineEdit>("txtSaveEnd");
    cmdSelSOurce_ = Control<QPushButton>("cmdSelSOurce");
    cmdAssembleFile_ = Control<QPushButton>("cmdAssembleFile");
    txtAsmSource_ = Control<QLineEdit>("txtAsmSource");
    txtAsmList_ = Control<QLineEdit>("txtAsmList");
    txtAsmObj_ = Control<QLineEdit>("txtAsmObj");
    chkShowAssembly_ = Control<QCheckBox>("chkShowAssembly");
    lblAsmStatus_ = Control<QLabel>("lblAsmStatus");
    frmSaveAs_ = Control<QGroupBox>("FrmSaveAs");
    // The radio buttons are children of the group box, so their positions are relative to it, and
    // Qt makes radio buttons with one parent exclusive: checking one clears the others. Rows are
    // 350 twips apart for buttons 300 high.
    const auto radio = [this](const char* name, const char* caption, int y) {
        auto* r = new QRadioButton(QString::fromLatin1(caption), frmSaveAs_);
        r->setObjectName(QString::fromLatin1(name));
        r->setGeometry(X(150), Y(y), X(1200), Y(300));
        return r;
    };
    optCPMcom_ = radio("optCPMcom", "CPM", 330);
    optBINbin_ = radio("optBINbin", "BIN", 680);
    optIntelHex_ = radio("optIntelHex", "HEX", 1030);
}

// An annotation or symbol file button: kAnnotationButtons gives its tooltip,
// shortcut and action.
void MainWindow::SetUpFileButton(QPushButton* b, int which) {
    const AnnotationButton& button = kAnnotationButtons[which];
    b->setToolTip(Qs(button.tooltip) + QStringLiteral(" (") + Qs(button.shortcut) + QStringLiteral(")"));
    b->setShortcut(QKeySequence(Qs(button.shortcut)));
    b->setVisible(false);
    connect(b, &QPushButton::clicked, this, [this, which] { OnAnnotationButton(which); });
}

// Hex view, below the panels, sized for 17 lines of 73 characters, and the
// annotation editors under it.
void MainWindow::BuildHexViewAndEditors(QWidget* central) {
    const auto label = [&](const char* name, const char* caption, int x, int y, int w) {
        auto* l = new QLabel(QString::fromLatin1(caption), central);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(X(x), Y(y), X(w), Y(330));
        return l;
    };
    const auto box = [&](const char* name, const char* text, int x, int y, int w, int maxLength) {
        // The row serves just to reuse MakeControl, which does not read the stage. Controls made
        // this way are not in panelWidgets_, so LayOutPanel neither hides nor disables them.
        ControlRow row{name, ControlKind::Box, text, x, y, w, 330, maxLength, ControlStage::Panels, {}};
        return static_cast<QLineEdit*>(MakeControl(row, central));
    };
    const QFont fixed = FixedFont(QStringLiteral("DejaVu Sans Mono"), 9);
    label2_ = label("Label2", "Start Address", 6300, 2450, 1400);
    txtStart_ = box("txtStart", "0000", 7750, 2450, 800, 4);
    txtHexdisp_ = new HexViewWidget(central);
    txtHexdisp_->setObjectName(QStringLiteral("txtHexdisp"));
    txtHexdisp_->setFont(fixed);
    const QFontMetrics fm(fixed);
    // Both of the view's scroll bars are off, so its size must take in the whole text: a line's
    // characters plus one spare column, the frame and document margin on both sides, and a few
    // pixels over.
    const int margin = 2 * (txtHexdisp_->frameWidth() + static_cast<int>(txtHexdisp_->document()->documentMargin()));
    txtHexdisp_->setGeometry(X(6300), Y(2850), fm.horizontalAdvance(QString(HexView::kLineWidth + 1, QLatin1Char('0'))) + margin + 8,
                             fm.lineSpacing() * HexView::kLines + margin + 4);

    // The editors follow the real bottom of the hex view, which depends on font metrics as well as
    // twips. A bottom at pixel 480 is 7200 twips at 96 DPI, so edY is 7350 and the boxes sit at
    // 7680.
    const int edY = static_cast<int>(PixelsToTwips(txtHexdisp_->geometry().bottom(), logicalDpiY())) + 150;
    label("Label31", "Control Address", 6300, edY, 1500);
    txtCtrlAdd_ = box("txtCtrlAdd", "0000", 6300, edY + 330, 800, 4);
    txtCtrlWord_ = box("txtCtrlWord", "I", 7200, edY + 330, 400, 1);
    label30_ = new QLabel(central);
    label30_->setObjectName(QStringLiteral("Label30"));
    label30_->setFont(FixedFont(QStringLiteral("DejaVu Sans Mono"), 8));
    label30_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label30_->setGeometry(X(7800), Y(edY), X(1900), Y(1500));
    label("Label29", "Symbol Address", 9900, edY, 1500);
    txtLabelAdd_ = box("txtLabelAdd", "0000", 9900, edY + 330, 800, 4);
    label("Label4", "Symbol Name", 11700, edY, 1500);
    txtLabelName_ = box("txtLabelName", " ", 11700, edY + 330, 2800, 0);
}

void MainWindow::ConnectHandlers() {
    // These boxes pass their keys through eventFilter first, which is how Enter and the step keys
    // reach their handlers before the line edit acts on them.
    for (QLineEdit* e : {txtRegPC_, txtStart_, txtLabelName_, txtAsmImmed_, txtInlineAsmAddr_})
        e->installEventFilter(this);
    // Address boxes show their hex digits in upper case, as the PC box does.
    for (QLineEdit* e : {txtInlineAsmAddr_, txtCtrlAdd_, txtLabelAdd_})
        connect(e, &QLineEdit::textChanged, this, [this, e] { UpperCaseInPlace(e); });

    connect(cmdSwitch_, &QPushButton::clicked, this, &MainWindow::OnSwitchClicked);
    connect(txtRegPC_, &QLineEdit::textChanged, this, &MainWindow::OnPcChanged);
    connect(txtStart_, &QLineEdit::textChanged, this, &MainWindow::OnStartChanged);
    connect(txtHexdisp_, &HexViewWidget::CharacterTyped, this, &MainWindow::OnHexTyped);
    // "Who wrote this?" on a byte: back in history to the instruction that wrote it last.
    connect(txtHexdisp_, &HexViewWidget::ContextMenuAt, this, [this](int position, QPoint at) {
        // A position that maps to no byte opens no menu. exec blocks until the menu closes and
        // returns null when it is dismissed, so WhoWrote runs just for a real choice; without
        // history the entry is disabled and cannot be chosen.
        const auto address = HexViewByteAt(ReadStartBox(Std(txtStart_->text())), position);
        if (!address || debug_ == nullptr) return;
        QMenu menu(this);
        QAction* who = menu.addAction(QStringLiteral("Who wrote this?"));
        who->setToolTip(QStringLiteral("Go back in history to the last instruction that wrote this byte"));
        who->setEnabled(bench_->HistoryOn());
        if (menu.exec(at) == who) debug_->WhoWrote(*address);
    });
    connect(cmdSingleStep_, &QPushButton::clicked, this, &MainWindow::OnSingleStep);
    connect(cmdMultiStep_, &QPushButton::clicked, this, &MainWindow::OnMultiStep);
    connect(chkCpm_, &QCheckBox::toggled, this, &MainWindow::OnCpmToggled);
    // Qt calls slots in the order they were connected, so UpperCaseInPlace has already run when
    // OnCtrlAddChanged and OnLabelAddChanged see their boxes.
    connect(txtCtrlAdd_, &QLineEdit::textChanged, this, &MainWindow::OnCtrlAddChanged);
    connect(txtCtrlWord_, &QLineEdit::textChanged, this, &MainWindow::OnCtrlWordChanged);
    connect(txtLabelAdd_, &QLineEdit::textChanged, this, &MainWindow::OnLabelAddChanged);
    connect(txtSaveStart_, &QLineEdit::textChanged, this, &MainWindow::OnSaveStartChanged);
    connect(txtSaveEnd_, &QLineEdit::textChanged, this, &MainWindow::OnSaveEndChanged);
    connect(cmdLoadCPM_, &QPushButton::clicked, this, &MainWindow::OnLoadCpm);
    connect(cmdLoadBin_, &QPushButton::clicked, this, &MainWindow::OnLoadBin);
    connect(cmdLoadHEX_, &QPushButton::clicked, this, &MainWindow::OnLoadHex);
    connect(cmdSaveCPM_, &QPushButton::clicked, this, [this] { OnSave(ImageKind::Cpm); });
    connect(cmdSaveBin_, &QPushButton::clicked, this, [this] { OnSave(ImageKind::Bin); });
    connect(cmdSaveHex_, &QPushButton::clicked, this, [this] { OnSave(ImageKind::Hex); });
    connect(cmdSaveSource_, &QPushButton::clicked, this, &MainWindow::OnSaveSource);
    connect(cmdSelSOurce_, &QPushButton::clicked, this, &MainWindow::OnSelectSource);
    connect(cmdAssembleFile_, &QPushButton::clicked, this, &MainWindow::OnAssembleFile);
}

// The debugger: its window and its keys, which work from every window. The
// windows meet only on the workbench's hub: this one listens first.
void MainWindow::BuildDebugger() {
    bench_->hub.Listen([this](const Changes& c) { OnChanges(c); });
    debug_ = new DebugWindow(*bench_, this);
    debug_->AddShortcuts(this);
    // Keeps the workbench's copy of the selected line in step with the caret, so that code holding
    // just the workbench can read it. RenderPane sets it too, since new text can put another
    // address under a caret that has not moved.
    connect(txtDissasm_, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { bench_->paneLine = PaneSelectedAddress(); });
    // Qt delivers mouse and wheel events to the viewport and key events to the edit itself, so
    // eventFilter has to watch both.
    txtDissasm_->viewport()->installEventFilter(this);
    txtDissasm_->installEventFilter(this);
    txtDissasm_->setToolTip(QStringLiteral("Double-click or F9: breakpoint on a line; F4: run to the selected line; "
                                           "wheel, Page Up/Down: scroll the pane; Ctrl+G: go to an address or "
                                           "symbol; Home: back to PC"));
    auto* f9 = new QShortcut(QKeySequence(QStringLiteral("F9")), this);
    f9->setContext(Qt::ApplicationShortcut);
    connect(f9, &QShortcut::activated, this, [this] { ToggleBreakpointAtCursor(); });
}

// Go to: from the main window and the Debug window (not application wide:
// the console window takes Ctrl+G as a key for the program).
void MainWindow::BuildGoToBox() {
    for (QWidget* window : {static_cast<QWidget*>(this), static_cast<QWidget*>(debug_)}) {
        auto* s = new QShortcut(QKeySequence(QStringLiteral("Ctrl+G")), window);
        connect(s, &QShortcut::activated, this, &MainWindow::ShowGoToBox);
    }
    goToBox_ = new QDialog(this);
    goToBox_->setObjectName(QStringLiteral("dlgGoTo"));
    goToBox_->setWindowTitle(QStringLiteral("Go to"));
    goToBox_->setModal(false);
    auto* layout = new QVBoxLayout(goToBox_);
    auto* prompt = new QLabel(QStringLiteral("Address or symbol (Enter: list the pane from there; Esc: close)"), goToBox_);
    txtGoTo_ = new QLineEdit(goToBox_);
    txtGoTo_->setObjectName(QStringLiteral("txtGoTo"));
    txtGoTo_->setToolTip(QStringLiteral("Hex address (1234, 0x1234, $1234, 1234H) or a symbol; PC is not "
                                        "changed (Ctrl+G)"));
    lblGoToError_ = new QLabel(goToBox_);
    lblGoToError_->setObjectName(QStringLiteral("lblGoToError"));
    lblGoToError_->setStyleSheet(QStringLiteral("color: #b00000;"));
    layout->addWidget(prompt);
    layout->addWidget(txtGoTo_);
    layout->addWidget(lblGoToError_);
    connect(txtGoTo_, &QLineEdit::returnPressed, this, [this] { GoTo(txtGoTo_->text()); });
}

void MainWindow::FitClientToScreen() {
    const Size2 minimum{TwipsToPixels(kMinWidth, logicalDpiX()), TwipsToPixels(kMinHeight, logicalDpiY())};
    const Size2 initial{TwipsToPixels(15500, logicalDpiX()), TwipsToPixels(9500, logicalDpiY())};
    Size2 available;
    if (const QScreen* s = screen()) available = {s->availableGeometry().width(), s->availableGeometry().height()};
    Size2 frame;
    // The frame of a window not yet shown is unknown, so the first call, from BuildControls,
    // passes a zero frame; showEvent calls again with the real one.
    if (isVisible()) frame = {frameGeometry().width() - width(), frameGeometry().height() - height()};
    const ScreenFit fit = FitToScreen(minimum, initial, available, frame);
    // The client is never smaller than its controls (shown or not) and a
    // margin; below that it scrolls. On a large enough screen the window's
    // minimum keeps it larger, so no scroll bar shows.
    QWidget* client = scroller_->widget();
    QRect used;
    // Direct children are enough: deeper ones, such as the radio buttons, have coordinates
    // relative to their own parent and would distort the union.
    for (const QWidget* c : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) used |= c->geometry();
    client->setMinimumSize(used.right() + TwipsToPixels(120, logicalDpiX()), used.bottom() + TwipsToPixels(120, logicalDpiY()));
    setMinimumSize(fit.Minimum.Width, fit.Minimum.Height);
    initialSize_ = QSize(fit.Initial.Width, fit.Initial.Height);
    // Shrinks a window that is already larger than the fitted size; a side that fits keeps its
    // length.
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
    // If this changes the text, OnStartChanged redraws the hex view. The box is built with 0000 in
    // it, so here no signal comes, and the DisplayHex below does the first drawing.
    txtStart_->setText(QStringLiteral("0000"));
    resize(initialSize_);

    LayOutPanel(kPanelExecute);
    txtInlineAsmAddr_->setText(QStringLiteral("0000"));
    // Placed after LayOutPanel, which sets buttons by their table rows. The save buttons then stay
    // off until a save range box changes or a later layout turns them on.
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
    // Qt emits textChanged when the text really differs. OnPcChanged then finds the box equal to
    // PC and, with no PC error on show, redraws the pane without publishing a move.
    txtRegPC_->setText(QString::fromLatin1(regTexts_.pc.data(), 4));
    ShowRegisterMarks();
}

void MainWindow::DisplayHex() {
    // ShowText can move the caret, above all when it resets the whole text, so the caret is kept
    // as a model position and put back. The marks come last, as they are placed in the new text.
    const int caret = txtHexdisp_->ModelCaret();
    hexModel_.Render(bench_->machine.Mem, ReadStartBox(Std(txtStart_->text())));
    txtHexdisp_->ShowText(hexModel_.Text());
    txtHexdisp_->SetModelCaret(caret);
    ShowHexMarks();
}

void MainWindow::DisplayAssembly() {
    // A normal redraw drops a scrolled view and lists from PC again. ScrollPane and ShowInPane
    // call RenderPane directly to keep their origin.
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
    bench_->paneLine = PaneSelectedAddress();
}

// --- Changes ---------------------------------------------------------------

void MainWindow::Publish(const Changes& changes) { bench_->hub.Publish(changes); }

// Every window's operations end here: this window redraws what they changed.
void MainWindow::OnChanges(const Changes& c) {
    if (c.Running) {
        // Only the registers and the CP/M console redraw while a run goes on.
        DisplayRegs();
        DisplayConsole();
        return;
    }
    // Each full redraw includes its marks, so the else branches serve changes that touch marks
    // alone. Registers come before FollowPc, which copies the PC box, and StartBox before Memory,
    // so the hex view is drawn at its new address.
    if (c.Console) DisplayConsole();
    if (c.ShowConsole) {
        console_->SetDriveA(QString::fromStdString(CpmDriveA(*bench_)));
        console_->ShowWindow();
    }
    if (c.Registers) DisplayRegs();
    else if (c.Marks) ShowRegisterMarks();
    if (c.Pane) DisplayAssembly();
    else if (c.Breakpoints || c.PaneTint) ShowMarkers();
    if (c.StartBox) txtStart_->setText(Qs(*c.StartBox));
    if (c.Memory) DisplayHex();
    else if (c.Marks) ShowHexMarks();
    if (c.FollowPc) txtInlineAsmAddr_->setText(txtRegPC_->text());
    // Comes last, so it replaces messages that the box handlers above may have shown.
    if (c.Status) Status(*c.Status, c.StatusError);
}

namespace {

std::optional<std::uint16_t> LineAddress(const QTextBlock& block) {
    if (!block.isValid()) return std::nullopt;
    return PaneLineAddress(Std(block.text()));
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
    // While profiling is on, the lines that ran are tinted by their T-states.
    const Profiler* heat = bench_->ProfileOn() ? bench_->profiler.get() : nullptr;
    const std::uint64_t busiest = heat ? BusiestTStates(*heat) : 0;
    for (QTextBlock b = txtDissasm_->document()->begin(); b.isValid(); b = b.next()) {
        const std::optional<std::uint16_t> at = LineAddress(b);
        if (!at) continue;
        // From PC the first line is PC's; scrolled away, the first line
        // that starts at PC, if the view shows one.
        const bool isPc = *at == pc && (paneNav_.Away() ? !pcMarked : b.blockNumber() == 0);
        // Once a line is marked as PC's, later lines with the same address are not, so at most one
        // PC line shows.
        pcMarked = pcMarked || isPc;
        const auto bp = dbg.Breakpoints().find(*at);
        auto colour = PaneLineColour(isPc, bp == dbg.Breakpoints().end() ? nullptr : &bp->second);
        // PC and breakpoint colours win: heat is tried when PaneLineColour gives none, and a line
        // left without a colour gets no selection.
        if (!colour && heat) colour = HeatColour(heat->At(*at).tstates, busiest);
        if (!colour) continue;
        marks.append(LineMark(b, static_cast<QRgb>(*colour)));
    }
    txtDissasm_->setExtraSelections(marks);
}

void MainWindow::ToggleBreakpointAtCursor() { Publish(ToggleBreakpointAt(*bench_, PaneSelectedAddress())); }

// --- The pane as a temporary view and the change marks ----------------------

void MainWindow::ScrollPane(int lines) {
    // With no room for a line there is nothing to scroll. RenderPane is called and not
    // DisplayAssembly, which would send the view back to PC.
    if (PaneLines() == 0) return;
    paneNav_.Scroll(bench_->machine.Mem, bench_->annotations, bench_->machine.State.PC, lines);
    RenderPane();
    ShowPaneAway();
}

void MainWindow::PaneBackToPc() {
    DisplayAssembly();
    Status(PaneAtPcText(bench_->machine.State.PC));
}

void MainWindow::ShowPaneAway() {
    const std::uint16_t origin = PaneOrigin();
    Status(PaneAwayText(origin, bench_->annotations.Name(origin), bench_->machine.State.PC));
}

void MainWindow::ShowGoToBox() {
    if (bench_->running) return;
    lblGoToError_->clear();
    txtGoTo_->selectAll();
    goToBox_->show();
    goToBox_->raise();
    goToBox_->activateWindow();
    txtGoTo_->setFocus();
}

bool MainWindow::GoTo(const QString& text) {
    const ValueResult<std::uint16_t> at = ParseGoTo(Std(text), bench_->annotations);
    // A bad address leaves the box open with its text for correction, and the error shows there
    // and on the status line. On success the box is hidden before ShowInPane moves the focus to
    // the pane.
    if (!at.Ok) {
        lblGoToError_->setText(Qs(at.Error));
        Status(at.Error, true);
        return false;
    }
    lblGoToError_->clear();
    goToBox_->hide();
    ShowInPane(at.Value);
    return true;
}

void MainWindow::ShowInPane(std::uint16_t address) {
    // This moves the view and leaves PC as it is. The next DisplayAssembly, from Home or a
    // published pane change, lists from PC again.
    paneNav_.SetOrigin(address);
    RenderPane();
    ShowPaneAway();
    activateWindow();
    txtDissasm_->setFocus();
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

void MainWindow::ClearMemory() { Publish(ClearAll(*bench_)); }

QString MainWindow::StatusText() const { return statusBar()->currentMessage(); }

void MainWindow::Status(const std::string& message, bool error) {
    // A new message ends the PC error state, so a caller that wants the flag set must do so after
    // this call, as OnPcChanged does. The style sheet is touched when the error state flips, not
    // with each message.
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
    // A taller pane takes more lines, so it is rendered again; this also takes a scrolled view
    // back to PC.
    DisplayAssembly();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    listing_->close();
    console_->close();
    debug_->close();
    profile_->close();
    QMainWindow::closeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched != this && static_cast<QWidget*>(watched)->isWindow() &&
        watched->parent() == this)
        PlaceOnFirstShow(static_cast<QWidget*>(watched));
    // The caret moves to the clicked line first, since ToggleBreakpointAtCursor works from the
    // caret. Returning true keeps the edit from selecting a word.
    if (event->type() == QEvent::MouseButtonDblClick && watched == txtDissasm_->viewport()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        txtDissasm_->setTextCursor(txtDissasm_->cursorForPosition(mouse->position().toPoint()));
        ToggleBreakpointAtCursor();
        return true;
    }
    if (event->type() == QEvent::Wheel && watched == txtDissasm_->viewport()) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->angleDelta().y() == 0) return false;  // sideways: the scroll bar's
        // The event is consumed even when it comes to 0 lines, so the edit does not scroll its own
        // text.
        const int lines = paneNav_.WheelLines(wheel->angleDelta().y(), QApplication::wheelScrollLines());
        if (lines != 0) ScrollPane(lines);
        return true;
    }
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The edit's own paging would move within the text it holds, so these keys render another part
    // of the program instead. A page is the number of lines that fit: with 28 lines, Page Up
    // scrolls by -28. Other keys go on to the edit.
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
    // The range counts as empty when both boxes are; with 0100 in the start box and nothing in the
    // end box, UnlessRangeEmpty enables the control.
    const bool rangeEmpty = txtSaveStart_->text().isEmpty() && txtSaveEnd_->text().isEmpty();
    const auto rows = PanelControls();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QWidget* w = panelWidgets_[i];
        // Row i describes panelWidgets_[i], and the pointer is used without a test, so the
        // controls must be built before this runs. Keep leaves a state as other code set it.
        const PanelState& on = rows[i].on[panelIndex];
        if (on.visible != Visibility::Keep) w->setVisible(on.visible == Visibility::Show);
        switch (on.enabled) {
        case Enabling::Enable: w->setEnabled(true); break;
        case Enabling::Disable: w->setEnabled(false); break;
        case Enabling::UnlessRangeEmpty: w->setEnabled(!rangeEmpty); break;
        case Enabling::Keep: break;
        }
    }
    cmdSwitch_->setText(Qs(SwitchCaption(panelIndex)));
}

void MainWindow::OnAnnotationButton(int which) {
    const Changes c = AnnotationFileButton(*bench_, which, *dialogs_);
    // An empty paneShown_ makes RenderPane's comparison fail for any listing with text, so it has
    // to be cleared before Publish.
    if (c.Pane) paneShown_.clear();  // the pane is laid out afresh for the new table
    Publish(c);
}

void MainWindow::OnSwitchClicked() {
    panelIndex_ = NextPanel(panelIndex_);
    LayOutPanel(panelIndex_);
}

// --- Register panel: PC box ------------------------------------------------

void MainWindow::OnPcChanged() {
    // updating_ is set while this handler rewrites the box itself; without it the inner
    // textChanged would run the handler a second time.
    if (updating_) return;
    const QString text = txtRegPC_->text();
    const PcBoxChange change = OnPcBoxChanged(Std(text));
    if (Qs(change.Text) != text) {
        // setText puts the caret at the end, so it is saved and restored for typing in the middle
        // of the number.
        const int caret = txtRegPC_->cursorPosition();
        updating_ = true;
        txtRegPC_->setText(Qs(change.Text));
        txtRegPC_->setCursorPosition(caret);
        updating_ = false;
    }
    // A readable value moves PC if it differs. It is also published when it equals PC but an error
    // is on show, so that error can be replaced: spoil a digit, then type the old one back. When a
    // redraw wrote the box and no error is showing, neither holds and no move is published, which
    // ends the loop that starts in DisplayRegs.
    if (change.Pc && (*change.Pc != bench_->machine.State.PC || pcErrorShown_)) {
        Publish(MovePc(*bench_, *change.Pc, pcErrorShown_));
    } else if (change.Pc) {
        ShowRegisterMarks();  // the box shows PC as it is (a redraw wrote it)
    } else if (const auto problem = PcBoxProblem(change.Text, bench_->machine.State.PC)) {
        Status(*problem, true);
        // Set after Status, which clears it.
        pcErrorShown_ = true;
    }
    DisplayAssembly();
}

bool MainWindow::OnPcKey(QKeyEvent* key) {
    const auto step = StepKeyOf(key);
    if (!step) return false;
    // The key is used up even where StepPcBox gives no new text. Writing the box runs OnPcChanged,
    // which does the actual move; the caret then goes behind the fourth digit.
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
    const QString upper = Qs(UpperBoxText(Std(text)));
    if (upper != text) {
        const int caret = txtStart_->cursorPosition();
        updating_ = true;
        txtStart_->setText(upper);
        txtStart_->setCursorPosition(caret);
        updating_ = false;
    }
    // A problem is reported, but the view is still drawn from whatever address ReadStartBox makes
    // of the text.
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
    // The model handles the key against memory and reports what the window has to redo. The start
    // address is read here, before ScrollTo can change the box.
    const HexView::KeyResult r = hexModel_.KeyPress(bench_->machine.Mem, ReadStartBox(Std(txtStart_->text())), caret,
                                                    ch.unicode());
    if (r.Rebuild) DisplayHex();
    if (r.ReplacedAt) {
        txtHexdisp_->OverwriteAt(*r.ReplacedAt, QChar(hexModel_.Text()[static_cast<std::size_t>(*r.ReplacedAt)]));
        ShowHexMarks();  // a byte typed over is no longer what the step left
    }
    if (r.RedrawPane) Publish(HexByteTyped(true));
    // Writing the box redraws the view through OnStartChanged and restores the old caret, so the
    // model's caret has to be set after it.
    if (r.ScrollTo) txtStart_->setText(Qs(AddressBoxText(*r.ScrollTo)));
    txtHexdisp_->SetModelCaret(r.Caret);
}

// --- Execution -------------------------------------------------------------

void MainWindow::OnSingleStep() { Publish(StepOnce(*bench_)); }

void MainWindow::OnMultiStep() { Publish(StepMany(*bench_, Std(txtNumSteps_->text()))); }

// --- CP/M environment and console window ---------------------------------

void MainWindow::OnCpmToggled(bool on) { Publish(TurnCpm(*bench_, on)); }

void MainWindow::OnConsoleKey(unsigned char byte) {
    Publish(TypeKey(*bench_, byte));
    EndConsoleKey(*bench_);
}

void MainWindow::DisplayConsole() {
    WindowConsole& c = bench_->cpm.console;
    // The flag spares a redraw when the console has not changed since the last call; during a run
    // OnChanges comes here with each progress report.
    if (!c.changed) return;
    c.changed = false;
    const std::u16string text = c.screen.Text();
    console_->SetScreen(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())), c.screen.Row(),
                        c.screen.Column());
}

// --- Annotation editors ----------------------------------------------------

void MainWindow::OnCtrlAddChanged() {
    // Clearing a filled letter box runs OnCtrlWordChanged with an empty letter, and that ends by
    // focusing the address box. So the clearing comes first, and a fourth digit then moves the
    // focus to the letter.
    txtCtrlWord_->setText(QString());
    if (txtCtrlAdd_->text().size() == 4) txtCtrlWord_->setFocus();
}

void MainWindow::OnCtrlWordChanged() {
    if (updating_) return;
    const QString letter = txtCtrlWord_->text();
    // The letter is handed on as soon as it is typed, without Enter. EditControlLetter may give
    // back another text for the box; writing that is guarded so the edit is not made twice.
    const ControlLetterOutcome r = EditControlLetter(*bench_, Std(txtCtrlAdd_->text()), Std(letter));
    if (Qs(r.Text) != letter) {
        updating_ = true;
        txtCtrlWord_->setText(Qs(r.Text));
        updating_ = false;
    }
    Publish(r.changes);
    txtCtrlAdd_->setFocus();
}

void MainWindow::OnLabelAddChanged() {
    // The name box has no textChanged handler in ConnectHandlers, so clearing it edits no symbol;
    // a name is handed on by Enter in OnLabelNameKey.
    txtLabelName_->setText(QString());
    if (txtLabelAdd_->text().size() == 4) txtLabelName_->setFocus();
}

bool MainWindow::OnLabelNameKey(QKeyEvent* key) {
    if (!IsEnter(key)) return false;
    const Changes c = EditSymbolName(*bench_, Std(txtLabelAdd_->text()), Std(txtLabelName_->text()));
    txtLabelName_->setText(QString());
    Publish(c);
    txtLabelAdd_->setFocus();
    return true;
}

// --- Save range boxes ------------------------------------------------------

void MainWindow::OnSaveStartChanged() {
    if (updating_) return;
    // The same guard as in OnPcChanged: the rewritten text must not run the handler again. The
    // call below reads the box anew and so sees the normalised text.
    const QString norm = Qs(NormaliseSaveBox(Std(txtSaveStart_->text())));
    if (norm != txtSaveStart_->text()) {
        updating_ = true;
        txtSaveStart_->setText(norm);
        updating_ = false;
    }
    // The qualified name is needed because this member function hides the free function of the
    // same name. The result can turn buttons on but not off; a button stays on until a layout
    // disables it.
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

void MainWindow::OnLoadCpm() { Publish(LoadWithDialog(ImageKind::Cpm)); }
void MainWindow::OnLoadBin() { AfterImageLoad(LoadWithDialog(ImageKind::Bin)); }
void MainWindow::OnLoadHex() { AfterImageLoad(LoadWithDialog(ImageKind::Hex)); }

void MainWindow::OnSave(ImageKind kind) {
    Publish(SaveImageFile(*bench_, kind, Std(txtSaveStart_->text()), Std(txtSaveEnd_->text()), *dialogs_));
}

void MainWindow::OnSaveSource() {
    Publish(SaveSourceRange(*bench_, Std(txtSaveStart_->text()), Std(txtSaveEnd_->text()), *dialogs_));
}

// --- Assembler -------------------------------------------------------------

ObjectFormat MainWindow::SelectedFormat() const {
    if (optCPMcom_->isChecked()) return ObjectFormat::Com;
    if (optBINbin_->isChecked()) return ObjectFormat::Bin;
    return ObjectFormat::Hex;
}

void MainWindow::OnSelectSource() {
    if (const auto path = dialogs_->Open(kSourceFileFilter)) {
        // The object name follows the format selected at this moment. When none is derived, the
        // object box keeps its text.
        const DerivedFileNames names = DeriveAssemblyFileNames(*path, SelectedFormat());
        txtAsmSource_->setText(PathText(*path));
        txtAsmList_->setText(PathText(names.ListingPath));
        if (names.ObjectPath) txtAsmObj_->setText(PathText(*names.ObjectPath));
        cmdAssembleFile_->setVisible(true);
        recent_.Add(*path);
    }
    // Runs after a cancelled dialog too, although the file name boxes keep their old texts then.
    listing_->SetText(QString());
}

void MainWindow::OnAssembleFile() { ShowAssemblyOutcome(AssembleSourceFile(*bench_, AssemblyRequest(chkShowAssembly_->isChecked()))); }

// The Assembler panel's boxes as a request; the listing window shows, empty,
// when the listing is to be shown.
FileAssemblyRequest MainWindow::AssemblyRequest(bool show) {
    if (show) listing_->ShowWindow();
    lblAsmStatus_->setText(QStringLiteral("Assembling"));
    // An ordinary update would wait for the event loop, which gets no turn before the assembler is
    // called; repaint draws the label at once.
    lblAsmStatus_->repaint();
    listing_->SetText(QString());

    FileAssemblyRequest request;
    request.SourcePath = PathOf(txtAsmSource_->text());
    request.ListingPath = PathOf(txtAsmList_->text());
    request.ObjectPath = PathOf(txtAsmObj_->text());
    request.Format = SelectedFormat();
    request.ShowAssembly = show;
    return request;
}

void MainWindow::ShowAssemblyOutcome(const FileAssemblyOutcome& r) {
    if (r.ListingText) listing_->ShowListing(Qs(*r.ListingText));
    // Writing a changed address to the box moves PC through OnPcChanged. The outcome's own changes
    // are published last, so a status message in them is the one that stays.
    if (r.PcBox) txtRegPC_->setText(Qs(*r.PcBox));
    lblAsmStatus_->setText(Qs(r.Label));
    // The label keeps its text; errors in the listing show in red, counted beside it.
    const bool failed = r.ErrorCount > 0 || r.Label != "Assembly Complete";
    lblAsmStatus_->setStyleSheet(failed ? QStringLiteral("color: #b00000;") : QString());
    lblAsmErrors_->setText(Qs(ListingErrorsText(r.ErrorCount)));
    Publish(r.changes);
}

bool MainWindow::OnImmediateKey(QKeyEvent* key) {
    ImmediateBoxKey(*bench_);
    if (!IsEnter(key)) return false;
    AssembleImmediateLine();
    activateWindow();
    txtAsmImmed_->setFocus();
    return true;
}

void MainWindow::UpperCaseInPlace(QLineEdit* box) {
    const QString text = box->text();
    const QString upper = Qs(UpperBoxText(Std(text)));
    if (upper == text) return;
    const int caret = box->cursorPosition();
    // Blocks the box's signals for the rewrite, where other handlers use updating_, because more
    // slots are connected to the same signal. Those slots still run once for the typed change,
    // after this one.
    const QSignalBlocker quiet(box);
    box->setText(upper);
    box->setCursorPosition(caret);
}

void MainWindow::AssembleImmediateLine() {
    const ImmediateOutcome r = AssembleTypedLine(*bench_, Std(txtInlineAsmAddr_->text()), Std(txtAsmImmed_->text()));
    // When the line does not assemble, both boxes keep their text for correction and just the
    // changes are published. On success the address box takes the address the outcome gives and
    // the typing box is emptied for the next line.
    if (r.Assembled) {
        listing_->ShowWindow();  // without taking the keyboard from the typing box
        listing_->Append(Qs(r.ListingLine));
        txtInlineAsmAddr_->setText(Qs(r.AddressBox));
        txtAsmImmed_->clear();
    }
    Publish(r.changes);
}

}  // namespace tolvar
