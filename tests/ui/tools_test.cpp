// The window's additions driven with real key and mouse events: the Debug
// window's Step, pairs, counters, views and status; Assemble and Go; the
// keys window; files opened by name, dropped and reopened; the hex view's
// tools; Export Source and Clear Annotations; where companions appear.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QUrl>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "ui/companion_windows.h"
#include "ui/debug_window.h"
#include "ui/main_window.h"
#include "window_driver.h"

using namespace tolvar;

// Each slot gets a new main window, puts a short Z80 program in memory or in a temp file, sends
// key and mouse events to controls found by object name, then compares CPU state, memory and the
// shown text. The window and the lookups for its own controls come from WindowDriver; the helpers
// here do the same for the Debug window. A file dialog takes its answer from the front of a queue,
// so the path has to be pushed before the click that asks for it. Within a slot the steps build on
// one another: PC, breakpoints, names and memory left by one check are where the next one starts.
class ToolsTest : public QObject, protected WindowDriver {
    Q_OBJECT

    void Put(std::uint16_t at, std::initializer_list<int> bytes) {
        // The address is 16 bits wide, so bytes put past FFFF go on at 0000.
        for (int b : bytes) M().Mem[at++] = static_cast<std::uint8_t>(b);
        // The bytes went straight into memory, so the pane is listed again here before a test
        // reads it or clicks on it.
        w->DisplayAssembly();
    }
    // Finds a Debug window control by object name and type. A wrong name or a wrong type ends the
    // whole test program through qFatal, so callers use the result without a null check.
    template <typename T = QWidget>
    T* D(const char* name) {
        T* found = w->Debug()->findChild<T*>(QString::fromLatin1(name));
        if (!found) qFatal("no Debug window control %s", name);
        return found;
    }
    QString DebugStatus() { return D<QLabel>("lblDebugStatus")->text(); }
    // Types into a Debug window box as a user would: the old text is selected and deleted first,
    // so the new text does not join it, and Return enters the value.
    void EnterDebug(const char* name, const QString& text) {
        QLineEdit* e = D<QLineEdit>(name);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // The texts of a list's rows from top to bottom, so a test can compare the whole list or just
    // its first row.
    QStringList Items(const char* name) {
        QStringList out;
        auto* list = D<QListWidget>(name);
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    // Writes a file in the temp folder and returns its full path. Binary mode keeps line ends and
    // zero bytes as given, and the unnamed stream closes at the end of its statement, so the file
    // is complete before the path is used. A file of the same name is overwritten, which is why
    // the tests use different names.
    static std::string Write(const char* name, const std::string& text) {
        const auto path = std::filesystem::temp_directory_path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // A failed QVERIFY leaves only this helper: the test is marked as failed, but its slot goes on
    // to the next statement.
    void ShowDebug() {
        QTest::keyClick(w.get(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(w->Debug()->isVisible());
    }

private slots:
    // Qt Test calls this before each slot and does not run the slot when the check fails, so the
    // tests can use the window without checking it.
    void init() { QVERIFY(OpenWindow()); }
    // Also runs after a failed test, so the next slot does not meet the old window.
    void cleanup() { w.reset(); }

    void stepKeysCountersAndStatus() {
        ShowDebug();
        Put(0x0000, {0x00, 0x21, 0x00, 0x00, 0x3C, 0x76});  // NOP, LD HL,0, INC A, HALT
        // Multi-Step's last instruction is LD HL,0 (10 T-states).
        SetBox("txtNumSteps", QStringLiteral("3"));
        // "Last: 10" shows that LD HL,0 at 0001 ran last, so PC is now 0004. The F11 that follows
        // runs INC A there: 4 T-states, and PC goes to 0005, the HALT.
        QTest::mouseClick(W<QPushButton>("cmdMultiStep"), Qt::LeftButton);
        QCOMPARE(D<QLabel>("lblLastTStates")->text(), QStringLiteral("Last: 10"));
        // F11 from the main window, then the Step button.
        QTest::keyClick(W("txtNumSteps"), Qt::Key_F11);
        QCOMPARE(M().State.PC, std::uint16_t{0x0005});
        QCOMPARE(D<QLabel>("lblLastTStates")->text(), QStringLiteral("Last: 4"));
        QTest::mouseClick(D<QPushButton>("cmdStepInto"), Qt::LeftButton);  // HALT: PC stays on it
        QCOMPARE(M().State.PC, std::uint16_t{0x0005});
        QVERIFY2(DebugStatus().contains(QStringLiteral("HALT")), qPrintable(DebugStatus()));
        // Reset CPU replaces the old stop message.
        QTest::mouseClick(D<QPushButton>("cmdResetCpu"), Qt::LeftButton);
        QVERIFY2(DebugStatus().startsWith(QStringLiteral("CPU reset")), qPrintable(DebugStatus()));
        // PC has to be back at 0000 for the counter check below, where F11 runs the NOP there:
        // 1,234,567 + 4 = 1,234,571.
        QCOMPARE(M().State.PC, std::uint16_t{0x0000});
        // Counters in groups of three.
        M().State.TStates = 1234567;
        QTest::keyClick(W("txtNumSteps"), Qt::Key_F11);
        QCOMPARE(D<QLabel>("lblTStates")->text(), QStringLiteral("T-states: 1,234,571"));
        // The unlabelled boxes say what they take.
        for (const char* box : {"txtBreakAddr", "txtBreakCond", "txtWatch", "txtMemWatch"})
            QVERIFY2(!D<QLineEdit>(box)->placeholderText().isEmpty(), box);
    }

    void registerPairsAreEditableAsWords() {
        ShowDebug();
        // Lower case is typed on purpose: 12ab gives B = 12 and C = AB, and the single register's
        // box shows it in capitals.
        EnterDebug("txtDbgBC", QStringLiteral("12ab"));
        QCOMPARE(M().State.B, std::uint8_t{0x12});
        QCOMPARE(M().State.C, std::uint8_t{0xAB});
        QCOMPARE(D<QLineEdit>("txtDbgC")->text(), QStringLiteral("AB"));
        // C1 is 1100 0001 in binary: bit 7 is S, bit 6 is Z and bit 0 is C, while N, bit 1, is
        // clear.
        EnterDebug("txtDbgAF", QStringLiteral("7FC1"));  // F: S Z C
        QCOMPARE(M().State.A, std::uint8_t{0x7F});
        QVERIFY(M().State.FlagS && M().State.FlagZ && M().State.FlagC && !M().State.FlagN);
        // The boxes with a trailing "a" take the alternate set, so BEEF goes to H_ and L_ and not
        // to H and L.
        EnterDebug("txtDbgHLa", QStringLiteral("BEEF"));
        QCOMPARE(M().State.H_, std::uint8_t{0xBE});
        QCOMPARE(M().State.L_, std::uint8_t{0xEF});
        // Text that is not hex must change nothing. DE still holds its 3143 from the start of the
        // test, the box goes back to that value, and the status names the pair.
        EnterDebug("txtDbgDE", QStringLiteral("xyz"));
        QCOMPARE(M().State.D, std::uint8_t{0x31});
        QCOMPARE(D<QLineEdit>("txtDbgDE")->text(), QStringLiteral("3143"));  // shown as it is
        QVERIFY(DebugStatus().contains(QStringLiteral("DE")));
    }

    void debugViewsFollowPcStackAndWatches() {
        ShowDebug();
        // 0000 CALL 0010, HALT; 0010 INC A, LD (4000),A, INC A, RET
        Put(0x0000, {0xCD, 0x10, 0x00, 0x76});
        // The routine's lines start at 0010, 0011, 0014 and 0015; the last is the RET that the
        // breakpoint and F4 checks below aim at.
        Put(0x0010, {0x3C, 0x32, 0x00, 0x40, 0x3C, 0xC9});
        // The name is given before the CALL is stepped, because the stack list uses it to say
        // which routine the return address belongs to.
        SetBox("txtLabelAdd", QStringLiteral("0010"));
        SetBox("txtLabelName", QStringLiteral("BUMP"));
        QTest::keyClick(W("txtLabelName"), Qt::Key_Return);
        EnterDebug("txtMemWatch", QStringLiteral("4000"));
        // Named as the pane names it (LD (4000),A in the code).
        QCOMPARE(Items("lstMemWatch"), QStringList{QStringLiteral("L4000 4000: 00  0000")});
        // A name that stands for no address is refused: the list keeps its one row and the status
        // says why.
        EnterDebug("txtMemWatch", QStringLiteral("NOSUCH"));
        QCOMPARE(Items("lstMemWatch").size(), 1);
        QVERIFY(DebugStatus().startsWith(QStringLiteral("Memory watch not added")));

        auto* code = D<QPlainTextEdit>("txtDbgDisasm");
        // The three-byte CALL at 0000 pushes 0003, which the stack list must show as a return from
        // BUMP. The code view's cursor moves to the new PC, 0010.
        QTest::keyClick(W("txtNumSteps"), Qt::Key_F11);  // CALL
        QCOMPARE(code->textCursor().block().text().left(4), QStringLiteral("0010"));
        QVERIFY2(Items("lstStack").first().endsWith(QStringLiteral("0003  return to 0003 from BUMP")),
                 qPrintable(Items("lstStack").first()));
        QTest::keyClick(W("txtNumSteps"), Qt::Key_F11);  // INC A
        // A was 0 and INC A made it 1. The watch shows the byte at 4000 and then the word there,
        // low byte first: 01 and 00 read as 0001.
        QTest::keyClick(W("txtNumSteps"), Qt::Key_F11);  // LD (4000),A
        QCOMPARE(Items("lstMemWatch"), QStringList{QStringLiteral("L4000 4000: 01  0001")});

        // A breakpoint by double-click on the view's RET line, in the pane's colour.
        const auto line = [code](const char* address) {
            // Looks for the row that starts with the address and gives an invalid block when none
            // does, so the result is checked before a cursor is made from it.
            QTextBlock b = code->document()->begin();
            while (b.isValid() && !b.text().startsWith(QLatin1String(address))) b = b.next();
            return b;
        };
        QVERIFY(line("0015").isValid());
        const QRect r = code->cursorRect(QTextCursor(line("0015")));
        // The cursor rectangle is in viewport coordinates and only as wide as a caret, so the
        // event goes to the viewport, 4 pixels to the right, on the text itself.
        QTest::mouseDClick(code->viewport(), Qt::LeftButton, {}, r.center() + QPoint(4, 0));
        QVERIFY(w->Bench().debugger.HasBreakpoint(0x0015));
        // PC is at 0014 and the breakpoint at 0015, so they colour two separate rows.
        QCOMPARE(code->extraSelections().size(), 2);  // PC and the breakpoint
        // Taken off again so that F4 below stops because of the selected line and not because of a
        // breakpoint.
        w->Bench().debugger.ToggleBreakpoint(0x0015);
        // F4 runs to the line selected in the view.
        code->setFocus();
        code->setTextCursor(QTextCursor(line("0015")));
        // From 0014 only the INC A runs before 0015 is reached, hence "after 1" in the status.
        QTest::keyClick(code, Qt::Key_F4);
        QCOMPARE(M().State.PC, std::uint16_t{0x0015});
        QVERIFY2(w->StatusText().startsWith(QStringLiteral("Stopped at 0015 after 1")), qPrintable(w->StatusText()));
    }

    void assembleAndGoRunsOrSaysWhyNot() {
        // LD A,3 is at 0100, DEC A at 0102, JR at 0103 and HALT at 0105. The loop counts A from 3
        // down to 0, so PC = 0105 with A = 0 shows that the program was both assembled and run to
        // its end.
        const std::string good = Write("tolvar_go.z80", " ORG 100H\n LD A,3\nLOOP: DEC A\n JR NZ,LOOP\n HALT\n");
        dialogs->answers.emplace_back(good);
        ShowPanel(kPanelAssembler);
        QTest::mouseClick(W<QPushButton>("cmdSelSOurce"), Qt::LeftButton);
        QVERIFY(W("cmdAssembleGo")->isVisible());
        QTest::keyClick(W("txtAsmSource"), Qt::Key_F5, Qt::ControlModifier);
        QCOMPARE(M().State.PC, std::uint16_t{0x0105});  // on the HALT
        QCOMPARE(M().State.A, std::uint8_t{0});
        QVERIFY(w->Listing()->isVisible());
        QCOMPARE(W<QLabel>("lblAsmErrors")->text(), QString());

        // LD A without its operand is the one error. The ORG is 200H, so code run from this source
        // would not leave PC at the 0105 of the first program.
        const std::string bad = Write("tolvar_bad.z80", " ORG 200H\n LD A,\n HALT\n");
        dialogs->answers.emplace_back(bad);
        QTest::mouseClick(W<QPushButton>("cmdSelSOurce"), Qt::LeftButton);
        QTest::mouseClick(W<QPushButton>("cmdAssembleGo"), Qt::LeftButton);
        QCOMPARE(M().State.PC, std::uint16_t{0x0105});  // nothing ran
        QVERIFY(w->StatusIsError());
        QVERIFY2(w->StatusText().contains(QStringLiteral("nothing was run")), qPrintable(w->StatusText()));
        QCOMPARE(W<QLabel>("lblAsmStatus")->text(), QStringLiteral("Assembly Complete"));  // its text stays
        QCOMPARE(W<QLabel>("lblAsmErrors")->text(), QStringLiteral("1 error"));
        // Assemble File says the same beside "Show Assembly".
        QTest::mouseClick(W<QPushButton>("cmdAssembleFile"), Qt::LeftButton);
        QCOMPARE(W<QLabel>("lblAsmErrors")->text(), QStringLiteral("1 error"));
        QVERIFY(W<QLabel>("lblAsmStatus")->styleSheet().contains(QStringLiteral("color")));
    }

    // The Debug window's code view scrolls back over earlier code: wheel
    // turns past its first line list further above PC, each line still
    // ending where the next begins; a step lists from PC again.
    void debugCodeViewScrollsBackOverEarlierCode() {
        ShowDebug();
        // LD A,n; LD HL,nn; NOP; LD (IX+d),n over and over: lines of 2, 3, 1 and 4 bytes.
        for (std::uint16_t a = 0x1000; a < 0x1400; a += 10)
            Put(a, {0x3E, 0x01, 0x21, 0x34, 0x12, 0x00, 0xDD, 0x36, 0x05, 0x07});
        // The pattern repeats every 10 bytes from 1000, and 11FE is 510 bytes on, so PC is on the
        // first byte of a pattern. Its two-byte LD A,n takes the step to exactly 1200.
        M().State.PC = 0x11FE;
        QTest::keyClick(W("txtNumSteps"), Qt::Key_F11);
        QCOMPARE(M().State.PC, std::uint16_t{0x1200});
        auto* code = D<QPlainTextEdit>("txtDbgDisasm");
        const auto address = [](const QTextBlock& b) { return b.text().left(4).toUInt(nullptr, 16); };
        // The row at the top of the visible part, which moves with scrolling. The first row of the
        // document is a different thing: it moves only when more code is listed above.
        const auto top = [&] { return address(code->cursorForPosition(QPoint(0, 0)).block()); };
        // Just after a step the list starts less than 80H bytes above PC, so the scrolling below
        // has to bring in lines that were not there before.
        QVERIFY(address(code->document()->begin()) > 0x1180);
        QWidget* vp = code->viewport();
        const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
        for (int i = 0; i < 40; ++i) {
            // An angle delta of 120 is one notch of an ordinary wheel, and positive means up,
            // towards earlier code.
            QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(vp, &e);
        }
        QVERIFY2(top() < 0x1120, qPrintable(QString::number(top(), 16)));
        // Every line meets the next: the walk back is in step with the code.
        int pcRow = -1;
        // Compares each row with the one below it, so the loop ends before the last row. A walk
        // back that began inside an instruction would list wrong lines or miss 1200 as the start
        // of a row, and pcRow would then stay -1.
        for (QTextBlock b = code->document()->begin(); b.next().isValid(); b = b.next()) {
            const unsigned here = address(b), next = address(b.next());
            const unsigned size = next - here;
            QVERIFY2(size >= 1 && size <= 4, qPrintable(b.text()));
            if (here == 0x1200) pcRow = b.blockNumber();
        }
        // Four lines take 10 bytes here, so more than 100 rows above PC are over 250 bytes of
        // earlier code.
        QVERIFY(pcRow > 100);
        QTest::keyClick(W("txtNumSteps"), Qt::Key_F11);
        QVERIFY(address(code->document()->begin()) > 0x1180);
    }

    // After Assemble File the listing follows PC through steps and runs and
    // takes breakpoints on its lines; its text stays as it was.
    void listingFollowsPcAndTakesBreakpoints() {
        std::string source = "; follow\n ORG 100H\nSTART: LD A,3\nLOOP: DEC A\n JR NZ,LOOP\n";
        // The 150 NOPs fill 0105 to 019A and put the HALT at 019B, far enough down that the
        // listing has to scroll to show it.
        for (int i = 0; i < 150; ++i) source += " NOP\n";
        source += " HALT\n END START\n";
        dialogs->answers.emplace_back(Write("tolvar_follow.z80", source));
        ShowPanel(kPanelAssembler);
        QTest::mouseClick(W<QPushButton>("cmdSelSOurce"), Qt::LeftButton);
        W<QCheckBox>("chkShowAssembly")->setChecked(true);
        QTest::mouseClick(W<QPushButton>("cmdAssembleFile"), Qt::LeftButton);
        auto* list = w->Listing()->findChild<QPlainTextEdit*>(QStringLiteral("txtAsmList"));
        QVERIFY(w->Listing()->isVisible());
        // Kept for the last check: following PC and marking breakpoints may colour rows but must
        // not change the text.
        const QString text = list->toPlainText();
        const auto row = [list](const char* start) {
            for (QTextBlock b = list->document()->begin(); b.isValid(); b = b.next())
                if (b.text().startsWith(QLatin1String(start))) return b;
            return QTextBlock();
        };
        // The colour of a row, 0 when it has none.
        const auto colour = [list](const QTextBlock& b) -> QRgb {
            // The mask drops the alpha byte, so colours compare as plain RRGGBB. In the checks
            // below d8f0ff is the PC row, ffd0d0 a breakpoint and ffb080 a row that is both.
            for (const QTextEdit::ExtraSelection& s : list->extraSelections())
                if (s.cursor.block() == b) return s.format.background().color().rgb() & 0xFFFFFF;
            return 0;
        };
        QCOMPARE(M().State.PC, std::uint16_t{0x0100});
        QCOMPARE(colour(row("0100  3E03")), QRgb{0xd8f0ff});

        QTest::keyClick(W("txtNumSteps"), Qt::Key_F11);
        QCOMPARE(colour(row("0102  3D")), QRgb{0xd8f0ff});
        QCOMPARE(colour(row("0100  3E03")), QRgb{0});

        // F9 on the selected row, then a run stops there, on the orange row.
        list->setFocus();
        // F9 acts on the row with the cursor, so the row is clicked first.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->cursorRect(QTextCursor(row("0102  3D"))).center());
        QTest::keyClick(list, Qt::Key_F9);
        QVERIFY(w->Bench().debugger.HasBreakpoint(0x0102));
        QVERIFY(!w->Bench().debugger.HasBreakpoint(0x0103));  // the main pane's F9 did not act too
        QTest::keyClick(list, Qt::Key_F5);
        QCOMPARE(M().State.PC, std::uint16_t{0x0102});
        QCOMPARE(colour(row("0102  3D")), QRgb{0xffb080});
        // A double-click on a row without code takes the next one with code.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->cursorRect(QTextCursor(row("0000  "))).center());
        QVERIFY(w->Bench().debugger.HasBreakpoint(0x0100));
        QCOMPARE(colour(row("0100  3E03")), QRgb{0xffd0d0});
        // A second toggle removes the breakpoint at 0102, which is inside the loop and would stop
        // the next run. The one at 0100 can stay: the loop jumps back only to 0102.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->cursorRect(QTextCursor(row("0102  3D"))).center());
        QVERIFY(!w->Bench().debugger.HasBreakpoint(0x0102));

        // A run to the HALT far below: its row is scrolled into view.
        QTest::keyClick(list, Qt::Key_F5);
        QCOMPARE(M().State.PC, std::uint16_t{0x019B});
        const QTextBlock halt = row("019B  76");
        QCOMPARE(colour(halt), QRgb{0xd8f0ff});
        // A QPlainTextEdit scrolls by lines and not by pixels, so the scroll bar's value can be
        // compared with a block number as long as no line wraps.
        const int top = list->verticalScrollBar()->value();
        QVERIFY2(top > 0 && halt.blockNumber() >= top &&
                     list->cursorRect(QTextCursor(halt)).bottom() <= list->viewport()->height(),
                 qPrintable(QString::number(top)));
        QCOMPARE(list->toPlainText(), text);
    }

    void keysWindowFromF1AndTheButton() {
        QTest::keyClick(W("txtNumSteps"), Qt::Key_F1);
        QWidget* keys = w->KeysWindow();
        QVERIFY(keys->isVisible());
        auto* table = keys->findChild<QTableWidget*>(QStringLiteral("tblKeys"));
        QStringList listed;
        // Column 0 holds the key names, written exactly as in the list below.
        for (int r = 0; r < table->rowCount(); ++r) listed << table->item(r, 0)->text();
        for (const char* key : {"F1", "F5", "F11", "F10", "Shift+F11", "F4", "F9", "Ctrl+D", "Ctrl+G", "Ctrl+M",
                                "Ctrl+F5", "Ctrl+Shift+E", "Ctrl+Shift+L"})
            QVERIFY2(listed.contains(QString::fromLatin1(key)), key);
        // Closing must only hide the window: the same pointer is used again after the button is
        // clicked.
        keys->close();
        QTest::mouseClick(W<QPushButton>("cmdKeys"), Qt::LeftButton);
        QVERIFY(keys->isVisible());
    }

    void filesByNameDropAndRecent() {
        // The length is given so that the string holds exactly these three bytes: LD A,7 and HALT.
        // A .com file loads at 0100, and PC is set there.
        const std::string com = Write("tolvar_open.com", std::string("\x3E\x07\x76", 3));
        w->OpenFile(QString::fromStdString(com));
        QCOMPARE(M().Mem[0x0100], std::uint8_t{0x3E});
        QCOMPARE(M().State.PC, std::uint16_t{0x0100});
        // An Intel HEX record: one byte, address 4200, type 00, data 76. The checksum brings the
        // sum to zero: 01 + 42 + 00 + 00 + 76 = B9, and B9 + 47 = 100. The second line is the end
        // record.
        const std::string ihx = Write("tolvar_open.ihx", ":014200007647\n:00000001FF\n");
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(ihx))});
        // The drag events keep only a pointer to the mime data, so it has to outlive both of them.
        // The window must accept the enter event, or a real drop would not reach it.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(w.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(w.get(), &drop);
        QCOMPARE(M().Mem[0x4200], std::uint8_t{0x76});
        QCOMPARE(w->Recent().List().size(), std::size_t{2});
        QCOMPARE(w->Recent().List().front(), ihx);
        // A refused file shows an error and is not added to the recent list, which keeps its two
        // entries.
        w->OpenFile(QStringLiteral("/tmp/notes.txt"));
        QVERIFY(w->StatusIsError());
        QCOMPARE(w->Recent().List().size(), std::size_t{2});
        // A source is chosen and assembled.
        const std::string src = Write("tolvar_open.z80", " ORG 300H\n NOP\n HALT\n");
        // The NOP is at 0300 and the HALT at 0301, so 76 there shows that the source was assembled
        // into memory and not just chosen.
        w->OpenFile(QString::fromStdString(src));
        QCOMPARE(M().Mem[0x0301], std::uint8_t{0x76});
        QCOMPARE(w->PanelIndex(), kPanelAssembler);
        QVERIFY(Text("txtAsmList").endsWith(QStringLiteral("tolvar_open.LST")));
    }

    void hexToolsAndClearing() {
        Put(0x1234, {'H', 'I'});
        // Text in quotes is searched for as its characters, here the two bytes put at 1234.
        SetBox("txtHexTool", QStringLiteral("'HI'"));
        QTest::mouseClick(W<QPushButton>("cmdHexFind"), Qt::LeftButton);
        QCOMPARE(Text("txtStart"), QStringLiteral("1234"));
        // Start, end and the bytes to repeat. The end address is filled too: 2000 to 2003 becomes
        // AA 55 AA 55.
        SetBox("txtHexTool", QStringLiteral("2000 2003 AA 55"));
        QTest::mouseClick(W<QPushButton>("cmdHexFill"), Qt::LeftButton);
        QCOMPARE(M().Mem[0x2002], std::uint8_t{0xAA});
        QCOMPARE(M().Mem[0x2003], std::uint8_t{0x55});
        SetBox("txtHexTool", QStringLiteral("2000"));
        QTest::keyClick(W("txtHexTool"), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Text("txtStart"), QStringLiteral("2000"));
        QVERIFY(HexLine(1).startsWith(QStringLiteral("2000:AA 55 AA 55")));

        SetBox("txtLabelAdd", QStringLiteral("2000"));
        SetBox("txtLabelName", QStringLiteral("TABLE"));
        QTest::keyClick(W("txtLabelName"), Qt::Key_Return);
        QVERIFY(w->Bench().annotations.HasName(0x2000));
        // The two buttons clear different things: this one removes the name and leaves the AA at
        // 2000, while Clear Memory then sets that byte to zero.
        QTest::mouseClick(W<QPushButton>("cmdClearAnnotations"), Qt::LeftButton);
        QVERIFY(!w->Bench().annotations.HasName(0x2000));
        QCOMPARE(M().Mem[0x2000], std::uint8_t{0xAA});
        QTest::mouseClick(W<QPushButton>("cmdClearMemory"), Qt::LeftButton);
        QCOMPARE(M().Mem[0x2000], std::uint8_t{0});
    }

    void loadBinOrHexAsksAboutNamesLeftFromBefore() {
        // The length 9 is needed because the data starts with a zero byte, where a plain C string
        // would end. Only the last byte, 76, is checked in memory, at 0100.
        const std::string bin = Write("tolvar_names.bin", std::string("\x00\x01\x00\x00\x00\x01\x00\x00\x76", 9));
        std::vector<std::string> asked;
        bool keep = true;
        // Stands in for the question to the user. It holds references to the two locals, so
        // changing keep below changes the next answer, and asked counts the questions.
        w->keepNames = [&](const std::string& q) {
            asked.push_back(q);
            return keep;
        };
        ShowPanel(kPanelLoadSave);
        dialogs->answers.emplace_back(bin);
        QTest::mouseClick(W<QPushButton>("cmdLoadBin"), Qt::LeftButton);
        QVERIFY(asked.empty());  // nothing named yet

        // 0200 is outside what the file loads, so the name can go only by being cleared and not by
        // being loaded over.
        w->Bench().annotations.SetName(0x0200, "PRINT");
        dialogs->answers.emplace_back(bin);
        QTest::mouseClick(W<QPushButton>("cmdLoadBin"), Qt::LeftButton);
        QCOMPARE(asked.size(), std::size_t{1});
        QVERIFY(QString::fromStdString(asked[0]).contains(QStringLiteral("1 name ")));
        QVERIFY(w->Bench().annotations.HasName(0x0200));  // kept

        keep = false;
        dialogs->answers.emplace_back(bin);
        // With the answer no, the names are cleared but the file is still loaded.
        QTest::mouseClick(W<QPushButton>("cmdLoadBin"), Qt::LeftButton);
        QVERIFY(!w->Bench().annotations.HasName(0x0200));
        QVERIFY2(w->StatusText().contains(QStringLiteral("Annotations cleared")), qPrintable(w->StatusText()));
        QCOMPARE(M().Mem[0x0100], std::uint8_t{0x76});
        QCOMPARE(w->Recent().List(), std::vector<std::string>{bin});  // a Load button's file is recent too, once
    }

    void exportSourceBesideSaveSource() {
        // This is JP 0200. Its target is outside the exported 0100 to 0102, so the source needs an
        // EQU to define the target's name.
        Put(0x0100, {0xC3, 0x00, 0x02});
        ShowPanel(kPanelLoadSave);
        QVERIFY(W("cmdExportSource")->isVisible());
        SetBox("txtSaveStart", QStringLiteral("0100"));
        SetBox("txtSaveEnd", QStringLiteral("0102"));
        const std::string out = (std::filesystem::temp_directory_path() / "tolvar_export.z80").string();
        dialogs->answers.emplace_back(out);
        QTest::mouseClick(W<QPushButton>("cmdExportSource"), Qt::LeftButton);
        std::ifstream in(out, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        QVERIFY2(text.find("ORG") != std::string::npos && text.find("EQU") != std::string::npos, text.c_str());
    }

    // Run on the large screen and on 1024x700 (tests/ui/CMakeLists.txt).
    void companionsPlaced() {
        ShowDebug();
        QTest::keyClick(W("txtNumSteps"), Qt::Key_F1);
        const QRect screen = w->screen()->availableGeometry();
        const QRect mainFrame = w->frameGeometry();
        // All of each on the screen; where there is room beside the main
        // window (the large screen), the Debug window does not cover it.
        for (QWidget* c : {static_cast<QWidget*>(w->Debug()), w->KeysWindow()})
            QVERIFY2(screen.contains(c->frameGeometry()),
                     qPrintable(QStringLiteral("%1 %2,%3 %4x%5").arg(c->objectName()).arg(c->frameGeometry().x())
                                    .arg(c->frameGeometry().y()).arg(c->frameGeometry().width())
                                    .arg(c->frameGeometry().height())));
        // The size hint is without the window's frame, so the frame's width is added before it is
        // compared with the room to the right. Where the room is too small the overlap is not
        // checked, only that each window is on the screen.
        const int frame = mainFrame.width() - w->width();
        if (screen.right() - mainFrame.right() >= w->Debug()->minimumSizeHint().width() + frame)
            QVERIFY(!w->Debug()->frameGeometry().intersects(mainFrame));
    }
};

QTEST_MAIN(ToolsTest)
#include "tools_test.moc"
