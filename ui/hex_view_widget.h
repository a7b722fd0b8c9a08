#pragma once
// txtHexdisp: shows the hex view's text and hands every typed character to
// the window. The text itself is never edited by Qt: the view is read-only
// to the user, so Delete, cut, paste, drops and input-method text cannot
// change a line's width; the window writes accepted digits in place.
//
// Qt's positions count one character for each line end; the view's
// positions count two (CR LF). ModelCaret/SetModelCaret convert.

#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "workbench/change_marks.h"

namespace tolvar {

class HexViewWidget : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit HexViewWidget(QWidget* parent = nullptr);

    // Shows text made of lines ended by CR LF.
    void ShowText(const std::u16string& text);
    // Puts `ch` over the character at model position `p`.
    void OverwriteAt(int p, QChar ch);

    // Draws the bytes the last step or run changed in the highlight colour
    // (colour only: the text stays as it is).
    void SetMarks(const std::vector<HexSpan>& spans);

    int ModelCaret() const;
    void SetModelCaret(int p);

signals:
    // A character typed while the view has the focus (Backspace included).
    void CharacterTyped(int modelCaret, QChar ch);
    // The context menu asked for at a model position ("Who wrote this?").
    void ContextMenuAt(int modelPosition, QPoint globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString display_;
    // The marks shown, and whether an edit of the text may have moved them.
    std::vector<HexSpan> marks_;
    bool marksStale_ = true;
};

}  // namespace tolvar
