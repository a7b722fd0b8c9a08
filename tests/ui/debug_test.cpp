// The Debug window and the debugger's keys, driven with real key and mouse
// events: breakpoints from the pane, run and Stop, step over and out, the
// register boxes, and bad input.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <initializer_list>

#include "ui/debug_window.h"
#include "ui/main_window.h"
#include "window_driver.h"

using namespace tolvar;

// Runs small Z80 programs in a real main window, driving it with Qt key and mouse events, then
// checks the machine state and the text on screen. init opens a fresh window before each test,
// shows the Debug window with Ctrl+D and makes the main window active again; cleanup destroys it.
// A test puts code into memory with Put, sends keys to the disassembly pane or text to the Debug
// window's boxes, and reads M().State, the status texts and the debugger. A run has ended by the
// time its key click returns, so the checks follow directly.
class DebugTest : public QObject, protected WindowDriver {
    Q_OBJECT

    void Put(std::uint16_t at, std::initializer_list<int> bytes) {
        // The bytes go straight into memory, which redraws nothing, so the pane is redrawn
        // afterwards; tests that pick a pane line rely on that. The address is 16 bits wide and
        // would wrap from FFFF to 0000.
        for (int b : bytes) M().Mem[at++] = static_cast<std::uint8_t>(b);
        w->DisplayAssembly();
    }
    QPlainTextEdit* Pane() { return W<QPlainTextEdit>("txtDissasm"); }
    QString PaneLine(int n) { return Pane()->document()->findBlockByNumber(n).text(); }
    void DoubleClickPaneLine(int n) {
        // cursorRect gives the caret's place at the start of the line in viewport coordinates, so
        // the click goes to the viewport. Four pixels to the right lands in the text and not on
        // its edge.
        const QRect r = Pane()->cursorRect(QTextCursor(Pane()->document()->findBlockByNumber(n)));
        QTest::mouseDClick(Pane()->viewport(), Qt::LeftButton, {}, r.center() + QPoint(4, 0));
    }
    // F9 and F4 act on the line that holds the text cursor, so this comes before them.
    void SelectPaneLine(int n) {
        Pane()->setFocus();
        Pane()->setTextCursor(QTextCursor(Pane()->document()->findBlockByNumber(n)));
    }
    void Key(int key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(Pane(), static_cast<Qt::Key>(key), mods); }
    QString DebugStatus() { return w->Debug()->findChild<QLabel*>(QStringLiteral("lblDebugStatus"))->text(); }
    QLineEdit* DebugBox(const char* name) { return w->Debug()->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    // Select all and Delete empty the box first, so the new text never joins the old. Return is
    // what hands the text over; the characters go in as key events, so the box's own input
    // handling takes part.
    void Enter(const char* name, const QString& text) {
        QLineEdit* e = DebugBox(name);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }

private slots:
    void init() {
        QVERIFY(OpenWindow());
        QTest::keyClick(w.get(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(w->Debug()->isVisible());
        // Showing the Debug window can take activation away. Focus and shortcuts work only in the
        // active window, so the test waits until the main window is active again.
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    void cleanup() { w.reset(); }

    // History on, a step and a run recorded, then back with
    // Step Back's key and Reverse Run's button; the status line says how far.
    void historyStepsBackWithKeysAndButtons() {
        Put(0x0000, {0x3C, 0x3C, 0x3C, 0x3C, 0x76});  // INC A x4, HALT
        w->Debug()->findChild<QCheckBox*>(QStringLiteral("chkHistory"))->click();
        QVERIFY(w->Bench().HistoryOn());
        // F11 runs one INC A; F5 then runs the other three and the HALT. That makes five recorded
        // instructions and A = 4.
        Key(Qt::Key_F11);
        Key(Qt::Key_F5);
        QCOMPARE(M().State.A, std::uint8_t{4});
        // Undoes only the last instruction, the HALT, which left A alone; PC goes back to the
        // HALT's own address, 0004.
        Key(Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(M().State.A, std::uint8_t{4});  // before the HALT
        QCOMPARE(M().State.PC, std::uint16_t{0x0004});
        QCOMPARE(DebugStatus(), QStringLiteral("history: 1 instruction back"));
        for (const char* name : {"cmdStepBack", "cmdStepBackOver", "cmdReverseRun"}) {
            auto* b = w->Debug()->findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY(b != nullptr && !b->toolTip().isEmpty());
        }
        // No breakpoint is set, so the reverse run undoes the four INC A and ends where recording
        // began: 1 + 4 = 5 instructions back, A = 0.
        QTest::mouseClick(w->Debug()->findChild<QPushButton*>(QStringLiteral("cmdReverseRun")), Qt::LeftButton);
        QCOMPARE(M().State.A, std::uint8_t{0});
        QCOMPARE(DebugStatus(), QStringLiteral("Reverse run: at the start of the history; history: 5 instructions back"));
        Enter("txtHistoryLength", QStringLiteral("0"));
        QVERIFY(DebugStatus().startsWith(QStringLiteral("History length not changed")));
    }

    void breakpointFromThePaneStopsARun() {
        Put(0x0000, {0x3C, 0x3C, 0x3C, 0x3C, 0x76});  // INC A x4, HALT
        const QString before = PaneLine(2);
        DoubleClickPaneLine(2);
        QVERIFY(w->Bench().debugger.HasBreakpoint(0x0002));
        QCOMPARE(PaneLine(2), before);  // colour only
        QVERIFY(!Pane()->extraSelections().isEmpty());
        QCOMPARE(w->Debug()->findChild<QTableWidget*>(QStringLiteral("tblBreakpoints"))->rowCount(), 1);

        // The run stops before the instruction at the breakpoint is executed: only the INC A at
        // 0000 and 0001 have run, so A is 2.
        Key(Qt::Key_F5);
        QCOMPARE(M().State.PC, std::uint16_t{0x0002});
        QCOMPARE(M().State.A, std::uint8_t{2});
        QVERIFY2(w->StatusText().startsWith(QStringLiteral("Stopped at breakpoint 0002 after 2 instructions")),
                 qPrintable(w->StatusText()));
        QVERIFY(PaneLine(0).startsWith(QStringLiteral("0002")));  // redrawn from PC at the end
        QCOMPARE(Text("txtInlineAsmAddr"), QStringLiteral("0002"));
        // TOLVAR_DEBUG_SCREENSHOT=FILE.png keeps a picture of the Debug window
        // at this stop (docs/debugger.png is made so).
        if (const QByteArray shot = qgetenv("TOLVAR_DEBUG_SCREENSHOT"); !shot.isEmpty())
            QVERIFY(w->Debug()->grab().save(QString::fromLocal8Bit(shot)));

        SelectPaneLine(0);
        Key(Qt::Key_F9);  // removes it
        QVERIFY(!w->Bench().debugger.HasBreakpoint(0x0002));
        // Goes on from 0002 with no breakpoint left, through two more INC A to the HALT.
        Key(Qt::Key_F5);
        QVERIFY2(w->StatusText().startsWith(QStringLiteral("Stopped at HALT")), qPrintable(w->StatusText()));
    }

    void stepOverStepOutAndRunToCursor() {
        // 0000 CALL 0010; HALT. 0010 CALL 0020; RET. 0020 INC A; INC A; RET.
        Put(0x0000, {0xCD, 0x10, 0x00, 0x76});
        Put(0x0010, {0xCD, 0x20, 0x00, 0xC9});
        Put(0x0020, {0x3C, 0x3C, 0xC9});
        // Step over runs the whole CALL, nested call included. A = 2 shows that the inner routine
        // ran, and SP back at 7FFF shows that both calls returned.
        Key(Qt::Key_F10);
        QCOMPARE(M().State.PC, std::uint16_t{0x0003});
        QCOMPARE(M().State.A, std::uint8_t{2});
        QCOMPARE(M().State.SP, std::uint16_t{0x7FFF});

        SetBox("txtRegPC", QStringLiteral("0020"));
        // Two calls push four bytes: 7FFF - 4 = 7FFB. The word on top, low byte first, is 0013,
        // the address after the three-byte CALL at 0010.
        M().State.SP = 0x7FFB;  // as inside two calls
        M().Mem[0x7FFB] = 0x13;
        M().Mem[0x7FFC] = 0x00;
        // Step out runs to the end of the routine at 0020 and stops in its caller at 0013; it does
        // not go on through the caller's own RET.
        Key(Qt::Key_F11, Qt::ShiftModifier);
        QCOMPARE(M().State.PC, std::uint16_t{0x0013});

        SetBox("txtRegPC", QStringLiteral("0020"));
        SelectPaneLine(2);  // the RET at 0022
        // Run to cursor stops before the RET at 0022, so just the two INC A are counted.
        Key(Qt::Key_F4);
        QCOMPARE(M().State.PC, std::uint16_t{0x0022});
        QVERIFY2(w->StatusText().startsWith(QStringLiteral("Stopped at 0022 after 2")), qPrintable(w->StatusText()));
    }

    void stopEndsARunAndInputIsIgnoredMeanwhile() {
        // The offset FE is -2, counted from the next instruction at 0002, so the jump goes back to
        // 0000 and the run cannot end by itself.
        Put(0x0000, {0x18, 0xFE});  // JR $
        const QString steps = Text("txtNumSteps");
        // The timers are set before F5 because that key click does not return until the run ends;
        // they fire while it is going on. The typing and the button click must have no effect.
        QTimer::singleShot(30, [this] { QTest::keyClicks(W<QLineEdit>("txtNumSteps"), QStringLiteral("77")); });
        QTimer::singleShot(60, [this] { QTest::mouseClick(W<QPushButton>("cmdSingleStep"), Qt::LeftButton); });
        // Escape goes to the same box that ignored the typing, so the stop key works even there.
        QTimer::singleShot(120, [this] { QTest::keyClick(W<QLineEdit>("txtNumSteps"), Qt::Key_Escape); });
        Key(Qt::Key_F5);
        QVERIFY2(w->StatusText().startsWith(QStringLiteral("Stopped by the user")), qPrintable(w->StatusText()));
        QCOMPARE(Text("txtNumSteps"), steps);
        QVERIFY(!w->Debug()->Running());
        QCOMPARE(M().State.PC, std::uint16_t{0x0000});
    }

    void boxesRejectBadInputAndChangeNothing() {
        Enter("txtBreakAddr", QStringLiteral("zz"));
        QVERIFY2(DebugStatus().contains(QStringLiteral("\"zz\" is not a hex address")), qPrintable(DebugStatus()));
        QVERIFY(w->Bench().debugger.Breakpoints().empty());
        // The condition is only filled in, without Return; entering the address afterwards takes
        // both boxes together. The text is four characters long, so the missing operand is
        // reported at column 5.
        DebugBox("txtBreakCond")->setText(QStringLiteral("A = "));
        Enter("txtBreakAddr", QStringLiteral("100"));
        QVERIFY2(DebugStatus().contains(QStringLiteral("column 5")), qPrintable(DebugStatus()));
        QVERIFY(w->Bench().debugger.Breakpoints().empty());
        DebugBox("txtBreakCond")->setText(QStringLiteral("A = 3"));
        Enter("txtBreakAddr", QStringLiteral("100"));
        // The address typed as 100 is stored as 0100, and the condition's text is kept with the
        // breakpoint.
        QCOMPARE(w->Bench().debugger.Breakpoints().at(0x0100).conditionText, std::string("A = 3"));

        Enter("txtWatch", QStringLiteral("200:0"));
        QVERIFY(w->Bench().debugger.Watchpoints().empty());
        Enter("txtWatch", QStringLiteral("200:2:rw"));
        QCOMPARE(w->Bench().debugger.Watchpoints().size(), std::size_t{1});

        // Text that is not a number leaves the budget at its default.
        Enter("txtBudget", QStringLiteral("abc"));
        QCOMPARE(w->Bench().debugger.budget, kDefaultBudget);

        Enter("txtDbgA", QStringLiteral("G"));
        QVERIFY(DebugStatus().contains(QStringLiteral("A not changed")));
        QCOMPARE(M().State.A, std::uint8_t{0});
        Enter("txtDbgA", QStringLiteral("3c"));
        QCOMPARE(M().State.A, std::uint8_t{0x3C});
        // 80 is a valid byte, yet the R box refuses it and R keeps 01; its rule is narrower than
        // that of A.
        Enter("txtDbgR", QStringLiteral("80"));
        QVERIFY(DebugStatus().contains(QStringLiteral("R not changed")));
        QCOMPARE(M().State.R, std::uint8_t{0x01});
        Enter("txtDbgZflg", QStringLiteral("1"));
        QVERIFY(M().State.FlagZ);
        Enter("txtDbgPC", QStringLiteral("1234"));
        QCOMPARE(Text("txtRegPC"), QStringLiteral("1234"));
        // A marker byte: the CPU reset must put the registers back and leave memory as it is.
        M().Mem[0x50] = 0xAA;
        QTest::mouseClick(w->Debug()->findChild<QPushButton*>(QStringLiteral("cmdResetCpu")), Qt::LeftButton);
        QCOMPARE(M().State.A, std::uint8_t{0});
        QCOMPARE(M().State.PC, std::uint16_t{0});
        QCOMPARE(M().State.SP, std::uint16_t{0x7FFF});
        QCOMPARE(M().Mem[0x50], std::uint8_t{0xAA});
    }

    // The status label's whole text for each refusal of the breakpoint and
    // watchpoint boxes and buttons.
    void refusalsSayWhatWasNotDone() {
        // Finds the button by object name in the Debug window, not in the main window.
        const auto click = [this](const char* name) {
            QTest::mouseClick(w->Debug()->findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
        };
        Enter("txtBreakAddr", QStringLiteral("zz"));
        QCOMPARE(DebugStatus(),
                 QStringLiteral("Breakpoint not set: \"zz\" is not a hex address (0000-FFFF) or a known symbol"));
        DebugBox("txtBreakCond")->setText(QStringLiteral("A = "));
        Enter("txtBreakAddr", QStringLiteral("100"));
        QCOMPARE(DebugStatus(),
                 QStringLiteral("Breakpoint not set: condition column 5: expected a number or symbol, found the end"));
        // The refused entries set no breakpoint, so there is nothing to select or remove.
        click("cmdRemoveBreak");
        QCOMPARE(DebugStatus(), QStringLiteral("No breakpoint selected"));
        Enter("txtWatch", QStringLiteral("200:0"));
        QCOMPARE(DebugStatus(), QStringLiteral("Watchpoint not set: watch \"200:0\": the length must be 1 or more"));
        click("cmdRemoveWatch");
        QCOMPARE(DebugStatus(), QStringLiteral("No watchpoint selected"));
    }
};

// Supplies main with a QApplication, then runs the private slots as tests. The moc output is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(DebugTest)
#include "debug_test.moc"
