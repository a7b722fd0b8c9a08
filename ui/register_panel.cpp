/*
 * Lays out a fixed-size panel of register cells from a table in twips and shows texts and change
 * marks in them. The constructor turns each table entry into a frame rectangle, a heading and
 * value labels, with an edit field for PC. A label's index in the table is its place in values_,
 * and Show and ShowMarks use that same index for texts and marks. The frames are painted by the
 * panel itself.
 */
#include "ui/register_panel.h"

#include <QPainter>
#include <QPen>

#include "ui/fonts.h"
#include "ui/highlight.h"
#include "workbench/pane_view.h"

namespace tolvar {

namespace {

constexpr int kHeadingTwips = 270;
constexpr int kValueTwips = 450;
constexpr int kBandTwips = kHeadingTwips + kValueTwips;

// A cell in twips: x, width, band (0-2), heading, value label indexes (-1 none).
struct Cell {
    int x, w, band;
    const char* heading;
    int left, right;
};

// Label indexes follow kPanelLabels (workbench/registers.h).
constexpr Cell kCells[] = {
    {0, 1000, 0, "A    F", 0, 1},   {1000, 1000, 0, "B   C", 2, 3},   {2000, 1000, 0, "D   E", 4, 5},
    {3000, 1000, 0, "H   L", 6, 7},   {4000, 1000, 0, "IX", 8, -1},     {5000, 1000, 0, "IY", 9, -1},
    {0, 1000, 1, "A'  F'", 10, 11},  {1000, 1000, 1, "B'  C'", 12, 13}, {2000, 1000, 1, "D'  E'", 14, 15},
    {3000, 1000, 1, "H'  L'", 16, 17}, {0, 1000, 2, "PC", -1, -1},     {1000, 1000, 2, "SP", 18, -1},
    {2000, 1000, 2, "I    R", 19, 20}, {3000, 500, 2, "S", 21, -1},     {3500, 500, 2, "Z", 22, -1},
    {4000, 500, 2, "H", 23, -1},     {4500, 500, 2, "P", 24, -1},     {5000, 500, 2, "N", 25, -1},
    {5500, 500, 2, "C", 26, -1},
};

}  // namespace

RegisterPanel::RegisterPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RegisterPanel"));
    const double dpiX = logicalDpiX(), dpiY = logicalDpiY();
    auto px = [dpiX](int tw) { return TwipsToPixels(tw, dpiX); };
    auto py = [dpiY](int tw) { return TwipsToPixels(tw, dpiY); };
    const QFont valueFont = FixedFont(QStringLiteral("DejaVu Sans Mono"), 13, true);

    for (const Cell& cell : kCells) {
        // The width is the distance between two converted edges, so neighbouring cells meet
        // exactly. At 96 dpi 1000 twips are 66 2/3 pixels; widths converted one by one would add
        // up their rounding errors.
        const int x = px(cell.x), w = px(cell.x + cell.w) - x;
        const int y = py(cell.band * kBandTwips);
        cells_.emplace_back(x, y, w, py((cell.band + 1) * kBandTwips) - y);
        auto* heading = new QLabel(QString::fromLatin1(cell.heading), this);
        heading->setAlignment(Qt::AlignCenter);
        heading->setGeometry(x, y + 2, w, py(kHeadingTwips));
        const int vy = y + py(kHeadingTwips);
        const int vh = py(kValueTwips) - 3;
        auto makeValue = [&](int index, int vx, int vw) {
            const PanelLabel& entry = kPanelLabels[static_cast<std::size_t>(index)];
            const std::string_view name = entry.objectName;
            // Starts as a row of zeros, as many as the register has digits.
            auto* label = new QLabel(QString(RegisterInfoOf(entry.reg).digits, QLatin1Char('0')), this);
            label->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
            label->setFont(valueFont);
            label->setAlignment(Qt::AlignCenter);
            label->setGeometry(vx, vy, vw, vh);
            values_[static_cast<std::size_t>(index)] = label;
        };
        if (cell.left >= 0 && cell.right >= 0) {
            makeValue(cell.left, x, w / 2);
            // The right half takes the odd pixel: a width of 67 is split into 33 and 34.
            makeValue(cell.right, x + w / 2, w - w / 2);
        } else if (cell.left >= 0) {
            makeValue(cell.left, x, w);
        }
        // This cell has no label index, so no label was made above. The string_view compares the
        // characters; == on the bare pointers would compare addresses.
        if (std::string_view(cell.heading) == "PC") {
            pc_ = new QLineEdit(QStringLiteral("0000"), this);
            pc_->setObjectName(QStringLiteral("txtRegPC"));
            pc_->setMaxLength(4);
            pc_->setAlignment(Qt::AlignCenter);
            pc_->setFont(valueFont);
            pc_->setGeometry(x + 4, vy + 1, w - 8, vh - 2);
        }
    }
    // The second band's table entries end at 4000 twips; this cell fills the rest up to 6000 and
    // joins cells_ to get a frame.
    const int sx = px(4000), sy = py(kBandTwips);
    switchCell_ = QRect(sx, sy, px(6000) - sx, py(2 * kBandTwips) - sy);
    cells_.push_back(switchCell_);
    // The last frame line lies on the cell's far edge and is 3 pixels wide, so it reaches 2 pixels
    // past the last cell's area. Without the addition it would be cut off.
    setFixedSize(px(6000) + 2, py(3 * kBandTwips) + 2);
}

void RegisterPanel::Show(const RegisterTexts& texts) {
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const std::string& t = texts.labels[i];
        values_[i]->setText(QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size())));
    }
}

namespace {

// Background colour on or off (an empty palette inherits the panel's
// again), and a property the tests read.
void Mark(QWidget* w, QPalette::ColorRole role, bool on) {
    QPalette p;
    if (on) {
        // Starts from the widget's own palette, so its other colours stay.
        p = w->palette();
        p.setColor(role, ChangedColour());
    }
    w->setPalette(p);
    w->setProperty("changed", on);
}

}  // namespace

void RegisterPanel::ShowMarks(const std::array<bool, kRegisterLabelCount>& marked, bool pcMarked) {
    for (std::size_t i = 0; i < values_.size(); ++i) {
        // Only a mark that differs from the last call touches its widget, which spares needless
        // palette changes and repaints.
        if (marked[i] == marked_[i]) continue;
        marked_[i] = marked[i];
        // A QLabel doesn't fill its background by default, so the colour needs this switch. The PC
        // field paints its Base colour itself and does without.
        values_[i]->setAutoFillBackground(marked[i]);
        Mark(values_[i], QPalette::Window, marked[i]);
    }
    if (pcMarked != pcMarked_) {
        pcMarked_ = pcMarked;
        Mark(pc_, QPalette::Base, pcMarked);
    }
}

void RegisterPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QPen pen(palette().color(QPalette::WindowText));
    pen.setWidth(3);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Moving the left and top edges in by one keeps the outer half of the 3-pixel pen inside the
    // panel: a line at 1 covers pixels 0 to 2.
    for (const QRect& r : cells_) p.drawRect(r.adjusted(1, 1, 0, 0));
}

}  // namespace tolvar
