#pragma once
// frmProfile: where the time of the steps and runs went. Profiling on or
// off and Reset; the hot spots (one row per address an instruction started
// at) and the routines (the targets of CALL and RST), each sorted by a
// click on a header; the memory map picture of all 64 KiB, one cell per
// byte; Save Picture as PNG and "Mark executed code". The rules are in
// workbench/profile_ops.h and workbench/profile_view.h; the tables and the
// picture are drawn again after each step or run, not while one goes on.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "workbench/changes.h"
#include "workbench/file_dialogs.h"
#include "workbench/profile_view.h"
#include "workbench/workbench.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace tolvar {

class ProfileTableModel;

// The memory map picture, scaled by a whole number to fit its room; a
// click and the hover tip go by the cell under the pointer. With the focus,
// a cell cursor moves with the arrow keys (Up and Down a row of 256 bytes)
// and Enter does what a click on its cell does.
class MemoryMapView : public QWidget {
    Q_OBJECT
public:
    explicit MemoryMapView(QWidget* parent);
    void SetPicture(const QImage& picture);
    int Scale() const;
    std::uint16_t Cursor() const { return cursor_; }
    // What a click at a cell does, and the tip of a cell.
    std::function<void(std::uint16_t)> clicked;
    std::function<QString(std::uint16_t)> tip;

    QSize sizeHint() const override { return {512, 512}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QImage picture_;
    std::uint16_t cursor_ = 0;
};

class ProfileWindow : public QWidget {
    Q_OBJECT
public:
    // Save Picture asks `dialogs` for the file.
    ProfileWindow(Workbench& bench, FileDialogs& dialogs, QWidget* parent);
    ~ProfileWindow() override;
    void ShowWindow();
    // The tables and the picture from the profile as it stands.
    void Refresh();
    // The picture as drawn last: 256 x 256, one pixel a byte.
    const QImage& Picture() const { return picture_; }

    // A double-click on a hot spot or routine: the pane lists from there.
    std::function<void(std::uint16_t)> showInPane;
    // Asked before Mark executed code; a message box unless replaced.
    std::function<bool(const std::string& question)> ask;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetOn(bool on);
    void SavePicture();
    void MarkExecutedCode();
    void SortHotSpotsBy(int column);
    void SortRoutinesBy(int column);
    void Publish(const Changes& changes);

    Workbench& bench_;
    FileDialogs& dialogs_;
    QCheckBox* chkProfile_ = nullptr;
    QLabel* lblTotal_ = nullptr;
    QTableView *tblHotSpots_ = nullptr, *tblRoutines_ = nullptr;
    ProfileTableModel *hotModel_ = nullptr, *routineModel_ = nullptr;
    MemoryMapView* map_ = nullptr;
    std::vector<HotSpotRow> hotRows_;
    std::vector<RoutineRow> routineRows_;
    int hotColumn_ = static_cast<int>(HotSpotColumn::TStates);
    int routineColumn_ = static_cast<int>(RoutineColumn::Inclusive);
    bool hotDescending_ = true, routineDescending_ = true;
    QImage picture_;
};

}  // namespace tolvar
