#pragma once
// The register panel: three bands of cells drawn with heavy lines, a
// heading over each cell and the values in a large bold fixed-pitch font.
//
//   band 1  | A    F | B   C | D   E | H   L |  IX  |  IY  |
//   band 2  | A'  F' | B'  C'| D'  E'| H'  L'|   cmdSwitch  |
//   band 3  |  PC  |  SP  | I    R | S| Z| H| P| N| C|
//
// The panel only shows; DisplayRegs fills it from RegisterTexts.

#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QWidget>
#include <array>
#include <vector>

#include "workbench/registers.h"

namespace tolvar {

class RegisterPanel : public QWidget {
    Q_OBJECT
public:
    explicit RegisterPanel(QWidget* parent = nullptr);

    void Show(const RegisterTexts& texts);  // all but the PC box
    // Value labels (kRegisterLabelNames order) and the PC box drawn in the
    // highlight colour where `marked` says so; texts, places and enabled
    // states stay. Each control's "changed" property tells the same.
    void ShowMarks(const std::array<bool, kRegisterLabelCount>& marked, bool pcMarked);
    QLineEdit* PcBox() const { return pc_; }
    QRect SwitchCell() const { return switchCell_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<QLabel*, kRegisterLabelCount> values_{};
    std::array<bool, kRegisterLabelCount> marked_{};
    bool pcMarked_ = false;
    QLineEdit* pc_ = nullptr;
    QRect switchCell_;
    std::vector<QRect> cells_;
};

}  // namespace tolvar
