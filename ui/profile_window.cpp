/*
 * Shows a workbench's profile as two sorted tables and a memory map, and turns clicks and keys
 * into changes published on the workbench's hub. Refresh is the centre: it reads the profiler into
 * row vectors, sorts them, makes the table models ask again and repaints the picture that the map
 * widget scales. The models keep no rows, just callbacks into the window's vectors, so a vector
 * has to be filled and sorted before its model reloads. A hub listener refreshes the window while
 * it is visible, and showing it refreshes it too.
 */
#include "ui/profile_window.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>
#include <array>

#include "workbench/box_texts.h"
#include "workbench/profile_ops.h"

namespace tolvar {

namespace {

// Takes the length from the view, so the text needs no terminating zero; the bytes are read as
// UTF-8.
QString Qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// One of the two tables: its header texts and the cells the window's rows give.
class ProfileTableModel : public QAbstractTableModel {
public:
    // rows and cell are called each time the view asks, so they have to read the current data and
    // not a copy made at construction.
    ProfileTableModel(QStringList headers, std::function<int()> rows, std::function<QString(int, int)> cell,
                      QObject* parent)
        : QAbstractTableModel(parent), headers_(std::move(headers)), rows_(std::move(rows)), cell_(std::move(cell)) {}

    // A valid parent is a cell, and cells have no children: the table is flat.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_(); }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(headers_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        if (role == Qt::DisplayRole) return cell_(index.row(), index.column());
        // Numbers to the right; the address and the label (columns 0 and 1) to the left.
        if (role == Qt::TextAlignmentRole && index.column() > 1)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
            return headers_[section];
        // The base class answers the other roles and the vertical header, so a missing header text
        // falls back to Qt's default.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // The model can't notice that the window refilled its vectors. The reset makes the view drop
    // what it knows and ask for the row count and cells again; the selection goes with it.
    void Reload() {
        beginResetModel();
        endResetModel();
    }

private:
    QStringList headers_;
    std::function<int()> rows_;
    std::function<QString(int, int)> cell_;
};

// --- The memory map ------------------------------------------------------------

MemoryMapView::MemoryMapView(QWidget* parent) : QWidget(parent) {
    // At this size a cell still gets one pixel, so the whole map fits at the smallest scale.
    setMinimumSize(kMemoryMapSide, kMemoryMapSide);
    // A plain QWidget takes no keyboard focus; this lets Tab and a click give it, which the arrow
    // keys and the cell cursor depend on.
    setFocusPolicy(Qt::StrongFocus);
}

void MemoryMapView::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

// Whole pixels per cell, from the shorter side: 700 x 530 gives 530 / 256 = 2. The lower bound of
// 1 keeps a widget smaller than the map from getting scale 0. Painting and hit testing both use
// this value, so the cell under the pointer is the cell drawn there.
int MemoryMapView::Scale() const { return std::max(1, std::min(width(), height()) / static_cast<int>(kMemoryMapSide)); }

bool MemoryMapView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int at = MemoryMapAddressAt(help->pos().x(), help->pos().y(), Scale());
        // A negative address means that the pointer is on no cell. The old tip is then hidden, or
        // it would stay beside a place it doesn't describe.
        if (at < 0 || !tip) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), tip(static_cast<std::uint16_t>(at)), this);
        // The event ends here, so the base class doesn't put the widget's own tool tip text in
        // place of the cell's.
        return true;
    }
    return QWidget::event(event);
}

void MemoryMapView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The map seldom fills the widget, since the scale is whole: at 530 pixels and scale 2 it
    // covers 512, and the other 18 stay black.
    p.fillRect(rect(), Qt::black);
    const int side = static_cast<int>(kMemoryMapSide) * Scale();
    if (!picture_.isNull()) p.drawImage(QRect(0, 0, side, side), picture_);
    if (hasFocus()) {
        // The cell cursor: a yellow frame one pixel outside the cell.
        const int scale = Scale();
        p.setPen(Qt::yellow);
        // The low byte of the address is the column, the high byte the row. At scale 2, address
        // 0x1234 is column 52, row 18, with pixels 104 to 105 across; the frame's lines run at 103
        // and 106 and leave the cell itself visible.
        p.drawRect((cursor_ & 0xFF) * scale - 1, (cursor_ >> 8) * scale - 1, scale + 1, scale + 1);
    }
}

void MemoryMapView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int address = MemoryMapAddressAt(at.x(), at.y(), Scale());
    if (address < 0 || event->button() != Qt::LeftButton) return;
    // The cursor moves before the callback runs, so the arrow keys go on from the clicked cell.
    cursor_ = static_cast<std::uint16_t>(address);
    update();
    if (clicked) clicked(cursor_);
}

void MemoryMapView::keyPressEvent(QKeyEvent* event) {
    int step = 0;
    switch (event->key()) {
        case Qt::Key_Left: step = -1; break;
        case Qt::Key_Right: step = 1; break;
        case Qt::Key_Up: step = -static_cast<int>(kMemoryMapSide); break;
        case Qt::Key_Down: step = static_cast<int>(kMemoryMapSide); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter reports the cursor's cell and leaves the cursor where it is, so the step code
            // below is skipped.
            if (clicked) clicked(cursor_);
            return;
        // The base class ignores the key, which lets it travel on to the parent widget.
        default: QWidget::keyPressEvent(event); return;
    }
    // The cast wraps the cursor round the 64 KiB: Left from 0x0000 gives 0xFFFF, Up from 0x0034
    // gives 0xFF34. Right at a row's end goes on to the next row, from 0x12FF to 0x1300.
    cursor_ = static_cast<std::uint16_t>(cursor_ + step);
    update();
    if (tip) {
        const int scale = Scale();
        // The keyboard has no pointer to place the tip by, so it appears at the cell's lower right
        // corner: (106, 38) for 0x1234 at scale 2.
        const QPoint cell((cursor_ & 0xFF) * scale + scale, (cursor_ >> 8) * scale + scale);
        QToolTip::showText(mapToGlobal(cell), tip(cursor_), this);
    }
}

void MemoryMapView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The cursor frame depends on hasFocus(), so a change of focus needs a repaint to show or
    // remove it.
    update();
}

void MemoryMapView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// --- The window ------------------------------------------------------------------

// QWidget's destructor closes the window, and closing asks the tables for
// their rows, which this part of the window answered: they lose their
// models first.
ProfileWindow::~ProfileWindow() {
    tblHotSpots_->setModel(nullptr);
    tblRoutines_->setModel(nullptr);
}

ProfileWindow::ProfileWindow(Workbench& bench, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      bench_(bench),
      dialogs_(dialogs),
      picture_(kMemoryMapSide, kMemoryMapSide, QImage::Format_ARGB32) {
    setObjectName(QStringLiteral("frmProfile"));
    setWindowTitle(QStringLiteral("Profile"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);

    const auto button = [this, row](const char* name, const char* caption, const char* tip, const char* keys) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(tip), QString::fromLatin1(keys)));
        b->setShortcut(QKeySequence(QString::fromLatin1(keys)));
        row->addWidget(b);
        return b;
    };
    chkProfile_ = new QCheckBox(QStringLiteral("Profiling"), this);
    chkProfile_->setObjectName(QStringLiteral("chkProfile"));
    chkProfile_->setToolTip(QStringLiteral("Count what every step and run executes, reads and writes (Alt+P)"));
    chkProfile_->setShortcut(QKeySequence(QStringLiteral("Alt+P")));
    row->addWidget(chkProfile_);
    QPushButton* reset = button("cmdProfileReset", "Reset", "Clear every count of the profile", "Alt+R");
    QPushButton* mark = button("cmdMarkExecuted", "Mark executed code",
                               "Code the bytes that ran as instructions and the bytes only read as data", "Alt+M");
    QPushButton* save = button("cmdSavePicture", "Save Picture...", "Save the memory map picture as PNG", "Alt+S");
    lblTotal_ = new QLabel(this);
    lblTotal_->setObjectName(QStringLiteral("lblProfileTotal"));
    row->addWidget(lblTotal_, 1);

    const auto headers = [](const auto& texts) {
        QStringList list;
        for (const char* t : texts) list << QString::fromLatin1(t);
        return list;
    };
    // The callbacks read hotRows_ at the time of the call. The column number is cast straight to
    // HotSpotColumn, so the header texts have to stand in the order of that enum; the routine
    // table has the same rule.
    hotModel_ = new ProfileTableModel(
        headers(kHotSpotHeaders), [this] { return static_cast<int>(hotRows_.size()); },
        [this](int r, int c) {
            return Qs(HotSpotCell(hotRows_[static_cast<std::size_t>(r)], static_cast<HotSpotColumn>(c)));
        },
        this);
    routineModel_ = new ProfileTableModel(
        headers(kRoutineHeaders), [this] { return static_cast<int>(routineRows_.size()); },
        [this](int r, int c) {
            return Qs(RoutineCell(routineRows_[static_cast<std::size_t>(r)], static_cast<RoutineColumn>(c)));
        },
        this);
    const auto table = [this](const char* name, ProfileTableModel* model, const char* tip) {
        auto* t = new QTableView(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setModel(model);
        t->setToolTip(QString::fromLatin1(tip));
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->verticalHeader()->hide();
        // The arrow is display only: the view doesn't sort. A header click goes to SortHotSpotsBy
        // or SortRoutinesBy, and Refresh sets the arrow to match.
        t->horizontalHeader()->setSortIndicatorShown(true);
        t->horizontalHeader()->setSectionsClickable(true);
        t->horizontalHeader()->setStretchLastSection(true);
        // Rows one line high; columns as wide as their figures need.
        const QFontMetrics m(t->font());
        t->verticalHeader()->setDefaultSectionSize(m.height() + 4);
        for (int c = 0; c < model->columnCount({}); ++c) {
            const QString header = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            // Room for 6 digits in the first column, 12 in the second and 11 in the others, unless
            // the header text is wider; 16 pixels are added as a margin. With digits 8 pixels
            // wide, the first column gets at least 6 * 8 + 16 = 64.
            const int chars = c == 0 ? 6 : c == 1 ? 12 : 11;
            const int digits = m.horizontalAdvance(QLatin1Char('0')) * chars;
            t->setColumnWidth(c, std::max(m.horizontalAdvance(header), digits) + 16);
        }
        return t;
    };
    tblHotSpots_ = table("tblHotSpots", hotModel_,
                         "Where the instructions started: click a header to sort, double-click a row to list the "
                         "pane from it (Alt+H)");
    tblRoutines_ = table("tblRoutines", routineModel_,
                         "The routines CALL and RST entered: click a header to sort, double-click a row to list "
                         "the pane from it (Alt+U)");
    map_ = new MemoryMapView(this);
    map_->setObjectName(QStringLiteral("picMemoryMap"));
    map_->setToolTip(QStringLiteral("Memory map: a click or Enter shows the byte in the hex view (Alt+A)"));
    map_->clicked = [this](std::uint16_t at) { Publish(HexViewAt(at)); };
    map_->tip = [this](std::uint16_t at) {
        // There may be no profiler; the tip is then just the address.
        if (!bench_.profiler) return Qs(Hex4(at));
        return Qs(MemoryMapTip(*bench_.profiler, at));
    };
    auto* legend = new QLabel(QStringLiteral("One cell a byte, a row each 256 bytes: green executed, blue read, "
                                             "red written (brighter: more often), white the instruction at PC; "
                                             "a click shows the byte in the hex view"),
                              this);
    legend->setWordWrap(true);
    auto* tables = new QSplitter(Qt::Vertical, this);
    tables->addWidget(tblHotSpots_);
    tables->addWidget(tblRoutines_);
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(map_, 1);
    rightLayout->addWidget(legend);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(tables);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setSizes({600, 530});
    layout->addWidget(split, 1);

    const auto focusKey = [this](const char* keys, QWidget* target) {
        auto* s = new QShortcut(QKeySequence(QString::fromLatin1(keys)), this);
        // The target is also the connection's context object, so Qt drops the connection if the
        // target is destroyed.
        connect(s, &QShortcut::activated, target, [target] { target->setFocus(); });
    };
    focusKey("Alt+H", tblHotSpots_);
    focusKey("Alt+U", tblRoutines_);
    focusKey("Alt+A", map_);

    connect(chkProfile_, &QCheckBox::toggled, this, [this](bool on) { SetOn(on); });
    connect(reset, &QPushButton::clicked, this, [this] {
        Publish(ResetProfile(bench_));
        // Refreshed here as well, because the listener below acts only on changes of registers,
        // memory or pane.
        Refresh();
    });
    connect(mark, &QPushButton::clicked, this, &ProfileWindow::MarkExecutedCode);
    connect(save, &QPushButton::clicked, this, &ProfileWindow::SavePicture);
    connect(tblHotSpots_->horizontalHeader(), &QHeaderView::sectionClicked, this, &ProfileWindow::SortHotSpotsBy);
    connect(tblRoutines_->horizontalHeader(), &QHeaderView::sectionClicked, this, &ProfileWindow::SortRoutinesBy);
    connect(tblHotSpots_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // Refresh sorts the vector itself, so the view's row number is also the index into
        // hotRows_. The address is passed by value and stays good even if the callback leads to a
        // Refresh that refills the vector.
        if (index.isValid() && showInPane) showInPane(hotRows_[static_cast<std::size_t>(index.row())].address);
    });
    connect(tblRoutines_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && showInPane) showInPane(routineRows_[static_cast<std::size_t>(index.row())].address);
    });
    // The default button is No, so pressing Enter at once changes nothing. Closing the box doesn't
    // count as Yes either.
    ask = [this](const std::string& question) {
        return QMessageBox::question(this, QStringLiteral("Tolvar"), Qs(question), QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    // After each step or run (not while one goes on), while the window shows.
    bench_.hub.Listen([this](const Changes& c) {
        // A hidden window skips the work; showEvent catches up when it appears again.
        if (!c.Running && (c.Registers || c.Memory || c.Pane) && isVisible()) Refresh();
    });
    setMinimumSize(720, 420);
    resize(1140, 660);
}

// On a window that is already open, show() has no effect, and the next two calls bring it to the
// front.
void ProfileWindow::ShowWindow() {
    show();
    raise();
    activateWindow();
}

void ProfileWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Refresh();
}

void ProfileWindow::Publish(const Changes& changes) { bench_.hub.Publish(changes); }

void ProfileWindow::SetOn(bool on) {
    // Refresh sets the check box, which sends toggled and so comes back here. The state then
    // already matches and the call ends, which keeps the two from calling each other without end.
    if (on == bench_.ProfileOn()) return;
    Publish(SetProfileOn(bench_, on));
    Refresh();
}

// Safe to repeat, as everything is built anew from the profiler. The chosen sort columns and
// directions live in members, so the order survives the refill.
void ProfileWindow::Refresh() {
    chkProfile_->setChecked(bench_.ProfileOn());
    const Profiler* profiler = bench_.profiler.get();
    if (profiler) {
        hotRows_ = HotSpotRows(*profiler, bench_.annotations);
        routineRows_ = RoutineRows(*profiler, bench_.annotations);
    } else {
        hotRows_.clear();
        routineRows_.clear();
    }
    // Sorting comes before Reload, because the view shows the rows in vector order.
    SortHotSpots(hotRows_, static_cast<HotSpotColumn>(hotColumn_), hotDescending_);
    SortRoutines(routineRows_, static_cast<RoutineColumn>(routineColumn_), routineDescending_);
    hotModel_->Reload();
    routineModel_->Reload();
    const auto order = [](bool descending) { return descending ? Qt::DescendingOrder : Qt::AscendingOrder; };
    tblHotSpots_->horizontalHeader()->setSortIndicator(hotColumn_, order(hotDescending_));
    tblRoutines_->horizontalHeader()->setSortIndicator(routineColumn_, order(routineDescending_));

    std::uint64_t instructions = 0;
    // There is one row per start address, so the sum of the row counts is the number of
    // instructions counted.
    for (const HotSpotRow& r : hotRows_) instructions += r.count;
    lblTotal_->setText(Qs(profiler ? GroupThousands(profiler->TotalTStates()) : std::string("0")) +
                       QStringLiteral(" T-states in ") + Qs(GroupThousands(instructions)) +
                       QStringLiteral(" instructions"));
    // The pixels are written as one run of 32-bit values, which ARGB32 allows: a line is 256 * 4
    // bytes with no padding. bits() first detaches the image if the map widget still shares its
    // data, so the picture on display isn't painted over.
    auto* pixels = reinterpret_cast<std::uint32_t*>(picture_.bits());
    if (profiler) {
        PaintMemoryMap(*profiler, bench_.machine.State.PC, InstructionAtPc(bench_), pixels);
    } else {
        picture_.fill(Qt::black);
    }
    map_->SetPicture(picture_);
}

// A new column sorts numbers from the largest, the address and the label
// from the smallest; the same column again turns the order round.
void ProfileWindow::SortHotSpotsBy(int column) {
    // The direction has to be worked out before hotColumn_ changes, since it compares with the old
    // column. From T-states, a click on the address gives 0 > 1, false, so ascending; a second
    // click there finds the same column and turns to descending.
    hotDescending_ = column == hotColumn_ ? !hotDescending_ : column > static_cast<int>(HotSpotColumn::Label);
    hotColumn_ = column;
    Refresh();
}

void ProfileWindow::SortRoutinesBy(int column) {
    routineDescending_ =
        column == routineColumn_ ? !routineDescending_ : column > static_cast<int>(RoutineColumn::Label);
    routineColumn_ = column;
    Refresh();
}

void ProfileWindow::SavePicture() {
    const std::optional<std::string> path = dialogs_.Save(kSavePictureFilter);
    if (!path) return;
    // The profile may have moved on while the dialog was open; this saves its present state.
    Refresh();
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(*path)));
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If opening or
    // encoding fails, commit() isn't reached and an existing file keeps its content.
    const bool ok = file.open(QIODevice::WriteOnly) && picture_.save(&file, "PNG") && file.commit();
    Publish(PictureSaved(*path, ok));
}

void ProfileWindow::MarkExecutedCode() {
    // Anything but a yes leaves the workbench untouched.
    if (!ask(kMarkExecutedQuestion)) return;
    Publish(MarkExecuted(bench_));
}

}  // namespace tolvar
