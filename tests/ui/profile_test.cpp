// The Profile window, driven with real keys and clicks: opened by its
// shortcut, profiling on and off around runs and steps, Reset, sorting by
// a header, a double-click that lists the pane, a click on the memory map
// that moves the hex view, Save Picture and "Mark executed code".

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextBlock>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <initializer_list>

#include "ui/profile_window.h"
#include "workbench/profile_ops.h"
#include "window_driver.h"

using namespace tolvar;

class ProfileTest : public QObject, protected WindowDriver {
    Q_OBJECT

    ProfileWindow* P() { return w->Profile(); }
    template <typename T = QWidget>
    T* PW(const char* name) {
        T* found = P()->findChild<T*>(QString::fromLatin1(name));
        if (!found) qFatal("no control %s", name);
        return found;
    }
    QAbstractItemModel* Hot() { return PW<QTableView>("tblHotSpots")->model(); }
    QString Cell(QAbstractItemModel* m, int row, int column) { return m->index(row, column).data().toString(); }
    // The row of a table whose first cell is `address`, or -1.
    int RowOf(QAbstractItemModel* m, const char* address) {
        for (int r = 0; r < m->rowCount(); ++r)
            if (Cell(m, r, 0) == QLatin1String(address)) return r;
        return -1;
    }
    void Put(std::uint16_t at, std::initializer_list<int> bytes) {
        for (int b : bytes) M().Mem[at++] = static_cast<std::uint8_t>(b);
        w->DisplayAssembly();
    }
    // LD HL,8000 / loop: INC (HL) / CALL 0020 / JR NZ,loop / HALT;
    // 0020: LD A,(HL) / CP 5 / RET
    void PutProgram() {
        Put(0x0000, {0x21, 0x00, 0x80, 0x34, 0xCD, 0x20, 0x00, 0x20, 0xFA, 0x76});
        Put(0x0020, {0x7E, 0xFE, 0x05, 0xC9});
    }
    void Run() { QTest::keyClick(w.get(), Qt::Key_F5); }
    // One of the Profile window's keys, with the window active.
    void AltKey(Qt::Key key) {
        QApplication::setActiveWindow(P());
        QVERIFY(QTest::qWaitForWindowActive(P()));
        QTest::keyClick(P(), key, Qt::AltModifier);
    }
    void ClickHeader(QTableView* t, int column) {
        QHeaderView* h = t->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + 4, h->height() / 2));
    }

private slots:
    void init() {
        QVERIFY(OpenWindow());
        PutProgram();
        QTest::keyClick(w.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(P()->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(P()));
    }
    void cleanup() { w.reset(); }

    // Off by default: a run counts nothing. On (Alt+P): a run's counts and
    // the main window's steps appear; Reset clears them; off again, runs
    // are not counted. Every control has a tooltip.
    void onOffCountsRunsAndStepsAndResetClears() {
        for (const char* name : {"chkProfile", "cmdProfileReset", "cmdMarkExecuted", "cmdSavePicture", "tblHotSpots",
                                 "tblRoutines", "picMemoryMap"})
            QVERIFY2(!PW(name)->toolTip().isEmpty(), name);
        Run();
        QCOMPARE(Hot()->rowCount(), 0);
        QVERIFY(!w->Bench().ProfileOn());

        M().State.PC = 0;
        M().Mem[0x8000] = 0;
        AltKey(Qt::Key_P);
        QTRY_VERIFY(PW<QCheckBox>("chkProfile")->isChecked());
        QVERIFY(w->Bench().ProfileOn());
        Run();
        const int loop = RowOf(Hot(), "0003");
        QVERIFY(loop >= 0);
        QCOMPARE(Cell(Hot(), loop, 2), QStringLiteral("5"));
        auto* routines = PW<QTableView>("tblRoutines")->model();
        QCOMPARE(routines->rowCount(), 1);
        QCOMPARE(Cell(routines, 0, 0), QStringLiteral("0020"));
        QCOMPARE(Cell(routines, 0, 2), QStringLiteral("5"));
        QCOMPARE(PW<QLabel>("lblProfileTotal")->text(), QStringLiteral("329 T-states in 32 instructions"));

        AltKey(Qt::Key_R);
        QTRY_COMPARE(Hot()->rowCount(), 0);
        QCOMPARE(routines->rowCount(), 0);

        // The main window's Single Step is counted too.
        M().State.PC = 0;
        QTest::mouseClick(W<QPushButton>("cmdSingleStep"), Qt::LeftButton);
        QCOMPARE(Hot()->rowCount(), 1);
        QCOMPARE(Cell(Hot(), 0, 0), QStringLiteral("0000"));
        QCOMPARE(Cell(Hot(), 0, 3), QStringLiteral("10"));

        QTest::mouseClick(PW<QCheckBox>("chkProfile"), Qt::LeftButton);
        QVERIFY(!w->Bench().ProfileOn());
        Run();
        QCOMPARE(Hot()->rowCount(), 1);
    }

    // A header click sorts by its column (a second click turns the order
    // round); a double-click lists the pane from the row's address.
    void sortByHeaderAndDoubleClickGoesToPane() {
        QTest::mouseClick(PW<QCheckBox>("chkProfile"), Qt::LeftButton);
        Run();
        auto* table = PW<QTableView>("tblHotSpots");
        ClickHeader(table, 0);  // Address: smallest first
        QCOMPARE(Cell(Hot(), 0, 0), QStringLiteral("0000"));
        QCOMPARE(Cell(Hot(), Hot()->rowCount() - 1, 0), QStringLiteral("0023"));
        ClickHeader(table, 0);
        QCOMPARE(Cell(Hot(), 0, 0), QStringLiteral("0023"));
        ClickHeader(table, 2);  // Count: most first, ties by address
        QCOMPARE(Cell(Hot(), 0, 0), QStringLiteral("0003"));
        QCOMPARE(Cell(Hot(), Hot()->rowCount() - 1, 0), QStringLiteral("0009"));

        const int row = RowOf(Hot(), "0020");
        const QRect r = table->visualRect(Hot()->index(row, 0));
        // A double-click's first click, then the double-click itself.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, r.center());
        QVERIFY(w->PaneAway());
        QCOMPARE(w->PaneOrigin(), std::uint16_t{0x0020});

        // The lines that ran are tinted by their T-states, the text as it was.
        auto* pane = W<QPlainTextEdit>("txtDissasm");
        const QString text = pane->toPlainText();
        const auto tint = [&] {
            for (const QTextEdit::ExtraSelection& e : pane->extraSelections())
                if (e.cursor.block().blockNumber() == 0) return e.format.background().color().rgb() & 0xFFFFFFu;
            return 0u;
        };
        const Profiler& p = *w->Bench().profiler;
        QCOMPARE(tint(), *HeatColour(p.At(0x0020).tstates, BusiestTStates(p)));
        QTest::mouseClick(PW<QCheckBox>("chkProfile"), Qt::LeftButton);  // off: no tint
        QCOMPARE(tint(), 0u);
        QCOMPARE(pane->toPlainText(), text);
    }

    // A click on a cell shows its byte in the hex view; Save Picture writes
    // the 256 x 256 picture as PNG to the path the dialog gives.
    void pictureClickAndSavePicture() {
        QTest::mouseClick(PW<QCheckBox>("chkProfile"), Qt::LeftButton);
        Run();
        auto* map = PW<MemoryMapView>("picMemoryMap");
        const int s = map->Scale();
        QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(0x12 * s + s / 2, 0x80 * s + s / 2));
        QCOMPARE(Text("txtStart"), QStringLiteral("8012"));
        QCOMPARE(w->StatusText(), QStringLiteral("Hex view at 8012"));
        // The hover tip names the cell under the pointer and its counts.
        const QPoint cell(0x00 * s + s / 2, 0x80 * s + s / 2);
        QHelpEvent hover(QEvent::ToolTip, cell, map->mapToGlobal(cell));
        QApplication::sendEvent(map, &hover);
        QCOMPARE(QToolTip::text(), QStringLiteral("8000  executed 0 (0 T-states), read 10, written 5"));

        // From the keyboard: Alt+A, the cursor from the cell clicked, Enter.
        AltKey(Qt::Key_A);
        QVERIFY(map->hasFocus());
        QTest::keyClick(map, Qt::Key_Down);
        QTest::keyClick(map, Qt::Key_Left);
        QTest::keyClick(map, Qt::Key_Return);
        QCOMPARE(Text("txtStart"), QStringLiteral("8111"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("map.png"));
        dialogs->answers.push_back(path.toStdString());
        AltKey(Qt::Key_S);
        QTRY_COMPARE(dialogs->kinds.size(), std::size_t{1});
        QCOMPARE(dialogs->kinds.back(), 's');
        QImage saved;
        QVERIFY(saved.load(path, "PNG"));
        QCOMPARE(saved.size(), QSize(256, 256));
        const QRgb loop = saved.pixel(0x03, 0x00), data = saved.pixel(0x00, 0x80), idle = saved.pixel(0x40, 0x40);
        QVERIFY(qGreen(loop) > 0 && qRed(loop) == 0 && qBlue(loop) == 0);
        QVERIFY(qRed(data) > 0 && qBlue(data) > 0);  // 8000 written and read
        QCOMPARE(idle, qRgb(0, 0, 0));
        QCOMPARE(saved.pixel(0x09, 0x00), qRgb(255, 255, 255));  // PC at the HALT

        dialogs->answers.push_back((dir.path() + QStringLiteral("/no/such/folder/x.png")).toStdString());
        QTest::mouseClick(PW<QPushButton>("cmdSavePicture"), Qt::LeftButton);
        QVERIFY(w->StatusIsError());
    }

    // Mark executed code asks first; no changes nothing, yes codes what
    // ran as instructions and what was read as data, and the pane shows it.
    void markExecutedCodeAsksThenWritesTheCodes() {
        QTest::mouseClick(PW<QCheckBox>("chkProfile"), Qt::LeftButton);
        Run();
        std::vector<std::string> asked;
        bool answer = false;
        P()->ask = [&](const std::string& q) {
            asked.push_back(q);
            return answer;
        };
        AltKey(Qt::Key_M);
        QTRY_COMPARE(asked.size(), std::size_t{1});
        QCOMPARE(asked[0], std::string(kMarkExecutedQuestion));
        QCOMPARE(w->Bench().annotations.Code(0x0020), ControlCode::CodeNone);
        answer = true;
        QTest::mouseClick(PW<QPushButton>("cmdMarkExecuted"), Qt::LeftButton);
        QCOMPARE(asked.size(), std::size_t{2});
        QCOMPARE(w->Bench().annotations.Code(0x0020), ControlCode::CodeInstruction);
        QCOMPARE(w->Bench().annotations.Code(0x8000), ControlCode::CodeByte);
        QCOMPARE(w->Bench().annotations.Code(0x0010), ControlCode::CodeNone);
        QVERIFY(w->StatusText().startsWith(QStringLiteral("Mark executed code: ")));
    }

    // samples/profile.z80 assembled and run: the routine by its name, the
    // hot spots by T-states with the inner loop first.
    // TOLVAR_PROFILE_SCREENSHOT=FILE.png keeps a picture of the window after
    // the run (docs/profile.png is made so).
    void assembledSampleRun() {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("profile.z80"));
        QVERIFY(QFile::copy(QStringLiteral(TOLVAR_SOURCE_DIR "/samples/profile.z80"), source));
        w->OpenFile(source);
        QCOMPARE(M().State.PC, std::uint16_t{0x0100});
        QTest::mouseClick(PW<QCheckBox>("chkProfile"), Qt::LeftButton);
        Run();
        QVERIFY2(w->StatusText().startsWith(QStringLiteral("Stopped at HALT after 787,143 instructions")),
                 qPrintable(w->StatusText()));
        auto* routines = PW<QTableView>("tblRoutines")->model();
        QCOMPARE(routines->rowCount(), 1);
        QCOMPARE(Cell(routines, 0, 1), QStringLiteral("SUM"));
        QCOMPARE(Cell(routines, 0, 2), QStringLiteral("64"));
        QCOMPARE(Cell(routines, 0, 3), QStringLiteral("4,624,320"));
        QCOMPARE(Cell(Hot(), 0, 0), QStringLiteral("0129"));  // JR NZ,SUM1
        QCOMPARE(Cell(Hot(), 0, 3), QStringLiteral("1,179,328"));
        if (const QByteArray shot = qgetenv("TOLVAR_PROFILE_SCREENSHOT"); !shot.isEmpty()) {
            P()->resize(1140, 660);
            QTest::qWait(50);
            QVERIFY(P()->grab().save(QString::fromLocal8Bit(shot)));
        }
    }
};

QTEST_MAIN(ProfileTest)
#include "profile_test.moc"
