// The "CP/M" box and the console window, driven with real key and mouse
// events: hello.com prints into the window, and keys typed into it feed a
// program that waits for input.

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "ui/companion_windows.h"
#include "ui/main_window.h"
#include "window_driver.h"

using namespace tolvar;

// Checks the CP/M checkbox and the console window from the outside, by simulated clicks and keys,
// then reads widgets, registers and memory. A typical test ticks the box, loads a .com file
// through the queued dialog answer, starts a run and compares the console's text, the status line
// and PC. Qt Test calls init before each test and cleanup after it, so the window in w is never
// carried from one test to the next. Runs are started either by a step count or by F5, and both
// must pause for a key and go on when one is typed.
class ConsoleTest : public QObject, protected WindowDriver {
    Q_OBJECT

    QPlainTextEdit* Screen() { return w->Console()->findChild<QPlainTextEdit*>(QStringLiteral("txtConsole")); }
    // Rows count from 0. A row past the end also gives an empty string, so an empty result doesn't
    // prove that the row exists.
    QString ScreenLine(int row) { return Screen()->document()->findBlockByNumber(row).text(); }
    void LoadCpmFile(const QString& path) {
        // The answer is queued first because the click is delivered before mouseClick returns.
        dialogs->answers.push_back(path.toStdString());
        ShowPanel(2);
        QTest::mouseClick(W<QPushButton>("cmdLoadCPM"), Qt::LeftButton);
        ShowPanel(1);
    }
    void MultiStep(const char* count) {
        SetBox("txtNumSteps", QString::fromLatin1(count));
        QTest::mouseClick(W<QPushButton>("cmdMultiStep"), Qt::LeftButton);
    }
    void TickCpm() {
        auto* box = W<QCheckBox>("chkCpm");
        // Clicks near the left edge, on the indicator: a checkbox wider than its text ignores
        // clicks in its blank part, where the centre may lie.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(box->isChecked());
    }

private slots:
    void init() { QVERIFY(OpenWindow()); }
    void cleanup() { w.reset(); }

    void boxIsOffAndOnlyOnTheExecutePanel() {
        auto* box = W<QCheckBox>("chkCpm");
        QCOMPARE(box->text(), QStringLiteral("CP/M"));
        QVERIFY(!box->isChecked());
        QVERIFY(box->isVisible());
        QVERIFY(!box->toolTip().isEmpty());
        ShowPanel(2);
        QVERIFY(!box->isVisible());
        ShowPanel(0);
        QVERIFY(!box->isVisible());
        // The box must be visible again before Ctrl+M, as Qt doesn't fire the shortcut of a hidden
        // widget.
        ShowPanel(1);
        // Off, a CALL 5 runs into memory as it always has: nothing is shown.
        QVERIFY(!w->Console()->isVisible());
        W<QLineEdit>("txtNumSteps")->setFocus();
        QTest::keyClick(W<QLineEdit>("txtNumSteps"), Qt::Key_M, Qt::ControlModifier);
        QTRY_VERIFY(box->isChecked());  // a button's shortcut clicks it after a short animation
        QVERIFY(w->Console()->isVisible());
    }

    void driveAShowsTheProgramsFolder() {
        TickCpm();
        LoadCpmFile(QStringLiteral(TOLVAR_SOURCE_DIR "/samples/hello.com"));
        QCOMPARE(w->Console()->findChild<QLabel*>(QStringLiteral("lblDriveA"))->text(),
                 QStringLiteral(TOLVAR_SOURCE_DIR "/samples"));
        auto* button = w->Console()->findChild<QPushButton*>(QStringLiteral("cmdDriveA"));
        QCOMPARE(button->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
        QVERIFY(button->toolTip().contains(QStringLiteral("drive A:")));
    }

    void helloPrintsInTheConsoleWindow() {
        TickCpm();
        QVERIFY(w->Console()->isVisible());
        QCOMPARE(M().State.SP, 0xFE04);
        LoadCpmFile(QStringLiteral(TOLVAR_SOURCE_DIR "/samples/hello.com"));
        QCOMPARE(Text("txtRegPC"), QStringLiteral("0100"));
        // C3 is the opcode of JP, so a program's CALL 5 lands on a jump.
        QCOMPARE(M().Mem[0x0005], 0xC3);
        // 100 is only an upper limit; the warm boot ends the run.
        MultiStep("100");
        QCOMPARE(ScreenLine(0), QStringLiteral("Hello, world"));
        QCOMPARE(ScreenLine(1), QString());
        QVERIFY2(w->StatusText().contains(QStringLiteral("warm boot")), qPrintable(w->StatusText()));
        QVERIFY(Screen()->isReadOnly());
        // TOLVAR_CONSOLE_PICTURE=docs/console.png writes the README's picture.
        if (const QString picture = qEnvironmentVariable("TOLVAR_CONSOLE_PICTURE"); !picture.isEmpty())
            QVERIFY(w->Console()->grab().save(picture));
    }

    void typedKeysFeedAWaitingProgram() {
        // LOOP: LD C,1 / CALL 5 / CP '.' / JR NZ,LOOP / JP 0000
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("echo.com"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The length is given because the code contains zero bytes, at which a plain C string
        // would end. F7 is -9: from 0109, after the JR, back to 0100.
        f.write(QByteArray("\x0E\x01\xCD\x05\x00\xFE\x2E\x20\xF7\xC3\x00\x00", 12));
        f.close();
        TickCpm();
        LoadCpmFile(path);
        MultiStep("9999");
        QCOMPARE(w->StatusText(), QStringLiteral("Waiting for console input"));
        // The CALL has been executed but not yet served, so PC stays at the entry point while the
        // program waits.
        QCOMPARE(Text("txtRegPC"), QStringLiteral("0005"));

        Screen()->setFocus();
        QTest::keyClicks(Screen(), QStringLiteral("hi"));
        QCOMPARE(ScreenLine(0), QStringLiteral("hi"));
        QCOMPARE(Text("txtRegPC"), QStringLiteral("0005"));
        // The carriage return comes without a line feed, so "ok" overwrites "hi" in row 0.
        QTest::keyClick(Screen(), Qt::Key_Return);
        QTest::keyClicks(Screen(), QStringLiteral("ok"));
        QTest::sendKeyEvent(QTest::Click, Screen(), Qt::Key_Eacute, QStringLiteral("\u00E9"), Qt::NoModifier);  // E9
        // The full stop is 2E, the value CP tests for, so JR falls through to JP 0000.
        QTest::keyClick(Screen(), '.');
        QCOMPARE(ScreenLine(0), QStringLiteral("ok\u00E9."));     // CR went back to column 0
        QVERIFY2(w->StatusText().contains(QStringLiteral("warm boot")), qPrintable(w->StatusText()));
        QCOMPARE(Text("txtRegPC"), QStringLiteral("FF03"));
    }

    void debuggerRunsServeTheConsoleAndWaitForKeys() {
        // LOOP: LD C,1 / CALL 5 / CP '.' / JR NZ,LOOP / JP 0000
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("echo.com"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x0E\x01\xCD\x05\x00\xFE\x2E\x20\xF7\xC3\x00\x00", 12));
        f.close();
        TickCpm();
        LoadCpmFile(path);
        QTest::keyClick(w.get(), Qt::Key_F5);  // Run in the Debug window
        QCOMPARE(w->StatusText(), QStringLiteral("Waiting for console input"));
        QCOMPARE(Text("txtRegPC"), QStringLiteral("0005"));

        Screen()->setFocus();
        QTest::keyClicks(Screen(), QStringLiteral("ab"));
        QCOMPARE(ScreenLine(0), QStringLiteral("ab"));
        // Each key resumes the run without another F5, and the program waits again after echoing
        // it.
        QCOMPARE(w->StatusText(), QStringLiteral("Waiting for console input"));
        QTest::keyClick(Screen(), '.');
        QCOMPARE(ScreenLine(0), QStringLiteral("ab."));
        // Three keys at four program instructions each, plus JP 0000, make 13; the other four fit
        // one step at 0005 per key and one at 0000.
        QVERIFY2(w->StatusText().startsWith(QStringLiteral("Program ended (warm boot) after 17 instructions")),
                 qPrintable(w->StatusText()));
        QCOMPARE(Text("txtRegPC"), QStringLiteral("FF03"));
    }
};

QTEST_MAIN(ConsoleTest)
#include "console_test.moc"
