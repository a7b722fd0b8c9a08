// What the last step or run changed, drawn in the highlight colour (the
// register panel, the hex view, the Debug window's boxes), and the pane as
// a temporary view (wheel, Page Up/Down, Home, Go to), driven with real key,
// mouse and wheel events.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>
#include <functional>
#include <initializer_list>

#include "common/hex.h"
#include "disasm/disasm_pane.h"
#include "ui/debug_window.h"
#include "ui/highlight.h"
#include "ui/main_window.h"
#include "window_driver.h"

using namespace tolvar;

// Checks two things the user sees after a step or run: which registers and bytes are marked as
// changed, and where the disassembly pane stands when it has been scrolled away from PC. The tests
// write memory and registers directly, redraw with Put, act through real events, then read the
// marks back with Marked and HexMarks. For the pane, PaneAway and PaneOrigin tell where the view
// is, and FromPc renders the text expected when it follows PC. Each test gets its own window from
// init.
class DebugViewTest : public QObject, protected WindowDriver {
    Q_OBJECT

    void Put(std::uint16_t at, std::initializer_list<int> bytes) {
        // Neither view notices a direct write to memory, so both are redrawn afterwards.
        for (int b : bytes) M().Mem[at++] = static_cast<std::uint8_t>(b);
        w->DisplayAssembly();
        w->DisplayHex();
    }
    QPlainTextEdit* Pane() { return W<QPlainTextEdit>("txtDissasm"); }
    QPlainTextEdit* Hex() { return W<QPlainTextEdit>("txtHexdisp"); }
    QString PaneLine(int n) { return Pane()->document()->findBlockByNumber(n).text(); }
    // The number of lines depends on the window's height, so tests ask for it instead of assuming
    // one. Empty parts are skipped so that a trailing line break does not count as a line.
    int PaneLineCount() {
        return static_cast<int>(Pane()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    }
    // A widget that never got the property gives an invalid value, which reads as false, so it
    // counts as unmarked.
    bool Marked(const char* name) { return W(name)->property("changed").toBool(); }
    // The hex view's marked spans as "line:column:length".
    QStringList HexMarks() {
        // Subtracting the block's position turns a document position into a column. A row has five
        // characters of address, three for each byte and one extra space after the eighth, so byte
        // 8 starts at 5 + 8 * 3 + 1 = 30.
        QStringList out;
        for (const QTextEdit::ExtraSelection& s : Hex()->extraSelections()) {
            const QTextCursor c = s.cursor;
            const QTextBlock b = Hex()->document()->findBlock(c.selectionStart());
            out << QStringLiteral("%1:%2:%3")
                       .arg(b.blockNumber())
                       .arg(c.selectionStart() - b.position())
                       .arg(c.selectionEnd() - c.selectionStart());
            // A wrong colour adds an entry of its own, so any comparison with the expected list or
            // its size fails.
            if (s.format.background().color() != ChangedColour()) out << QStringLiteral("wrong colour");
        }
        return out;
    }
    void Click(const char* name) { QTest::mouseClick(W<QPushButton>(name), Qt::LeftButton); }
    // Builds the wheel event by hand and sends it synchronously, so the pane has moved when this
    // returns. One notch is 120; a negative value scrolls down.
    void Wheel(int dy) {
        QWidget* vp = Pane()->viewport();
        const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
        QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(vp, &e);
    }
    // Focus is set first because other steps leave it in the hex view or in a box.
    void PaneKey(Qt::Key key) {
        Pane()->setFocus();
        QTest::keyClick(Pane(), key);
    }
    // The pane's text as it is from PC: the same as the pane lines rule.
    QString FromPc() {
        // PC and the line count are read at the moment of the call, so the result also fits after
        // a step or a resize.
        return QString::fromStdString(
            RenderPane(w->Bench().disassembler, M().State.PC, PaneLineCount(), "\n"));
    }

private slots:
    void init() { QVERIFY(OpenWindow()); }
    void cleanup() { w.reset(); }

    void singleStepMarksWhatItChanged() {
        // HL is 0018 and A is 42, so the step stores 42 at 0018. Registers set this way leave no
        // marks, as the checks before the step show.
        M().State.A = 0x42;
        M().State.H = 0x00;
        M().State.L = 0x18;
        Put(0x0000, {0x77});  // LD (HL),A
        QVERIFY(HexMarks().isEmpty());
        QVERIFY(!Marked("txtRegPC"));
        Click("cmdSingleStep");
        // PC and R changed; A, HL and the flags did not. Texts stay as ever.
        QVERIFY(Marked("txtRegPC"));
        QVERIFY(Marked("lblRegR"));
        for (const char* name : {"lblRegA", "lblRegH", "lblRegL", "lblRegF", "lblZflg", "lblregSP"})
            QVERIFY2(!Marked(name), name);
        QCOMPARE(Text("txtRegPC"), QStringLiteral("0001"));
        // A label paints its palette's window colour only when it fills its own background, so
        // both are checked.
        QVERIFY(W<QLabel>("lblRegR")->autoFillBackground());
        QCOMPARE(W<QLabel>("lblRegR")->palette().color(QPalette::Window), ChangedColour());
        QVERIFY(W("lblRegR")->isEnabled());
        QCOMPARE(W<QLabel>("lblRegA")->text(), QStringLiteral("42"));
        // 0018 is byte 8 of the second row: its digits and its character.
        QCOMPARE(HexMarks(), (QStringList{QStringLiteral("2:30:2"), QStringLiteral("2:64:1")}));
        QVERIFY(HexLine(2).startsWith(QStringLiteral("0010:00 00 00 00 00 00 00 00  42 ")));
        // The Debug window's boxes agree.
        QTest::keyClick(w.get(), Qt::Key_D, Qt::ControlModifier);
        // The Debug window is opened only after the step and still shows its marks. A marked box
        // has a background in its style sheet; an unmarked one has an empty style sheet.
        QVERIFY(w->Debug()->findChild<QLineEdit*>(QStringLiteral("txtDbgPC"))->styleSheet().contains(QLatin1String("background")));
        QVERIFY(w->Debug()->findChild<QLineEdit*>(QStringLiteral("txtDbgA"))->styleSheet().isEmpty());
        // The Debug window may have taken activation, and the typing below needs the main window.
        QApplication::setActiveWindow(w.get());

        // Typing over the marked byte takes its mark away, and only its.
        auto* view = Hex();
        view->setFocus();
        const QRect r = view->cursorRect(QTextCursor(view->document()->findBlockByNumber(2)));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center() + QPoint(1, 0));
        QTest::keyClick(view, Qt::Key_Home);
        // From column 0, thirty moves reach column 30, the high digit of the byte at 0018. Typing
        // 7 there turns 42 into 72.
        for (int i = 0; i < 30; ++i) QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClicks(view, QStringLiteral("7"));
        QCOMPARE(M().Mem[0x0018], std::uint8_t{0x72});
        QVERIFY(HexMarks().isEmpty());
        QVERIFY(Marked("txtRegPC"));
        // PC typed in: that mark goes.
        SetBox("txtRegPC", QStringLiteral("0000"));
        QVERIFY(!Marked("txtRegPC"));
        QVERIFY(Marked("lblRegR"));

        // A Multi-Step that runs nothing changed nothing.
        SetBox("txtNumSteps", QStringLiteral("1"));
        // The box holds one more than the number of instructions run, so 1 runs none. The command
        // still clears the marks of the step before.
        Click("cmdMultiStep");
        QVERIFY(!Marked("lblRegR"));
        QVERIFY(HexMarks().isEmpty());
    }

    void multiStepAndRunsMarkOnceAtTheEnd() {
        // LD HL,00F0; LD (HL),A; INC HL; LD (HL),A; HALT
        M().State.A = 0x55;
        // The two stores go to 00F0 and 00F1, and HL ends at 00F1.
        Put(0x0000, {0x21, 0xF0, 0x00, 0x77, 0x23, 0x77, 0x76});
        SetBox("txtStart", QStringLiteral("00F0"));
        // Nine is more than the program needs; the HALT ends the Multi-Step early, with PC on its
        // address, 0006.
        SetBox("txtNumSteps", QStringLiteral("9"));
        Click("cmdMultiStep");
        QCOMPARE(M().State.PC, std::uint16_t{0x0006});
        // Neighbouring bytes share one mark: two digits, a space and two digits make five columns
        // from column 5, and their two characters start at column 55.
        QCOMPARE(HexMarks(), (QStringList{QStringLiteral("1:5:5"), QStringLiteral("1:55:2")}));
        QVERIFY(Marked("lblRegH"));
        QVERIFY(Marked("lblRegL"));
        QVERIFY(!Marked("lblRegA"));

        // A debugger run (F5) from the start: its changes, once it stops.
        SetBox("txtRegPC", QStringLiteral("0000"));
        // A new value in A makes the second run change both bytes again. HL starts and ends at
        // 00F1, so H gets no mark this time.
        M().State.A = 0x66;
        Pane()->setFocus();
        QTest::keyClick(Pane(), Qt::Key_F5);
        QVERIFY2(w->StatusText().startsWith(QStringLiteral("Stopped at HALT")), qPrintable(w->StatusText()));
        QCOMPARE(HexMarks().size(), 2);
        QVERIFY(!Marked("lblRegH"));  // already 00F0-00F1 from the Multi-Step
        QVERIFY(Marked("txtRegPC"));

        // A load replaces what the run left: no marks.
        QVERIFY(HexMarks().size() == 2);
        w->ClearMemory();
        QVERIFY(HexMarks().isEmpty());
        QVERIFY(!Marked("txtRegPC"));
    }

    void cpmStepsMarkToo() {
        auto* box = W<QCheckBox>("chkCpm");
        // A check box reacts only over its indicator and text, and the widget may be wider than
        // both, so the click goes near the left edge and not to the centre.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(box->isChecked());
        QVERIFY(!Marked("lblregSP"));  // setting up page zero is no step
        // 0100: LD A,41H; LD (0200H),A; then Multi-Step of two instructions.
        Put(0x0100, {0x3E, 0x41, 0x32, 0x00, 0x02});
        SetBox("txtRegPC", QStringLiteral("0100"));
        SetBox("txtStart", QStringLiteral("0200"));
        SetBox("txtNumSteps", QStringLiteral("3"));
        Click("cmdMultiStep");
        QCOMPARE(M().Mem[0x0200], std::uint8_t{0x41});
        QCOMPARE(HexMarks(), (QStringList{QStringLiteral("1:5:2"), QStringLiteral("1:55:1")}));
        QVERIFY(Marked("lblRegA"));
    }

    void paneScrollsWithoutChangingPc() {
        // Memory is all NOP: one byte a line.
        const int n = PaneLineCount();
        // The checks below look at line n - 3, which must lie inside the pane.
        QVERIFY(n > 4);
        QCOMPARE(Pane()->toPlainText(), FromPc());
        // A page is the whole pane: with one byte a line, the new first line is address n.
        PaneKey(Qt::Key_PageDown);
        QVERIFY(PaneLine(0).startsWith(QString::fromStdString(Hex4(static_cast<unsigned>(n)))));
        QCOMPARE(M().State.PC, std::uint16_t{0});
        QCOMPARE(Text("txtRegPC"), QStringLiteral("0000"));
        QVERIFY(w->PaneAway());
        QVERIFY2(w->StatusText().contains(QStringLiteral("PC stays 0000")), qPrintable(w->StatusText()));
        PaneKey(Qt::Key_PageUp);
        QVERIFY(PaneLine(0).startsWith(QStringLiteral("0000")));
        PaneKey(Qt::Key_PageUp);  // runs on backwards past 0000
        // Addresses wrap at 64K: with 20 lines, for example, the view starts at FFEC.
        QCOMPARE(w->PaneOrigin(), static_cast<std::uint16_t>(0x10000 - n));
        // The PC line keeps its colour wherever the view shows it.
        bool pcLine = false;
        for (const QTextEdit::ExtraSelection& s : Pane()->extraSelections())
            pcLine = pcLine || (s.cursor.block().text().startsWith(QStringLiteral("0000")));
        // From 10000H - n the lines run up to FFFF on line n - 1; 0000 would be line n.
        QVERIFY(!pcLine);  // 0000 is just below this view
        // One notch moves three lines, which brings 0000 up to line n - 3, where its colour must
        // appear.
        Wheel(-120);       // three lines down
        QCOMPARE(w->PaneOrigin(), static_cast<std::uint16_t>(0x10000 - n + 3));
        pcLine = false;
        for (const QTextEdit::ExtraSelection& s : Pane()->extraSelections())
            pcLine = pcLine || (s.cursor.block().blockNumber() == n - 3 && s.cursor.block().text().startsWith(QStringLiteral("0000")));
        QVERIFY(pcLine);
        Wheel(120);
        QCOMPARE(w->PaneOrigin(), static_cast<std::uint16_t>(0x10000 - n));
        // Home goes back to following PC, so the text must equal a fresh rendering from there.
        PaneKey(Qt::Key_Home);
        QVERIFY(!w->PaneAway());
        QCOMPARE(Pane()->toPlainText(), FromPc());

        // A breakpoint set on a scrolled-to line leaves the view where it is.
        PaneKey(Qt::Key_PageDown);
        const std::uint16_t origin = w->PaneOrigin();
        const QRect r = Pane()->cursorRect(QTextCursor(Pane()->document()->findBlockByNumber(1)));
        QTest::mouseDClick(Pane()->viewport(), Qt::LeftButton, {}, r.center() + QPoint(4, 0));
        QVERIFY(w->Bench().debugger.HasBreakpoint(static_cast<std::uint16_t>(origin + 1)));
        QCOMPARE(w->PaneOrigin(), origin);
    }

    void everyRedrawFromPcReturnsThePane() {
        // Each entry is one user action after which the pane must follow PC again: a step, a typed
        // PC, a typed memory digit, a new label and a resize.
        const std::function<void()> events[] = {
            [this] { Click("cmdSingleStep"); },
            [this] { SetBox("txtRegPC", QStringLiteral("0003")); },
            [this] {
                Hex()->setFocus();
                const QRect r = Hex()->cursorRect(QTextCursor(Hex()->document()->findBlockByNumber(1)));
                QTest::mouseClick(Hex()->viewport(), Qt::LeftButton, {}, r.center() + QPoint(1, 0));
                QTest::keyClick(Hex(), Qt::Key_Home);
                // Column 5 is the first digit of the row, after the address and its colon.
                for (int i = 0; i < 5; ++i) QTest::keyClick(Hex(), Qt::Key_Right);
                QTest::keyClicks(Hex(), QStringLiteral("0"));
            },
            [this] {
                SetBox("txtLabelAdd", QStringLiteral("0001"));
                QTest::keyClicks(W<QLineEdit>("txtLabelName"), QStringLiteral("HERE"));
                QTest::keyClick(W<QLineEdit>("txtLabelName"), Qt::Key_Return);
            },
            [this] { w->resize(w->width(), w->height() + 40); },
        };
        int i = 0;
        for (const auto& event : events) {
            // The pane is moved away before each action; otherwise it would already be at PC and
            // the check would prove nothing.
            PaneKey(Qt::Key_PageDown);
            QVERIFY(w->PaneAway());
            event();
            // The index in the message tells which action failed.
            QVERIFY2(!w->PaneAway(), qPrintable(QString::number(i)));
            QCOMPARE(Pane()->toPlainText(), FromPc());
            ++i;
        }
    }

    void goToAnAddressOrASymbol() {
        // The name has a capital and is typed later as "start", so the lookup must ignore case.
        w->Bench().annotations.SetName(0x0040, "Start");
        QTest::keyClick(w.get(), Qt::Key_G, Qt::ControlModifier);
        auto* box = w->findChild<QDialog*>(QStringLiteral("dlgGoTo"));
        QVERIFY(box && box->isVisible());
        auto* text = box->findChild<QLineEdit*>(QStringLiteral("txtGoTo"));
        QVERIFY(!text->toolTip().isEmpty());
        // Kept to show that a refused entry leaves the pane where it was.
        const QString before = Pane()->toPlainText();
        QTest::keyClicks(text, QStringLiteral("nowhere"));
        QTest::keyClick(text, Qt::Key_Return);
        const QString error = box->findChild<QLabel*>(QStringLiteral("lblGoToError"))->text();
        QVERIFY2(error.contains(QStringLiteral("\"nowhere\" is not a hex address")), qPrintable(error));
        QVERIFY(box->isVisible());  // to be mended
        QCOMPARE(Pane()->toPlainText(), before);
        QVERIFY(!w->PaneAway());
        QVERIFY(w->StatusIsError());

        // The refused text is still in the box; selecting it lets the typing replace it.
        text->selectAll();
        QTest::keyClicks(text, QStringLiteral("start"));
        QTest::keyClick(text, Qt::Key_Return);
        QVERIFY(!box->isVisible());
        QVERIFY(PaneLine(0).startsWith(QStringLiteral("0040")));
        QVERIFY(PaneLine(0).contains(QStringLiteral("Start")));
        QCOMPARE(M().State.PC, std::uint16_t{0});

        // From the Debug window too; a hex address.
        QTest::keyClick(w.get(), Qt::Key_D, Qt::ControlModifier);
        // Ctrl+G is sent to the Debug window this time, so it has to be active first.
        QVERIFY(QTest::qWaitForWindowActive(w->Debug()));
        QTest::keyClick(w->Debug(), Qt::Key_G, Qt::ControlModifier);
        // The same dialog object is shown again, so the pointers found earlier still hold.
        QVERIFY(box->isVisible());
        text->selectAll();
        // A leading dollar sign is accepted for a hex address.
        QTest::keyClicks(text, QStringLiteral("$8000"));
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(w->PaneOrigin(), std::uint16_t{0x8000});
        QVERIFY(PaneLine(0).startsWith(QStringLiteral("8000")));
    }
};

QTEST_MAIN(DebugViewTest)
#include "debugview_test.moc"
