// Every load, save and file assembly of the main window, through the
// scripted file dialog, on files in a temporary folder.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <memory>

#include "ui/companion_windows.h"
#include "ui/main_window.h"
#include "workbench/annotation_files.h"
#include "window_driver.h"

using namespace tolvar;

// Records the text of a label each time it is painted.
class PaintedTexts : public QObject {
public:
    // Watches paint events and not changes of text, so a text counts only once it was due to reach
    // the screen.
    explicit PaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
    QStringList texts;

protected:
    // Sees the event before the label does. Returning false passes it on, so the label still
    // paints itself.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) texts << label_->text();
        return false;
    }

private:
    // Not owned; the label belongs to the window.
    QLabel* label_;
};

// Each test queues the dialog's answers, sets the range boxes where needed, clicks the button,
// then compares memory, the boxes, the views and the bytes on disk. The dialog records the filters
// and the kind of each request, so the tests can also check what was asked, or that nothing was.
class FilesTest : public QObject, protected WindowDriver {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    QString PaneFirst() { return W<QPlainTextEdit>("txtDissasm")->document()->firstBlock().text(); }
    void Click(const char* name) {
        // A hidden or disabled button is reported by name instead of a click that does nothing. A
        // failed check leaves only this helper, so the test goes on, already marked as failed.
        QVERIFY2(W(name)->isVisible() && W(name)->isEnabled(), name);
        QTest::mouseClick(W<QPushButton>(name), Qt::LeftButton);
    }
    std::string Path(const char* name) { return dir->filePath(QString::fromLatin1(name)).toStdString(); }
    // Opening for writing alone empties an existing file. The file closes as the function returns,
    // so the program under test reads complete contents.
    void WriteFile(const std::string& path, const QByteArray& bytes) {
        QFile f(QString::fromStdString(path));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray ReadFile(const std::string& path) {
        QFile f(QString::fromStdString(path));
        // The placeholder keeps a file that does not exist apart from one that is empty; some
        // tests expect exactly one of the two.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Must come before the click that opens the dialog.
    void Answer(const std::string& path) { dialogs->answers.emplace_back(path); }
    void Put(std::uint16_t at, std::initializer_list<std::uint8_t> bytes) {
        // Changes memory only. The views keep their old text until the operation under test
        // redraws them.
        for (std::uint8_t b : bytes) M().Mem[at++] = b;
    }

    // What a failing operation must leave alone.
    struct Snapshot {
        Memory mem;
        std::uint16_t pc;
        QString pcBox, startBox, hexLine1;
        std::string name;
    };
    // Takes all of memory, but only one annotation, at 0200; a test that wants to see names kept
    // sets one there first.
    Snapshot Take() {
        return {M().Mem, M().State.PC, Text("txtRegPC"), Text("txtStart"), HexLine(1),
                w->Bench().annotations.Name(0x0200)};
    }
    // As in Click, a failed check returns from here and not from the calling test.
    void Same(const Snapshot& s) {
        QVERIFY(M().Mem == s.mem);
        QCOMPARE(M().State.PC, s.pc);
        QCOMPARE(Text("txtRegPC"), s.pcBox);
        QCOMPARE(Text("txtStart"), s.startBox);
        QCOMPARE(HexLine(1), s.hexLine1);
        QCOMPARE(w->Bench().annotations.Name(0x0200), s.name);
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(OpenWindow());
        // Panel 2 holds the load and save buttons; Click would refuse them while hidden. The
        // assembly tests switch to panel 0.
        ShowPanel(2);
    }
    void cleanup() {
        // The window goes first, so that it is gone when its files are removed.
        w.reset();
        dir.reset();
    }

    void loadAndSaveCpm() {
        const std::string com = Path("prog.com");
        WriteFile(com, QByteArray("\x3E\x01\xC9", 3));
        // The byte at 4000 and the name at 0200 are leftovers from before; loading a CPM program
        // must clear both.
        Put(0x4000, {0x55});
        w->Bench().annotations.SetName(0x0200, "OLD");
        Answer(com);
        Click("cmdLoadCPM");
        QCOMPARE(dialogs->filters.back(), std::string("CPM Files|*.com||*.*|All files"));
        QCOMPARE(dialogs->kinds.back(), 'o');
        QCOMPARE(M().Mem[0x0100], 0x3E);
        QCOMPARE(M().Mem[0x0102], 0xC9);
        QCOMPARE(M().Mem[0x4000], 0x00);
        QCOMPARE(w->Bench().annotations.Name(0x0200), std::string());
        QCOMPARE(M().State.PC, 0x0100);
        QCOMPARE(Text("txtRegPC"), QStringLiteral("0100"));
        // The load moves PC and the start of the hex view together to 0100, where a CPM program
        // begins.
        QCOMPARE(Text("txtStart"), QStringLiteral("0100"));
        QVERIFY(HexLine(1).startsWith(QStringLiteral("0100:3E 01 C9 00")));
        QVERIFY(PaneFirst().startsWith(QStringLiteral("0100 3E01")));
        QVERIFY(w->StatusText().contains(QStringLiteral("prog.com")));

        // Save CPM writes 0100..end; a shorter save replaces a longer file.
        const std::string out = Path("out.com");
        // A hundred bytes are there first; if the save did not empty the file, ninety-seven of
        // them would remain behind the three new ones.
        WriteFile(out, QByteArray(100, 'x'));
        SetBox("txtSaveEnd", QStringLiteral("0102"));
        Answer(out);
        Click("cmdSaveCPM");
        QCOMPARE(dialogs->filters.back(), std::string("CPM Files|*.com||*.*|All files"));
        QCOMPARE(dialogs->kinds.back(), 's');
        QCOMPARE(ReadFile(out), QByteArray("\x3E\x01\xC9", 3));
        // The end is one below the fixed start 0100, so the range holds no bytes and the file is
        // written empty.
        SetBox("txtSaveEnd", QStringLiteral("00FF"));
        Answer(out);
        Click("cmdSaveCPM");
        QCOMPARE(ReadFile(out), QByteArray());
    }

    // Annotations made in the window survive a save and a load; the pane
    // shows the loaded names at once. The buttons sit on their panels with
    // tooltips and shortcuts.
    void annotationAndSymbolFiles() {
        for (const char* name : {"cmdLoadAnnotations", "cmdSaveAnnotations", "cmdLoadSymbols"}) {
            auto* b = W<QPushButton>(name);
            QVERIFY2(b->isVisible() && !b->toolTip().isEmpty() && !b->shortcut().isEmpty(), name);
        }
        // Saving symbols sits on panel 0, checked at the end of this test.
        QVERIFY(!W("cmdSaveSymbols")->isVisible());
        // A JP to 0100: the pane shows the name of 0100 as its operand, so the first line reveals
        // which name is loaded.
        Put(0x0000, {0xC3, 0x00, 0x01});
        w->Bench().annotations.SetName(0x0100, "Main loop");
        const std::string ann = Path("work.ann");
        Answer(ann);
        Click("cmdSaveAnnotations");
        QCOMPARE(dialogs->filters.back(), std::string(kAnnotationFilter));
        QCOMPARE(ReadFile(ann), QByteArray("0100 =Main loop\n"));
        // An empty name removes the annotation, so the name found after the load can only come
        // from the file.
        w->Bench().annotations.SetName(0x0100, "");
        Answer(ann);
        Click("cmdLoadAnnotations");
        QCOMPARE(w->Bench().annotations.Name(0x0100), std::string("Main loop"));
        // Only the first eight characters are compared, since the pane's operand column need not
        // show the whole name.
        QVERIFY(PaneFirst().contains(QStringLiteral("Main loo")));

        const std::string sym = Path("x.sym");
        // The symbol has the same address as the annotation, and its name replaces "Main loop" in
        // the pane.
        WriteFile(sym, QByteArray("Entry: equ $0100\n"));
        Answer(sym);
        Click("cmdLoadSymbols");
        QVERIFY(PaneFirst().contains(QStringLiteral("JP    Entry")));
        ShowPanel(0);
        QVERIFY(W("cmdSaveSymbols")->isVisible());
        QVERIFY(!W("cmdLoadSymbols")->isVisible());
    }

    void saveAndLoadBin() {
        Put(0x0100, {0x3E, 0x01, 0xC9});
        SetBox("txtSaveStart", QStringLiteral("0100"));
        SetBox("txtSaveEnd", QStringLiteral("0102"));
        const std::string bin = Path("prog.bin");
        Answer(bin);
        Click("cmdSaveBin");
        QCOMPARE(dialogs->filters.back(), std::string(".bin Files|*.bin||*.*|All files"));
        // Start 0100 and end 0102 come first, each as four bytes with the low one in front, then
        // the three data bytes: 4 + 4 + 3 = 11. The length is given because the text holds zero
        // bytes, which would otherwise end it.
        QCOMPARE(ReadFile(bin), QByteArray("\x00\x01\x00\x00\x02\x01\x00\x00\x3E\x01\xC9", 11));

        Put(0x0100, {0, 0, 0});
        // Lies outside the saved range and must survive: unlike the CPM load, this one writes only
        // the file's own bytes.
        Put(0x0300, {0x77});
        Answer(bin);
        Click("cmdLoadBin");
        QCOMPARE(dialogs->filters.back(), std::string(".bin files|*.bin|*.*|All files"));
        QCOMPARE(M().Mem[0x0101], 0x01);
        QCOMPARE(M().Mem[0x0300], 0x77);
        QCOMPARE(M().State.PC, 0x0100);
        QCOMPARE(Text("txtStart"), QStringLiteral("0100"));

        // A start inside a page: PC there, the view at the page.
        const std::string odd = Path("odd.bin");
        // Start and end are both 0123, so there is one data byte. The view's start is rounded down
        // to 0100 while PC stays exact.
        WriteFile(odd, QByteArray("\x23\x01\x00\x00\x23\x01\x00\x00\xAA", 9));
        Answer(odd);
        Click("cmdLoadBin");
        QCOMPARE(M().State.PC, 0x0123);
        QCOMPARE(Text("txtRegPC"), QStringLiteral("0123"));
        QCOMPARE(Text("txtStart"), QStringLiteral("0100"));
        QCOMPARE(M().Mem[0x0123], 0xAA);
    }

    void saveAndLoadHex() {
        Put(0x0100, {0x3E, 0x01, 0xC9});
        SetBox("txtSaveStart", QStringLiteral("0100"));
        SetBox("txtSaveEnd", QStringLiteral("0102"));
        const std::string hex = Path("prog.hex");
        Answer(hex);
        Click("cmdSaveHex");
        QCOMPARE(dialogs->filters.back(), std::string("Hex File|*.HEX|All FIles|*.*"));
        const QByteArray text = ReadFile(hex);
        // Three data bytes at address 0100, followed by the first digit of the record type.
        QVERIFY2(text.startsWith(":0301000"), text.constData());
        QVERIFY(text.endsWith(":00000001FF\r\n"));

        // Clears the program, so that the bytes found after the load come from the file.
        Put(0x0100, {0, 0, 0});
        Answer(hex);
        Click("cmdLoadHEX");
        QCOMPARE(dialogs->filters.back(), std::string("HEX Files|*.hex|*.*|All files"));
        QCOMPARE(M().Mem[0x0100], 0x3E);
        QCOMPARE(M().Mem[0x0102], 0xC9);
        QCOMPARE(M().State.PC, 0x0100);
        QCOMPARE(Text("txtStart"), QStringLiteral("0100"));

        // Checksums are not checked; the first data record sets PC.
        const std::string other = Path("other.hex");
        // Three bytes for C000, with XX where the checksum belongs; the load must still succeed.
        WriteFile(other, ":03C00000AABBCCXX\r\n:00000001FF\r\n");
        Answer(other);
        Click("cmdLoadHEX");
        QCOMPARE(M().Mem[0xC001], 0xBB);
        QCOMPARE(M().State.PC, 0xC000);
        QCOMPARE(Text("txtRegPC"), QStringLiteral("C000"));
        QCOMPARE(HexLine(1).left(5), QStringLiteral("C000:"));

        // No data record: PC 0000 and an empty start box, the view from 0000.
        const std::string none = Path("none.hex");
        // Only the end record, so no address is ever given.
        WriteFile(none, ":00000001FF\r\n");
        Answer(none);
        Click("cmdLoadHEX");
        QCOMPARE(M().State.PC, 0x0000);
        QCOMPARE(Text("txtStart"), QString());
        QCOMPARE(HexLine(1).left(5), QStringLiteral("0000:"));
    }

    void saveSource() {
        Put(0x0000, {0xC3, 0x00, 0x00});
        SetBox("txtSaveStart", QStringLiteral("0000"));
        SetBox("txtSaveEnd", QStringLiteral("0002"));
        const std::string z80 = Path("dis.z80");
        Answer(z80);
        Click("cmdSaveSource");
        QCOMPARE(dialogs->filters.back(), std::string("Assembly File|*.z80|All FIles|*.*"));
        const QByteArray text = ReadFile(z80);
        // The jump's target is given a label made from its address, L0000, and the comment carries
        // the address and the bytes. The line ends in CR LF.
        QCOMPARE(text, QByteArray("        JP    L0000           ;0000 C30000\r\n"));
    }

    // A range that cannot be saved is refused before any dialog opens.
    void saveRangesRefusedBeforeTheDialog() {
        // One refused save: the button, the two range boxes and a piece of text the status line
        // must contain.
        struct Case {
            const char* button;
            const char* start;
            const char* end;
            const char* says;
        };
        // The text zz is typed in small letters and reported in capitals.
        const Case cases[] = {
            {"cmdSaveBin", "", "0100", "empty"},          {"cmdSaveHex", "01G0", "0200", "\"01G0\""},
            {"cmdSaveCPM", "0100", "zz", "\"ZZ\""},        {"cmdSaveSource", "0100", "zz", "\"ZZ\""},
            {"cmdSaveSource", "", "0200", "empty"},       {"cmdSaveSource", "0201", "0200", "above the end"},
        };
        const std::string old = Path("old.z80");
        for (const Case& c : cases) {
            SetBox("txtSaveStart", QString::fromLatin1(c.start));
            SetBox("txtSaveEnd", QString::fromLatin1(c.end));
            // Written anew for each case, so a save that went ahead would show as changed
            // contents.
            WriteFile(old, "kept");
            // A refused save never takes its answer, so the one left from the case before is
            // dropped.
            dialogs->answers.clear();
            Answer(old);
            // The dialog records each request; an unchanged count proves that it was not opened.
            const std::size_t asked = dialogs->kinds.size();
            Click(c.button);
            QCOMPARE(dialogs->kinds.size(), asked);
            QCOMPARE(ReadFile(old), QByteArray("kept"));
            QVERIFY2(w->StatusIsError(), c.button);
            QVERIFY2(w->StatusText().contains(QString::fromLatin1(c.says)), qPrintable(w->StatusText()));
        }
        // Save Bin and Save Hex keep their output for a start above the end.
        SetBox("txtSaveStart", QStringLiteral("0200"));
        SetBox("txtSaveEnd", QStringLiteral("0100"));
        // The last refused case left its answer in the queue, and it would be used for this save.
        dialogs->answers.clear();
        Answer(Path("h.hex"));
        Click("cmdSaveHex");
        QCOMPARE(ReadFile(Path("h.hex")), QByteArray(":00000001FF\r\n"));
    }

    void failuresChangeNothing() {
        Put(0x0100, {0x11, 0x22});
        w->Bench().annotations.SetName(0x0200, "KEEP");
        SetBox("txtRegPC", QStringLiteral("0100"));
        SetBox("txtStart", QStringLiteral("0100"));
        // Taken after the setup, so it holds values that differ from those of a fresh window.
        const Snapshot before = Take();

        const std::string badHex = Path("bad.hex");
        WriteFile(badHex, ":10010000AABB\r\n");  // ends before its sixteen bytes
        const std::string badBin = Path("bad.bin");
        WriteFile(badBin, QByteArray("\x00\x00\x01\x00\xFF\xFF\x00\x00", 8));  // start 10000H
        const std::string shortBin = Path("short.bin");
        // The header claims 0100 to 0110, seventeen bytes, but just one follows.
        WriteFile(shortBin, QByteArray("\x00\x01\x00\x00\x10\x01\x00\x00\x01", 9));
        const std::string missing = Path("missing.com");
        // A folder exists but cannot be read as a file, which is a different failure from a
        // missing name.
        const std::string folder = dir->path().toStdString();

        const std::pair<const char*, std::string> attempts[] = {
            {"cmdLoadHEX", badHex},   {"cmdLoadBin", badBin},  {"cmdLoadBin", shortBin},
            {"cmdLoadCPM", missing},  {"cmdLoadCPM", folder},  {"cmdLoadHEX", missing},
        };
        // The snapshot is compared after every attempt, so a partial load is caught at the button
        // that caused it.
        for (const auto& [button, path] : attempts) {
            Answer(path);
            Click(button);
            Same(before);
            QVERIFY2(!w->StatusText().isEmpty(), button);
            // The message must name the file: section with -1 takes the part after the last slash.
            QVERIFY2(w->StatusText().contains(QString::fromStdString(path).section(QLatin1Char('/'), -1)),
                     qPrintable(w->StatusText()));
        }

        // A cancelled dialog does nothing at all.
        dialogs->answers.emplace_back(std::nullopt);
        Click("cmdLoadCPM");
        Same(before);

        // A save into a folder that does not exist fails and says so.
        SetBox("txtSaveStart", QStringLiteral("0100"));
        SetBox("txtSaveEnd", QStringLiteral("0101"));
        Answer(Path("no/such/dir/x.bin"));
        Click("cmdSaveBin");
        QVERIFY(w->StatusText().contains(QStringLiteral("x.bin")));
        // A range box that is not hex is refused.
        SetBox("txtSaveEnd", QStringLiteral("01G"));
        Answer(Path("y.hex"));
        Click("cmdSaveHex");
        // The placeholder shows that no file was created at all, not even an empty one.
        QCOMPARE(ReadFile(Path("y.hex")), QByteArray("<missing>"));
        QVERIFY(!w->StatusText().isEmpty());
        Same(before);
    }

    void assembleFile() {
        ShowPanel(0);
        const std::string src = Path("PROG.z80");
        // The NOP goes to 0100 and LOOP to 0101, where the jump to itself becomes 18 FE. END LOOP
        // makes 0101 the start address.
        WriteFile(src, " NOP\r\nLOOP: JR LOOP\r\n END LOOP\r\n");
        // Chosen before the source, because choosing the source derives the object's name from
        // this option.
        QTest::mouseClick(W<QRadioButton>("optCPMcom"), Qt::LeftButton);
        QVERIFY(W<QRadioButton>("optCPMcom")->isChecked());
        Answer(src);
        Click("cmdSelSOurce");
        QCOMPARE(dialogs->filters.back(), std::string("z80 Assembly File|*.z80|Assembly File|*.asm|All FIles|*.*"));
        QCOMPARE(Text("txtAsmSource"), QString::fromStdString(src));
        QCOMPARE(Text("txtAsmList"), QString::fromStdString(Path("PROG.LST")));
        QCOMPARE(Text("txtAsmObj"), QString::fromStdString(Path("PROG.com")));
        // A name without a three-letter extension keeps all of itself: the
        // derived files stay beside it instead of replacing files elsewhere.
        Answer(Path("src/abc"));
        Click("cmdSelSOurce");
        QCOMPARE(Text("txtAsmList"), QString::fromStdString(Path("src/abc.LST")));
        QCOMPARE(Text("txtAsmObj"), QString::fromStdString(Path("src/abc.com")));
        // The choice above changed all three names, so the real source is picked again.
        Answer(src);
        Click("cmdSelSOurce");

        QTest::mouseClick(W<QCheckBox>("chkShowAssembly"), Qt::LeftButton);
        // Has to be in place before the click, as the label is painted during the assembly.
        PaintedTexts painted(W<QLabel>("lblAsmStatus"));
        Click("cmdAssembleFile");
        QCOMPARE(W<QLabel>("lblAsmStatus")->text(), QStringLiteral("Assembly Complete"));
        // "Assembling" was on screen before the work began.
        QVERIFY(!painted.texts.isEmpty());
        QCOMPARE(painted.texts.first(), QStringLiteral("Assembling"));
        QCOMPARE(M().Mem[0x0100], 0x00);
        QCOMPARE(M().Mem[0x0101], 0x18);
        QCOMPARE(M().Mem[0x0102], 0xFE);
        // PC and the view go to the address named by END and not to the first assembled byte at
        // 0100.
        QCOMPARE(Text("txtRegPC"), QStringLiteral("0101"));
        QCOMPARE(M().State.PC, 0x0101);
        QCOMPARE(Text("txtStart"), QStringLiteral("0101"));
        QCOMPARE(w->Bench().annotations.Name(0x0101), std::string("LOOP"));
        QVERIFY(PaneFirst().contains(QStringLiteral("LOOP")));
        QVERIFY(w->Listing()->isVisible());
        QVERIFY2(w->Listing()->Text().contains(QStringLiteral("0101  18FE")), qPrintable(w->Listing()->Text()));
        // The listing file starts with the source's path; the NOP's address and byte follow on the
        // next line.
        QVERIFY(ReadFile(Path("PROG.LST")).startsWith(QByteArray(src.c_str()) + "\r\n0100 00"));
        // The .com file starts with the byte for 0100 and has no header.
        QCOMPARE(ReadFile(Path("PROG.com")), QByteArray("\x00\x18\xFE", 3));

        // The HEX option names a .HEX object.
        QTest::mouseClick(W<QRadioButton>("optIntelHex"), Qt::LeftButton);
        Answer(src);
        Click("cmdSelSOurce");
        QCOMPARE(Text("txtAsmObj"), QString::fromStdString(Path("PROG.HEX")));
        // Choosing a source again also empties the listing window, which had text a moment ago.
        QCOMPARE(w->Listing()->Text(), QString());
    }

    void assemblyFailureChangesNothing() {
        ShowPanel(0);
        const Snapshot before = Take();
        // The file does not exist. Choosing it fills in the names all the same, and the failure
        // comes only when the assembly starts.
        Answer(Path("gone.z80"));
        Click("cmdSelSOurce");
        Click("cmdAssembleFile");
        // Memory, PC, the boxes and the name must be as they were before the source was chosen.
        Same(before);
        QVERIFY(W<QLabel>("lblAsmStatus")->text() != QStringLiteral("Assembly Complete"));
        QVERIFY2(w->StatusText().contains(QStringLiteral("gone.z80")), qPrintable(w->StatusText()));
    }
};

QTEST_MAIN(FilesTest)
#include "files_test.moc"
