#pragma once
// The two companion windows of frmTolvar.
//
// frmAsmList: the assemblers' listing pane. Loaded hidden with the main
// window; an assembler that writes shows it. Closing it unloads it: its text
// is gone, and the next write finds it empty. While it shows a file
// assembly's listing it follows PC (workbench/listing_lines.h): the line of
// PC coloured and scrolled into view after each step and run, breakpoint
// lines coloured, F9 or a double-click toggling a line's breakpoint.
//
// frmConsoleDisplay: an 80 x 24 text screen with a column ruler; it closes
// with the main window. Only the CP/M environment (the Execute panel's
// "CP/M" box) shows it and writes to it; its text is read-only and the keys
// typed into it go to the program's input queue (KeyTyped). Below the
// screen, "Drive A:" (Ctrl+D) chooses the folder CP/M drive A: maps onto;
// the label beside it shows the folder in use.

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace tolvar {

class Workbench;

class ListingWindow : public QWidget {
    Q_OBJECT
public:
    explicit ListingWindow(QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& text);
    void Append(const QString& text);  // at the end, no line end added
    void ShowWindow();

    // Listens on the workbench's hub; ShowListing's text then follows PC.
    void Follow(Workbench& bench);
    // The last file assembly's listing (bench.listing describes its lines).
    void ShowListing(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowMarks(bool scrollToPc);
    void ScrollToRow(int row);
    void ToggleBreakpoint(int row);

    QPlainTextEdit* text_;
    Workbench* bench_ = nullptr;
    bool following_ = false;  // the text is the listing bench_->listing describes
};

class ConsoleWindow : public QWidget {
    Q_OBJECT
public:
    explicit ConsoleWindow(QWidget* parent = nullptr);

    // "1234567890" eight times, then lines "2" to "24", each ended by CR LF.
    static QString RulerText();

    // Shows `text` (the glass-teletype screen) with the caret at row, column.
    void SetScreen(const QString& text, int row, int column);
    QString Text() const;
    void ShowWindow();
    // The folder drive A: maps onto, for the label.
    void SetDriveA(const QString& folder);

signals:
    // A key typed into the text, as the byte the program reads.
    void KeyTyped(unsigned char byte);
    // A folder chosen with "Drive A:".
    void DriveAChosen(const QString& folder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* text_;
    QPushButton* driveA_;
    QLabel* driveAFolder_;
};

}  // namespace tolvar
