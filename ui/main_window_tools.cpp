// The main window's additions in free space: Assemble and Go, the keys and
// commands window, the Profile window, Export Source, Clear Annotations, the hex view's tools,
// Recent Files and files opened by name or dropped, and where companion
// windows first appear. The rules are in workbench/window_tools.h.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/companion_windows.h"
#include "ui/debug_window.h"
#include "ui/main_window.h"
#include "ui/profile_window.h"
#include "workbench/assembly_names.h"
#include "workbench/box_texts.h"
#include "workbench/key_list.h"

namespace tolvar {

namespace {

// Std and Qs convert text as UTF-8, while PathText and PathOf go through Qt's file name encoding.
// A path handed to the workbench must use the second pair, or a name with non-ASCII letters may
// not match the file on disk.
std::string Std(const QString& s) { return s.toStdString(); }
QString Qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string PathOf(const QString& text) { return QFile::encodeName(text).toStdString(); }

// The keys and commands window: every shortcut, and the added controls'.
QWidget* MakeKeysWindow(QWidget* parent) {
    // Qt::Window makes this a separate top-level window although it has a parent; the parent still
    // owns it and deletes it.
    auto* w = new QWidget(parent, Qt::Window);
    w->setObjectName(QStringLiteral("frmKeys"));
    w->setWindowTitle(QStringLiteral("Keys and Commands"));
    auto* layout = new QVBoxLayout(w);
    auto* table = new QTableWidget(0, 3, w);
    table->setObjectName(QStringLiteral("tblKeys"));
    table->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("What it does"), QStringLiteral("Where")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    const auto add = [table](std::string_view keys, std::string_view action, std::string_view where) {
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem(Qs(keys)));
        table->setItem(row, 1, new QTableWidgetItem(Qs(action)));
        table->setItem(row, 2, new QTableWidgetItem(Qs(where)));
    };
    for (const KeyEntry& k : KeyList()) add(k.keys, k.action, k.where);
    // BuildTools makes its shortcuts from this same ControlHelps table, so a changed entry changes
    // both the key and its row here.
    for (const ControlHelp& h : ControlHelps()) add(h.shortcut, h.tooltip, "every window");
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);
    auto* note = new QLabel(QStringLiteral("Command line: tolvar FILE opens a .com, .bin, .hex, .ihx or assembly "
                                           "source; tolvar-cli runs, assembles and disassembles without the window."),
                            w);
    note->setWordWrap(true);
    layout->addWidget(note);
    w->resize(760, 520);
    return w;
}

// The file dialogs, remembering the last file chosen to open.
class RememberingDialogs : public FileDialogs {
public:
    // Keeps a reference, so the wrapped dialogs must outlive this object; LoadWithDialog uses it
    // as a local for one load.
    explicit RememberingDialogs(FileDialogs& inner) : inner_(inner) {}
    // Stores and returns the answer in one step. A cancelled dialog stores an empty optional,
    // which also replaces an earlier choice.
    std::optional<std::string> Open(std::string_view filter) override { return opened = inner_.Open(filter); }
    std::optional<std::string> Save(std::string_view filter) override { return inner_.Save(filter); }
    std::optional<std::string> opened;

private:
    FileDialogs& inner_;
};

Rect RectOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

}  // namespace

// Finds controls by objectName, so it must run after they are built. The Debug, listing and
// console windows must exist too, because the event filter is installed on them at the end.
void MainWindow::BuildTools() {
    const auto find = [this](std::string_view name) { return findChild<QWidget*>(Qs(name)); };
    for (const ControlHelp& h : ControlHelps()) {
        QWidget* w = find(h.name);
        if (!w) continue;
        w->setToolTip(Qs(h.tooltip) + QStringLiteral(" (") + Qs(h.shortcut) + QStringLiteral(")"));
        // Application-wide, so they work whichever panel shows.
        auto* s = new QShortcut(QKeySequence(Qs(h.shortcut)), this);
        s->setContext(Qt::ApplicationShortcut);
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            // Going through click() gives the key the same handler as the mouse, and a disabled
            // button ignores both.
            connect(s, &QShortcut::activated, b, &QPushButton::click);
        } else {
            connect(s, &QShortcut::activated, w, [w] {
                // The shortcut can fire while a companion window is active, so the control's
                // window is activated first; focus alone would not bring the keyboard to it.
                w->window()->activateWindow();
                w->setFocus();
            });
        }
    }
    lblAsmErrors_ = findChild<QLabel*>(QStringLiteral("lblAsmErrors"));
    lblAsmErrors_->setStyleSheet(QStringLiteral("color: #b00000;"));
    txtHexTool_ = findChild<QLineEdit*>(QStringLiteral("txtHexTool"));
    txtHexTool_->setPlaceholderText(QStringLiteral("Address, bytes or START END BYTES"));
    const auto button = [this](const char* name) { return findChild<QPushButton*>(QString::fromLatin1(name)); };
    connect(button("cmdAssembleGo"), &QPushButton::clicked, this, &MainWindow::OnAssembleAndGo);
    connect(button("cmdKeys"), &QPushButton::clicked, this, &MainWindow::ShowKeys);
    connect(button("cmdExportSource"), &QPushButton::clicked, this, &MainWindow::OnExportSource);
    connect(button("cmdClearAnnotations"), &QPushButton::clicked, this, &MainWindow::OnClearAnnotations);
    connect(button("cmdRecent"), &QPushButton::clicked, this, &MainWindow::ShowRecentMenu);
    connect(button("cmdHexGoTo"), &QPushButton::clicked, this,
            [this] { Publish(HexGoTo(*bench_, Std(txtHexTool_->text()))); });
    connect(button("cmdHexFind"), &QPushButton::clicked, this, [this] {
        // A start box that cannot be read as hex makes the search begin at address 0.
        const std::uint16_t start = ReadHexBox(Std(txtStart_->text())).value_or(0);
        Publish(HexFind(*bench_, Std(txtHexTool_->text()), start));
    });
    connect(button("cmdHexFill"), &QPushButton::clicked, this,
            [this] { Publish(HexFill(*bench_, Std(txtHexTool_->text()))); });
    connect(button("cmdClearMemory"), &QPushButton::clicked, this, [this] {
        Publish(ClearAll(*bench_));
        Status("Memory cleared to 00, annotations removed");
    });
    keys_ = MakeKeysWindow(this);
    // Set here, so a replacement must be assigned after this has run. Yes is the default button,
    // so Enter keeps the names; any result other than Yes counts as dropping them.
    keepNames = [this](const std::string& question) {
        return QMessageBox::question(this, QStringLiteral("Tolvar"), Qs(question),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
    };
    profile_ = new ProfileWindow(*bench_, *dialogs_, this);
    profile_->showInPane = [this](std::uint16_t address) { ShowInPane(address); };
    auto* showProfile = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+P")), this);
    showProfile->setContext(Qt::ApplicationShortcut);
    connect(showProfile, &QShortcut::activated, profile_, &ProfileWindow::ShowWindow);
    recentMenu_ = new QMenu(this);
    recentMenu_->setObjectName(QStringLiteral("mnuRecent"));
    setAcceptDrops(true);
    // Needs all five pointers set, which is why it follows the creation of keys_ and profile_.
    // From here on the companions' events pass through MainWindow::eventFilter.
    for (QWidget* companion : {static_cast<QWidget*>(debug_), static_cast<QWidget*>(listing_), keys_,
                               static_cast<QWidget*>(console_), static_cast<QWidget*>(profile_)})
        companion->installEventFilter(this);
}

// --- Assemble and Go ---------------------------------------------------------

void MainWindow::OnAssembleAndGo() {
    // Leaves before anything is assembled while a program runs, so RunOrStop below is not reached
    // during a run.
    if (debug_->Running()) return;
    const FileAssemblyOutcome r = AssembleAndGo(*bench_, AssemblyRequest(true));
    // The outcome is shown before Go is tested, so a failed assembly is reported as well.
    ShowAssemblyOutcome(r);
    if (!r.Go) return;
    if (!debug_->isVisible()) debug_->show();
    debug_->RunOrStop();
}

// --- Keys, Export Source, Clear Annotations ------------------------------------

void MainWindow::ShowKeys() {
    keys_->show();
    keys_->raise();
    keys_->activateWindow();
}

void MainWindow::OnExportSource() {
    const Changes c = ExportSourceRange(*bench_, Std(txtSaveStart_->text()), Std(txtSaveEnd_->text()), *dialogs_);
    // Cleared before Publish, because publishing is what leads to the redraws.
    if (c.Pane) paneShown_.clear();
    Publish(c);
}

void MainWindow::OnClearAnnotations() {
    paneShown_.clear();
    Publish(ClearAnnotations(*bench_));
}

// --- Files by name: command line, drop, Recent Files ---------------------------

void MainWindow::OpenFile(const QString& path) {
    const std::string p = PathOf(path);
    const FileKind kind = KindOfPath(p);
    Changes c;
    // Cpm and Unknown go on to the shared ending below the switch. Bin and Hex return through
    // AfterImageLoad, which may ask about names and publishes itself; Source returns after
    // assembling.
    switch (kind) {
    case FileKind::Cpm: c = LoadImagePath(*bench_, ImageKind::Cpm, p); break;
    case FileKind::Bin:
    case FileKind::Hex:
        c = LoadImagePath(*bench_, kind == FileKind::Bin ? ImageKind::Bin : ImageKind::Hex, p);
        if (c.Memory) recent_.Add(p);
        return AfterImageLoad(c);
    case FileKind::Source: {
        const DerivedFileNames names = DeriveAssemblyFileNames(p, SelectedFormat());
        txtAsmSource_->setText(PathText(p));
        txtAsmList_->setText(PathText(names.ListingPath));
        // Without a derived object path the object box keeps the text it had.
        if (names.ObjectPath) txtAsmObj_->setText(PathText(*names.ObjectPath));
        while (panelIndex_ != kPanelAssembler) OnSwitchClicked();
        OnAssembleFile();
        // Added whether or not the assembly succeeded, so a source with errors can be reopened
        // from the menu.
        recent_.Add(p);
        return;
    }
    case FileKind::Unknown:
        c = Changes::Message(Std(QStringLiteral("Cannot open %1: not a .com, .bin, .hex, .ihx or assembly source file")
                                     .arg(path)),
                             true);
        break;
    }
    if (c.Memory) recent_.Add(p);  // loaded (a warning included)
    Publish(c);
}

Changes MainWindow::LoadWithDialog(ImageKind kind) {
    RememberingDialogs dialogs(*dialogs_);
    Changes c = LoadImageFile(*bench_, kind, dialogs);
    // Needs both a chosen file and changed memory, so a cancelled dialog or a load that changed
    // nothing leaves the list alone. Publishing is left to the caller.
    if (c.Memory && dialogs.opened) recent_.Add(*dialogs.opened);
    return c;
}

// Load Bin and Load Hex keep the annotation table: the names of the program
// before stay unless the user says otherwise.
void MainWindow::AfterImageLoad(Changes c) {
    // Counts as 0 when the load did not change memory, so a failed load neither asks nor clears
    // anything.
    const std::size_t names = c.Memory ? StoredNames(bench_->annotations) : 0;
    if (names > 0 && !keepNames(KeepNamesQuestion(names))) {
        const Changes cleared = ClearAnnotations(*bench_);
        // The clearing is not published on its own. Its effects are merged into the load's
        // changes, so listeners get one notice covering both.
        c.Pane = c.Breakpoints = true;
        // With statuses "A" and "B" the line reads "A; B", while an error from the load stays as
        // it is. Both are dereferenced unchecked, so a load that changed memory without error must
        // carry a status.
        if (!c.StatusError) c.Status = *c.Status + "; " + *cleared.Status;
        paneShown_.clear();
    }
    Publish(c);
}

void MainWindow::ShowRecentMenu() {
    // Rebuilt at each opening, since files may have been added since the last one.
    recentMenu_->clear();
    if (recent_.List().empty()) {
        recentMenu_->addAction(QStringLiteral("(no file opened yet in this run)"))->setEnabled(false);
    }
    for (const std::string& p : recent_.List()) {
        const QString path = PathText(p);
        // The path is captured by value because the action runs long after this loop variable is
        // gone.
        recentMenu_->addAction(path, this, [this, path] { OpenFile(path); });
    }
    QWidget* b = findChild<QWidget*>(QStringLiteral("cmdRecent"));
    // popup returns at once, without waiting for a choice. The point (0, height) puts the menu's
    // corner at the button's lower left.
    recentMenu_->popup(b->mapToGlobal(QPoint(0, b->height())));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && !bench_->running) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Running is tested again, since a program may have started after the drag entered. With
    // several files dropped, the first alone is examined and opened.
    if (urls.isEmpty() || !urls.front().isLocalFile() || bench_->running) return;
    event->acceptProposedAction();
    OpenFile(urls.front().toLocalFile());
}

// --- Companion windows ------------------------------------------------------------

// Beside the main window and the companions already shown, where the screen
// has room; else kept on the screen.
void MainWindow::PlaceOnFirstShow(QWidget* companion) {
    if (std::find(placed_.begin(), placed_.end(), companion) != placed_.end()) return;
    // Recorded before the screen test, so each companion gets one attempt, and later shows leave
    // it where the user moved it.
    placed_.push_back(companion);
    const QScreen* s = screen();
    if (!s) return;
    std::vector<Rect> taken{RectOf(frameGeometry())};
    for (QWidget* other : {static_cast<QWidget*>(debug_), static_cast<QWidget*>(listing_), keys_,
                           static_cast<QWidget*>(console_), static_cast<QWidget*>(profile_)})
        if (other != companion && other->isVisible()) taken.push_back(RectOf(other->frameGeometry()));
    // Space taken by title bar and borders, measured on the main window and used for the companion
    // too. A client of 1000x700 in a frame of 1016x739 gives 16x39.
    const QSize frame = frameGeometry().size() - size();
    const QSize least = companion->minimumSizeHint().expandedTo(companion->minimumSize()) + frame;
    // Both sizes include the frame, and want is never below least. With that 16x39 frame, a
    // 760x520 companion with a smaller minimum wants 776x559.
    const QSize want = companion->size().expandedTo(least - frame) + frame;
    const Rect screenRect = RectOf(s->availableGeometry());
    const auto free = [&](const Rect& r) {
        return std::none_of(taken.begin(), taken.end(), [&](const Rect& t) {
            // The comparisons are strict, so rectangles that merely share an edge do not overlap
            // and the place counts as free.
            return r.x < t.Right() && t.x < r.Right() && r.y < t.Bottom() && t.y < r.Bottom();
        });
    };
    // At its own size where that finds a free place, else as small as it
    // may be if that does.
    Rect r = PlaceCompanion(screenRect, taken, want.width(), want.height());
    if (!free(r)) {
        // The second try gives up width but keeps the wanted height. If it finds no free place
        // either, the first answer stands, even where it overlaps a window.
        const Rect small = PlaceCompanion(screenRect, taken, least.width(), want.height());
        if (free(small)) r = small;
    }
    // resize takes the size without the frame, so 776x559 goes back to 760x520, whereas move
    // positions the frame's corner and needs no correction.
    companion->resize(QSize(r.width, r.height) - frame);
    companion->move(r.x, r.y);
}

}  // namespace tolvar
