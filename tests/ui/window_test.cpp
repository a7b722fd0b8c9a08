// frmTolvar driven through its controls, found by objectName, with real key
// and mouse events.

#include <QApplication>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QGroupBox>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <memory>

#include "disasm/disasm_pane.h"
#include "ui/companion_windows.h"
#include "workbench/pane_view.h"
#include "ui/main_window.h"
#include "window_driver.h"

using namespace tolvar;

// Qt Test calls the private slots one by one, with init before and cleanup after each, so a test
// starts from a new window and leaves no edits in it for the next. A test mostly sends key and
// mouse events to the controls, then checks three places: what the controls show, the machine
// reached through M(), and the annotations held by the Bench. Some tests first write to M()
// directly to set up a program; the window learns of such a write only when something redraws it,
// such as typing in a box or calling DisplayAssembly. The helpers stand above the slots section
// because Qt Test would otherwise run them as tests.
class WindowTest : public QObject, protected WindowDriver {
    Q_OBJECT

    QString Label(const char* name) { return W<QLabel>(name)->text(); }
    // Splits the disassembly pane into its non-empty lines. Empty parts are dropped, so a final
    // newline does not add to the size, but an index here need not equal the block number in the
    // document.
    QStringList PaneLines() {
        return W<QPlainTextEdit>("txtDissasm")->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void PlaceHexCaret(int line, int col) {
        auto* view = W<QPlainTextEdit>("txtHexdisp");
        view->setFocus();
        // Click at the start of the line, then walk with the arrow keys.
        const QRect r = view->cursorRect(QTextCursor(view->document()->findBlockByNumber(line)));
        // cursorRect gives viewport coordinates, so the click has to go to the viewport and not to
        // the view itself.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center() + QPoint(1, 0));
        // Home fixes the column at 0 wherever in the line the click landed, so the count of Right
        // keys below is exact.
        QTest::keyClick(view, Qt::Key_Home);
        // One Right key moves one character. A col beyond the line length would run on into the
        // next line.
        for (int i = 0; i < col; ++i) QTest::keyClick(view, Qt::Key_Right);
    }

private slots:
    // Keyboard focus needs an active window, and several tests check focusWidget(). When this
    // check fails, Qt Test skips the test function and goes on to the next one.
    void init() { QVERIFY(OpenWindow()); }
    void cleanup() { w.reset(); }

    // Pins the state of a new window before any input: visible and enabled controls, captions, box
    // contents, registers, hex view, pane and the two companion windows. Other tests lean on these
    // values, for example the step count of 5.
    void startUpState() {
        QCOMPARE(w->objectName(), QStringLiteral("frmTolvar"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Tolvar"));
        QCOMPARE(w->PanelIndex(), 1);
        QCOMPARE(W<QPushButton>("cmdSwitch")->text(), QStringLiteral("Show Load/Save"));
        // W without a type argument looks for a QWidget, so one loop can cover buttons, boxes and
        // labels together. The name is passed as the failure message, since the line number alone
        // would not tell which control failed.
        for (auto name : {"cmdSingleStep", "cmdMultiStep", "txtNumSteps", "lblImmedAsm", "txtInlineAsmAddr", "txtAsmImmed"})
            QVERIFY2(W(name)->isVisible() && W(name)->isEnabled(), name);
        // Hidden and disabled are separate states in Qt: a hidden button can still report
        // isEnabled(). Both are checked because panel changes set both for these buttons.
        for (auto name : {"cmdSaveCPM", "cmdSaveBin", "cmdSaveHex", "cmdSaveSource", "cmdLoadCPM", "cmdLoadBin", "cmdLoadHEX"})
            QVERIFY2(!W(name)->isVisible() && !W(name)->isEnabled(), name);
        for (auto name : {"lblStartAddr", "txtSaveStart", "cmdSelSOurce", "cmdAssembleFile", "txtAsmSource", "FrmSaveAs",
                          "chkShowAssembly", "lblAsmStatus"})
            QVERIFY2(!W(name)->isVisible(), name);
        // Only the enabled state is pinned for these three labels; panelCycle checks that
        // lblObjFile becomes enabled on the Assembler panel and disabled again on Execute.
        for (auto name : {"lblAsmSource", "lblListFile", "lblObjFile"}) QVERIFY2(!W(name)->isEnabled(), name);
        QVERIFY(W<QRadioButton>("optIntelHex")->isChecked());
        QCOMPARE(Label("lblAsmStatus"), QString());

        const std::pair<const char*, const char*> captions[] = {
            {"cmdSingleStep", "Single Step"}, {"cmdMultiStep", "Multi-Step"}, {"cmdLoadCPM", "Load CPM"},
            {"cmdLoadBin", "Load Bin"}, {"cmdLoadHEX", "Load Hex"}, {"cmdSaveCPM", "Save CPM"},
            {"cmdSaveBin", "Save Bin"}, {"cmdSaveHex", "Save Hex"}, {"cmdSaveSource", "Save Source"},
            {"cmdSelSOurce", "Source File"}, {"cmdAssembleFile", "Assemble File"}};
        for (auto [name, caption] : captions) QCOMPARE(W<QPushButton>(name)->text(), QString::fromLatin1(caption));
        const std::pair<const char*, const char*> labels[] = {
            {"lblImmedAsm", "Immediate Assembly"}, {"lblStartAddr", "Start Address"}, {"lblEndAddr", "End Address"},
            {"lblAsmSource", "ASM Source"}, {"lblListFile", "List File"}, {"lblObjFile", "OBJ File"},
            {"Label2", "Start Address"}, {"Label31", "Control Address"}, {"Label29", "Symbol Address"},
            {"Label4", "Symbol Name"}};
        for (auto [name, caption] : labels) QCOMPARE(Label(name), QString::fromLatin1(caption));
        QCOMPARE(W<QCheckBox>("chkShowAssembly")->text(), QStringLiteral("Show Assembly"));
        QCOMPARE(W<QGroupBox>("FrmSaveAs")->title(), QStringLiteral("Save As"));
        QCOMPARE(Label("Label30"),
                 QStringLiteral("A - ASCII\nB - Byte\nE - END\nI - Instruction\nS - Storage\nW - Word\nX - Clear"));

        // The name box starts with a single space, not empty, and the control word box with I.
        // Both are emptied once a full address is typed in the box beside them.
        const std::pair<const char*, const char*> boxes[] = {
            {"txtNumSteps", "5"}, {"txtInlineAsmAddr", "0000"}, {"txtStart", "0000"}, {"txtRegPC", "0000"},
            {"txtCtrlAdd", "0000"}, {"txtCtrlWord", "I"}, {"txtLabelAdd", "0000"}, {"txtLabelName", " "},
            {"txtSaveStart", ""}, {"txtSaveEnd", ""}, {"txtAsmSource", ""}};
        for (auto [name, text] : boxes) QCOMPARE(Text(name), QString::fromLatin1(text));
        // Four characters are enough for any 16-bit address, FFFF being the largest, so typed text
        // cannot overflow it.
        for (auto name : {"txtNumSteps", "txtInlineAsmAddr", "txtStart", "txtRegPC", "txtSaveStart", "txtSaveEnd"})
            QCOMPARE(W<QLineEdit>(name)->maxLength(), 4);

        // lblRegR starts at 01, which is why the steps test expects 02 after one instruction.
        const std::pair<const char*, const char*> regs[] = {
            {"lblRegA", "00"}, {"lblRegF", "00"}, {"lblRegB", "13"}, {"lblRegC", "27"}, {"lblRegD", "31"},
            {"lblRegE", "43"}, {"lblRegH", "55"}, {"lblRegL", "66"}, {"lblRegI", "13"}, {"lblRegR", "01"},
            {"lblregSP", "7FFF"}, {"lblRegIX", "0000"}, {"lblRegIY", "0000"}, {"lblRegAa", "00"}, {"lblSflg", "0"},
            {"lblCflg", "0"}};
        for (auto [name, text] : regs) QCOMPARE(Label(name), QString::fromLatin1(text));

        // A line is 73 characters: 5 for address and colon, 24 for eight bytes with their blanks,
        // 1 extra blank, 24 for the other eight, then 19 for the text column with its two bars and
        // middle blank. Byte k therefore starts at column 5 + 3k for k below 8 and at 6 + 3k from
        // 8 on.
        QCOMPARE(HexLine(0), QStringLiteral("      0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F |01234567 89ABCDEF|"));
        QCOMPARE(HexLine(1), QStringLiteral("0000:00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 |                 |"));
        QCOMPARE(HexLine(16).left(5), QStringLiteral("00F0:"));
        // One heading and 16 rows of 16 bytes, so the view covers 256 bytes, here 0000 to 00FF.
        QCOMPARE(W<QPlainTextEdit>("txtHexdisp")->document()->blockCount(), 17);
        QVERIFY(PaneLines().size() > 10);
        QVERIFY(PaneLines().first().startsWith(QStringLiteral("0000 00")));

        // Both companion windows exist from the start and are merely hidden, so their titles and
        // text can be read without showing them.
        QVERIFY(!w->Listing()->isVisible());
        QCOMPARE(w->Listing()->windowTitle(), QStringLiteral("Form1"));
        QCOMPARE(w->Listing()->Text(), QString());
        QVERIFY(!w->Console()->isVisible());
        QCOMPARE(w->Console()->windowTitle(), QStringLiteral("Tolvar Console"));
        // toPlainText separates lines with a bare newline, while RulerText uses CR LF; without the
        // replacement the two could not match.
        QCOMPARE(w->Console()->findChild<QPlainTextEdit*>(QStringLiteral("txtConsole"))->toPlainText(),
                 ConsoleWindow::RulerText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // Eight times ten digits make a ruler 80 columns wide. It is itself the first row, so the
        // numbering goes on with 2 and ends at 24.
        QVERIFY(ConsoleWindow::RulerText().startsWith(QStringLiteral("1234567890").repeated(8) + QStringLiteral("\r\n2\r\n")));
        QVERIFY(ConsoleWindow::RulerText().endsWith(QStringLiteral("\r\n24\r\n")));
    }

    // Walks the panels in their fixed order: Execute, Load/Save, Assembler, Execute. The button
    // caption names the panel that the next click brings, not the one on show.
    void panelCycle() {
        auto* sw = W<QPushButton>("cmdSwitch");
        QTest::mouseClick(sw, Qt::LeftButton);  // Load/Save
        QCOMPARE(sw->text(), QStringLiteral("Show Assembler"));
        for (auto name : {"cmdLoadCPM", "cmdLoadBin", "cmdLoadHEX"}) QVERIFY(W(name)->isVisible() && W(name)->isEnabled());
        // The savers are on show but disabled here because both range boxes are still empty.
        for (auto name : {"cmdSaveCPM", "cmdSaveBin", "cmdSaveHex", "cmdSaveSource"})
            QVERIFY2(W(name)->isVisible() && !W(name)->isEnabled(), name);
        for (auto name : {"cmdSingleStep", "txtAsmImmed", "chkShowAssembly"}) QVERIFY(!W(name)->isVisible());
        QVERIFY(!W("txtInlineAsmAddr")->isEnabled());

        // The range boxes: a start alone does nothing, an end enables Save
        // Bin, Save CPM and Save Source, both enable Save Hex as well.
        SetBox("txtSaveStart", QStringLiteral(" 12a"));
        // The leading space is dropped and the letter raised to upper case, so four typed keys
        // leave three characters.
        QCOMPARE(Text("txtSaveStart"), QStringLiteral("12A"));
        QVERIFY(!W("cmdSaveHex")->isEnabled());
        SetBox("txtSaveEnd", QStringLiteral("1ff"));
        QCOMPARE(Text("txtSaveEnd"), QStringLiteral("1FF"));
        for (auto name : {"cmdSaveCPM", "cmdSaveBin", "cmdSaveHex", "cmdSaveSource"}) QVERIFY2(W(name)->isEnabled(), name);

        QTest::mouseClick(sw, Qt::LeftButton);  // Assembler
        QCOMPARE(sw->text(), QStringLiteral("Show Execute"));
        for (auto name : {"cmdSelSOurce", "cmdAssembleFile", "lblAsmSource", "txtAsmSource", "txtAsmList", "txtAsmObj",
                          "chkShowAssembly", "lblAsmStatus", "FrmSaveAs"})
            QVERIFY2(W(name)->isVisible(), name);
        // The savers go off although both range boxes are still filled, so their state has to be
        // worked out again when Load/Save comes back.
        for (auto name : {"cmdSaveCPM", "cmdSaveBin", "cmdSaveHex", "cmdSaveSource", "cmdLoadCPM"})
            QVERIFY2(!W(name)->isVisible() && !W(name)->isEnabled(), name);
        QVERIFY(W("lblObjFile")->isEnabled());

        QTest::mouseClick(sw, Qt::LeftButton);  // Execute
        QCOMPARE(sw->text(), QStringLiteral("Show Load/Save"));
        QCOMPARE(w->PanelIndex(), 1);
        QVERIFY(W("cmdSingleStep")->isVisible());
        QVERIFY(!W("lblObjFile")->isEnabled());

        // Back on Load/Save, one filled box is enough for the three savers;
        // Save Source stays off after the Assembler panel disabled it.
        QTest::mouseClick(sw, Qt::LeftButton);
        for (auto name : {"cmdSaveCPM", "cmdSaveBin", "cmdSaveHex"}) QVERIFY2(W(name)->isEnabled(), name);
        QVERIFY(!W("cmdSaveSource")->isEnabled());
        // An empty text makes SetBox stop after Delete, which clears the box. Only the start, 12A,
        // is left, and the three clicks go through Assembler and Execute back to Load/Save, so the
        // check sees what entering the panel decides.
        SetBox("txtSaveEnd", QString());
        QTest::mouseClick(sw, Qt::LeftButton);
        QTest::mouseClick(sw, Qt::LeftButton);
        QTest::mouseClick(sw, Qt::LeftButton);
        for (auto name : {"cmdSaveCPM", "cmdSaveBin", "cmdSaveHex"}) QVERIFY2(W(name)->isEnabled(), name);
        // With both boxes empty, the same full round must leave the three savers disabled.
        SetBox("txtSaveStart", QString());
        QTest::mouseClick(sw, Qt::LeftButton);
        QTest::mouseClick(sw, Qt::LeftButton);
        QTest::mouseClick(sw, Qt::LeftButton);
        for (auto name : {"cmdSaveCPM", "cmdSaveBin", "cmdSaveHex"}) QVERIFY2(!W(name)->isEnabled(), name);
    }

    // The PC follows the box only once it holds four hex digits. Shorter, empty or non-hex text
    // leaves the PC alone, and the arrow keys do not step from such text.
    void pcBoxTyping() {
        auto* pc = W<QLineEdit>("txtRegPC");
        // A marker value set behind the window's back: if any of the partial texts 1, 12 or 123
        // were taken, the PC would no longer be 0042.
        M().State.PC = 0x0042;
        SetBox("txtRegPC", QStringLiteral("123"));
        QCOMPARE(M().State.PC, 0x0042);
        // The fourth digit completes the address, so the PC changes and the pane restarts at 123A
        // without Enter.
        QTest::keyClick(pc, Qt::Key_A);
        QCOMPARE(pc->text(), QStringLiteral("123A"));
        QCOMPARE(M().State.PC, 0x123A);
        QVERIFY(PaneLines().first().startsWith(QStringLiteral("123A ")));

        SetBox("txtRegPC", QStringLiteral("12g4"));
        QCOMPARE(M().State.PC, 0x123A);
        // The message quotes the box as it shows it, and the PC that holds.
        QVERIFY(w->StatusIsError());
        QVERIFY2(w->StatusText().contains(QStringLiteral("\"12G4\"")), qPrintable(w->StatusText()));
        QVERIFY2(w->StatusText().contains(QStringLiteral("123A")), qPrintable(w->StatusText()));
        // 12G4 has no numeric value to add 1 to, so the key must leave the text as it is.
        QTest::keyClick(pc, Qt::Key_Up);
        QCOMPARE(pc->text(), QStringLiteral("12G4"));
        // Mended by typing: the error goes.
        QTest::keyClick(pc, Qt::Key_Backspace);
        // The two Backspaces cut 12G4 to 12, and the two zeros make it 1200.
        QTest::keyClick(pc, Qt::Key_Backspace);
        QTest::keyClicks(pc, QStringLiteral("00"));
        QCOMPARE(M().State.PC, 0x1200);
        QVERIFY(!w->StatusIsError());

        // An emptied box is not read as address 0000: the PC stays at 1200, and Up has nothing to
        // step from.
        SetBox("txtRegPC", QString());
        QTest::keyClick(pc, Qt::Key_Up);
        QCOMPARE(pc->text(), QString());
        QCOMPARE(M().State.PC, 0x1200);
    }

    // Up and Down step by 1, PageUp and PageDown by 10 hex, and a page key with Shift, Ctrl or Alt
    // by 100 hex as the rows show; Shift with Up does nothing. Sums wrap at 16 bits: FFFF + 1
    // gives 0000, and 0005 - 0100 gives FF05.
    void pcBoxKeys() {
        auto* pc = W<QLineEdit>("txtRegPC");
        struct {
            const char* from;
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            const char* to;
        } cases[] = {
            {"0100", Qt::Key_PageUp, {}, "0110"},
            {"0100", Qt::Key_PageUp, Qt::ShiftModifier, "0200"},
            {"0100", Qt::Key_PageUp, Qt::ControlModifier, "0200"},
            {"0100", Qt::Key_PageDown, Qt::AltModifier, "0000"},
            {"0100", Qt::Key_Up, {}, "0101"},
            {"0100", Qt::Key_Up, Qt::ShiftModifier, "0100"},
            {"FFFF", Qt::Key_Up, {}, "0000"},
            {"0000", Qt::Key_Down, {}, "FFFF"},
            {"0005", Qt::Key_PageDown, Qt::ShiftModifier, "FF05"},
            {"000F", Qt::Key_Up, {}, "0010"},
        };
        for (const auto& c : cases) {
            // Typing the four digits also sets the PC, so the key starts from the same value in
            // box and machine.
            SetBox("txtRegPC", QString::fromLatin1(c.from));
            QTest::keyClick(pc, c.key, c.mods);
            QCOMPARE(pc->text(), QString::fromLatin1(c.to));
            // The PC is compared as well as the text, since a key that changed only the box would
            // leave the two apart.
            QCOMPARE(M().State.PC, static_cast<std::uint16_t>(QString::fromLatin1(c.to).toUInt(nullptr, 16)));
        }
    }

    // The start box steps 16 times as far as the PC box: Up moves one row of 10 hex, PageDown a
    // whole view of 100 hex, and a page key with Shift or Ctrl 1000 hex. Unlike the PC box, it
    // also accepts fewer than four digits for display.
    void startBox() {
        auto* start = W<QLineEdit>("txtStart");
        // Gives all bytes of an aligned row the same value, its address shifted right by four: row
        // 0100 holds 10. The counter is wider than 16 bits because a 16-bit one would wrap to 0
        // and never reach the end of the loop.
        for (unsigned a = 0; a < 0x10000; ++a) M().Mem[static_cast<std::uint16_t>(a)] = static_cast<std::uint8_t>(a >> 4);
        SetBox("txtStart", QStringLiteral("0100"));
        QCOMPARE(HexLine(1).left(8), QStringLiteral("0100:10 "));
        QCOMPARE(HexLine(16).left(5), QStringLiteral("01F0:"));
        // From 0100 back one view is 0000; with Shift, 1000 hex further back wraps to F000.
        QTest::keyClick(start, Qt::Key_PageDown);
        QCOMPARE(start->text(), QStringLiteral("0000"));
        QTest::keyClick(start, Qt::Key_PageDown, Qt::ShiftModifier);
        QCOMPARE(start->text(), QStringLiteral("F000"));
        QTest::keyClick(start, Qt::Key_Up);
        QCOMPARE(start->text(), QStringLiteral("F010"));
        QCOMPARE(HexLine(1).left(5), QStringLiteral("F010:"));
        // F010 + 1000 wraps past FFFF to 0010.
        QTest::keyClick(start, Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(start->text(), QStringLiteral("0010"));

        // Three digits are enough to show row 0100 but not to step: Up leaves the text at 100.
        SetBox("txtStart", QStringLiteral("100"));
        QTest::keyClick(start, Qt::Key_Up);
        QCOMPARE(start->text(), QStringLiteral("100"));
        QCOMPARE(HexLine(1).left(5), QStringLiteral("0100:"));

        // The start need not be a multiple of 16, and the rows wrap: the one after FFF8 is 0008.
        SetBox("txtStart", QStringLiteral("fff8"));
        QCOMPARE(start->text(), QStringLiteral("FFF8"));
        QCOMPARE(HexLine(1).left(5), QStringLiteral("FFF8:"));
        QCOMPARE(HexLine(2).left(5), QStringLiteral("0008:"));

        SetBox("txtStart", QStringLiteral("12"));
        QCOMPARE(HexLine(1).left(5), QStringLiteral("0012:"));
        SetBox("txtStart", QString());
        QCOMPARE(HexLine(1).left(5), QStringLiteral("0000:"));
        // The view is already at 0000 from the emptied box, so this shows that text without a hex
        // digit neither moves it nor breaks its 17 lines.
        SetBox("txtStart", QStringLiteral("XYZ!"));
        QCOMPARE(HexLine(1).left(5), QStringLiteral("0000:"));
        QCOMPARE(W<QPlainTextEdit>("txtHexdisp")->document()->blockCount(), 17);
    }

    // Typing in the hex view overwrites one hex digit at a time, in the memory byte and on screen,
    // and moves the caret to the next digit. Other input must leave the text and the layout as
    // they are.
    void hexTyping() {
        auto* view = W<QPlainTextEdit>("txtHexdisp");
        SetBox("txtStart", QStringLiteral("0100"));
        M().State.PC = 0x0100;
        // The PC was set directly, so the pane has to be redrawn to start at 0100; only then does
        // its first line show the byte typed below.
        w->DisplayAssembly();
        PlaceHexCaret(1, 5);
        // Column 5 is the high digit of the byte at 0100, so C turns 00 into C0 and keeps the low
        // digit.
        QTest::keyClick(view, Qt::Key_C);
        QCOMPARE(M().Mem[0x0100], 0xC0);
        QCOMPARE(HexLine(1).mid(5, 2), QStringLiteral("C0"));
        QCOMPARE(view->textCursor().positionInBlock(), 6);
        // The low digit completes C9. The caret then skips the blank at column 7 and lands on
        // column 8, the high digit of the next byte.
        QTest::keyClick(view, Qt::Key_9);
        QCOMPARE(M().Mem[0x0100], 0xC9);
        QCOMPARE(view->textCursor().positionInBlock(), 8);
        // The pane follows each digit: C9 is RET.
        QVERIFY(PaneLines().first().contains(QStringLiteral("RET")));

        // Non-digits, Backspace, Delete and paste change nothing.
        const QString before = view->toPlainText();
        QTest::keyClicks(view, QStringLiteral("g "));
        QTest::keyClick(view, Qt::Key_Backspace);
        QTest::keyClick(view, Qt::Key_Delete);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
        // Input method text and drops reach a text view by other routes than key presses, so both
        // are sent here as events. The committed A is a hex digit and would show up if it were
        // inserted.
        QInputMethodEvent ime;
        ime.setCommitString(QStringLiteral("A"));
        QApplication::sendEvent(view, &ime);
        QMimeData mime;
        mime.setText(QStringLiteral("XYZ"));
        // A drop on a scrolling view is delivered to its viewport, so the event is sent there.
        QDropEvent drop(QPointF(view->cursorRect().center()), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &drop);
        QCOMPARE(view->toPlainText(), before);
        QCOMPARE(M().Mem[0x0101], 0x00);

        // The rest of row 1 in one go: the caret crosses the double space and
        // wraps to row 2.
        QTest::keyClicks(view, QStringLiteral("0102030405060708090A0B0C0D0E0F"));
        // The 30 digits fill the 15 bytes from 0101 to 010F, and the byte at 0100 + k receives k.
        // The C9 at 0100 is not part of the run.
        for (int k = 1; k < 16; ++k) QCOMPARE(M().Mem[static_cast<std::uint16_t>(0x0100 + k)], k);
        QCOMPARE(view->textCursor().blockNumber(), 2);
        QCOMPARE(view->textCursor().positionInBlock(), 5);
        // Digits are replaced, never inserted, so each of the 17 lines must still be 73 characters
        // long.
        for (int line = 0; line < 17; ++line) QCOMPARE(HexLine(line).size(), 73);

        // The last row scrolls the view by one row.
        PlaceHexCaret(16, 52);
        QTest::keyClick(view, Qt::Key_7);
        QCOMPARE(M().Mem[0x01FF], 0x07);
        QCOMPARE(Text("txtStart"), QStringLiteral("0110"));
        QCOMPARE(HexLine(1).left(5), QStringLiteral("0110:"));
        QCOMPARE(view->textCursor().blockNumber(), 16);
        QCOMPARE(view->textCursor().positionInBlock(), 5);

        // The heading takes nothing.
        PlaceHexCaret(0, 10);
        QTest::keyClick(view, Qt::Key_5);
        QCOMPARE(HexLine(0), QStringLiteral("      0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F |01234567 89ABCDEF|"));
    }

    // An address and one letter set a control code. The fourth address digit empties the letter
    // box and moves the focus there; a valid letter is stored at once, without Enter, and the
    // focus returns to the address box.
    void controlCodeEditor() {
        M().State.PC = 0x0100;
        M().Mem[0x0100] = 0x41;
        auto* add = W<QLineEdit>("txtCtrlAdd");
        auto* word = W<QLineEdit>("txtCtrlWord");
        SetBox("txtCtrlAdd", QStringLiteral("0100"));
        QCOMPARE(word->text(), QString());
        QCOMPARE(QApplication::focusWidget(), word);
        QTest::keyClick(word, Qt::Key_B);
        QCOMPARE(word->text(), QStringLiteral("B"));
        QCOMPARE(w->Bench().annotations.Code(0x0100), ControlCode::CodeByte);
        QCOMPARE(QApplication::focusWidget(), add);
        QVERIFY(PaneLines().first().contains(QStringLiteral("DEFB")));

        // SetBox deletes the old text before typing, so entering the same address again completes
        // it anew and readies the letter box for the next code.
        SetBox("txtCtrlAdd", QStringLiteral("0100"));
        QTest::keyClick(word, Qt::Key_E);
        // E entered at 0100 marks five addresses, 0100 to 0104, not just the one typed.
        for (int a = 0x0100; a <= 0x0104; ++a)
            QCOMPARE(w->Bench().annotations.Code(static_cast<std::uint16_t>(a)), ControlCode::CodeEnd);
        QVERIFY(PaneLines().first().contains(QStringLiteral("END")));
        SetBox("txtCtrlAdd", QStringLiteral("0100"));
        QTest::keyClick(word, Qt::Key_X);
        // X at 0100 has to undo the whole END mark, so the last of its five addresses is checked,
        // and the disassembly end is reset with it.
        QCOMPARE(w->Bench().annotations.Code(0x0104), ControlCode::CodeNone);
        QCOMPARE(w->Bench().annotations.DisasmEnd, kNoDisasmEnd);

        // A letter that is no code stores nothing and says so.
        SetBox("txtCtrlAdd", QStringLiteral("0100"));
        QTest::keyClick(word, Qt::Key_Q);
        QCOMPARE(w->Bench().annotations.Code(0x0100), ControlCode::CodeNone);
        QVERIFY(!w->StatusText().isEmpty());
    }

    // Names an address in two steps: the fourth address digit empties the name box and focuses it,
    // then Enter stores the name, clears the box and returns to the address. The result is read
    // from the annotations and from an instruction that refers to the address.
    void symbolEditor() {
        M().State.PC = 0x0100;
        // The jump target is stored low byte first. The byte at 0101 is still 00 from start-up, so
        // with 02 at 0102 the operand reads 0200.
        M().Mem[0x0100] = 0xC3;  // JP 0200
        M().Mem[0x0102] = 0x02;
        auto* add = W<QLineEdit>("txtLabelAdd");
        auto* name = W<QLineEdit>("txtLabelName");
        SetBox("txtLabelAdd", QStringLiteral("0200"));
        QCOMPARE(name->text(), QString());
        QCOMPARE(QApplication::focusWidget(), name);
        QTest::keyClicks(name, QStringLiteral("Far Away"));
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(QString::fromStdString(w->Bench().annotations.Name(0x0200)), QStringLiteral("Far Away"));
        QCOMPARE(name->text(), QString());
        QCOMPARE(QApplication::focusWidget(), add);
        QVERIFY(PaneLines().first().contains(QStringLiteral("JP    Far Away")));

        // Enter on an empty name removes it; the pane names the address anew.
        SetBox("txtLabelAdd", QStringLiteral("0200"));
        // Nothing was typed after the address, so the name box is empty: the stored name is not
        // loaded into it, and Enter alone is a removal.
        QTest::keyClick(name, Qt::Key_Return);
        w->DisplayAssembly();
        QVERIFY(PaneLines().first().contains(QStringLiteral("JP    L0200")));
    }

    // Runs small programs with the two step buttons and checks that the PC box, the immediate
    // assembly address and the pane follow the PC, while the hex view stays at its own start
    // address.
    void steps() {
        M().Mem[0x0102] = 0x76;  // NOP NOP HALT from 0100
        // Typed rather than set in M(), so that the box, the pane and the machine agree before the
        // click.
        SetBox("txtRegPC", QStringLiteral("0100"));
        SetBox("txtStart", QStringLiteral("0200"));
        QTest::mouseClick(W<QPushButton>("cmdSingleStep"), Qt::LeftButton);
        QCOMPARE(M().State.PC, 0x0101);
        QCOMPARE(Text("txtRegPC"), QStringLiteral("0101"));
        QCOMPARE(Text("txtInlineAsmAddr"), QStringLiteral("0101"));
        QCOMPARE(Label("lblRegR"), QStringLiteral("02"));
        QCOMPARE(HexLine(1).left(5), QStringLiteral("0200:"));
        QVERIFY(PaneLines().first().startsWith(QStringLiteral("0101 ")));

        // Replaces the HALT with a NOP so that nothing stops the multi-step run early.
        M().Mem[0x0102] = 0x00;
        SetBox("txtRegPC", QStringLiteral("0100"));
        QTest::mouseClick(W<QPushButton>("cmdMultiStep"), Qt::LeftButton);  // count 5 runs four
        QCOMPARE(M().State.PC, 0x0104);
        QCOMPARE(Text("txtInlineAsmAddr"), QStringLiteral("0104"));

        M().Mem[0x0102] = 0x76;
        SetBox("txtRegPC", QStringLiteral("0100"));
        // A count of 9 would run eight instructions, but the HALT is the third one. The PC stays
        // on the HALT at 0102 and does not move to 0103.
        SetBox("txtNumSteps", QStringLiteral("9"));
        QTest::mouseClick(W<QPushButton>("cmdMultiStep"), Qt::LeftButton);
        QCOMPARE(M().State.PC, 0x0102);  // stopped after the HALT
        QVERIFY(M().State.StopRequested);

        // These counts run nothing: 1 because a count runs one instruction fewer than it says, the
        // others because they give no positive number of steps. The click still copies the PC to
        // the immediate address box, which is set to 0000 first so that the copy shows.
        for (const char* count : {"1", "0", "", "x2"}) {
            SetBox("txtRegPC", QStringLiteral("0100"));
            SetBox("txtInlineAsmAddr", QStringLiteral("0000"));
            SetBox("txtNumSteps", QString::fromLatin1(count));
            QTest::mouseClick(W<QPushButton>("cmdMultiStep"), Qt::LeftButton);
            QCOMPARE(M().State.PC, 0x0100);
            QCOMPARE(Text("txtInlineAsmAddr"), QStringLiteral("0100"));
        }
    }

    // Assembles single lines into memory: Return stores the bytes, adds a line to the listing
    // window, clears the line box and moves the address past the instruction.
    void immediateLine() {
        auto* line = W<QLineEdit>("txtAsmImmed");
        SetBox("txtInlineAsmAddr", QStringLiteral("1000"));
        QTest::keyClick(W<QLineEdit>("txtInlineAsmAddr"), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), line);
        QTest::keyClicks(line, QStringLiteral(" LD A,5"));  // unindented, LD would be a label
        QTest::keyClick(line, Qt::Key_Return);
        // LD A,5 assembles to the two bytes 3E 05, so the next address is 1002.
        QCOMPARE(M().Mem[0x1000], 0x3E);
        QCOMPARE(M().Mem[0x1001], 0x05);
        QCOMPARE(Text("txtInlineAsmAddr"), QStringLiteral("1002"));
        QCOMPARE(line->text(), QString());
        QVERIFY(w->Listing()->isVisible());
        QCOMPARE(w->Listing()->Text(), QStringLiteral("1000  3E05      LD A,5\n"));

        // An empty address box continues after the previous line.
        SetBox("txtInlineAsmAddr", QString());
        line->setFocus();
        QTest::keyClicks(line, QStringLiteral(" NOP"));
        // Enter on the keypad is a different key code from Return, and both must submit the line.
        // The NOP goes to 1002, where the previous line ended.
        QTest::keyClick(line, Qt::Key_Enter);
        QCOMPARE(Text("txtInlineAsmAddr"), QStringLiteral("1003"));
        QVERIFY(w->Listing()->Text().endsWith(QStringLiteral("1002  00        NOP\n")));

        // Closing the listing window unloads it: the next line finds it empty.
        w->Listing()->close();
        line->setFocus();
        QTest::keyClicks(line, QStringLiteral(" HALT"));
        QTest::keyClick(line, Qt::Key_Return);
        QVERIFY(w->Listing()->isVisible());
        // The whole text is compared, not just its end, because the two earlier lines must be
        // gone. Assembly itself carries on at 1003.
        QCOMPARE(w->Listing()->Text(), QStringLiteral("1003  76        HALT\n"));
    }

    // Four characters with a non-hex one among them are reported, quoted in upper case as the box
    // shows them. A correct address typed afterwards moves the view again.
    void badStartBoxIsReported() {
        SetBox("txtStart", QStringLiteral("200q"));
        QCOMPARE(Text("txtStart"), QStringLiteral("200Q"));
        QVERIFY(w->StatusIsError());
        QVERIFY2(w->StatusText().contains(QStringLiteral("\"200Q\"")), qPrintable(w->StatusText()));
        SetBox("txtStart", QStringLiteral("0200"));
        QCOMPARE(HexLine(1).left(5), QStringLiteral("0200:"));
    }

    void addressBoxesUpperCase() {
        for (const char* name : {"txtInlineAsmAddr", "txtCtrlAdd", "txtLabelAdd", "txtRegPC", "txtStart"}) {
            SetBox(name, QStringLiteral("ab1f"));
            QCOMPARE(Text(name), QStringLiteral("AB1F"));
        }
        // The editors still work on the upper-cased address.
        QTest::keyClicks(W<QLineEdit>("txtLabelName"), QStringLiteral("TOP"));
        QTest::keyClick(W<QLineEdit>("txtLabelName"), Qt::Key_Return);
        // The name is looked up under the number AB1F, so this fails if the upper-cased box text
        // were not read as the same address.
        QCOMPARE(w->Bench().annotations.Name(0xAB1F), std::string("TOP"));
    }

    // Keys go to whatever widget has the focus, not to the line box by name. If the listing window
    // took the focus when shown, the HALT would end up there and the byte at 0401 would stay
    // unchanged.
    void immediateLinesKeepTheKeyboard() {
        auto* line = W<QLineEdit>("txtAsmImmed");
        SetBox("txtInlineAsmAddr", QStringLiteral("0400"));
        QTest::keyClick(W<QLineEdit>("txtInlineAsmAddr"), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" NOP"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(w->Listing()->isVisible());
        // The listing window is shown but the next line still goes to the
        // line box, also once the window system has handled the showing.
        QTest::qWait(50);
        // The wait above lets pending window events run, since activation can change after show()
        // has returned.
        QCOMPARE(QApplication::activeWindow(), w.get());
        QCOMPARE(QApplication::focusWidget(), line);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" HALT"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(M().Mem[0x0401], 0x76);
        QCOMPARE(Text("txtInlineAsmAddr"), QStringLiteral("0402"));
    }

    // Text that is not hex must be refused, unlike an empty address box, which continues after the
    // previous line.
    void nonHexImmediateAddressStoresNothing() {
        auto* line = W<QLineEdit>("txtAsmImmed");
        SetBox("txtInlineAsmAddr", QStringLiteral("0300"));
        line->setFocus();
        QTest::keyClicks(line, QStringLiteral(" LD A,5"));
        QTest::keyClick(line, Qt::Key_Return);
        // One good line was assembled first, so the listing has content and an unwanted extra line
        // would stand out against it.
        const QString listed = w->Listing()->Text();
        const Memory before = M().Mem;

        SetBox("txtInlineAsmAddr", QStringLiteral("zz"));
        line->setFocus();
        QTest::keyClicks(line, QStringLiteral(" LD B,7"));
        QTest::keyClick(line, Qt::Key_Return);
        // Comparing the memory as a whole catches a store at any address, such as 0000 or the 0302
        // that follows the good line.
        QVERIFY(M().Mem == before);
        QCOMPARE(w->Listing()->Text(), listed);
        QVERIFY(w->StatusIsError());
        QVERIFY2(w->StatusText().contains(QStringLiteral("\"ZZ\"")), qPrintable(w->StatusText()));
        QCOMPARE(line->text(), QStringLiteral(" LD B,7"));  // kept, to send again
        QCOMPARE(Text("txtInlineAsmAddr"), QStringLiteral("ZZ"));
    }

    void listingWindowReopensAtItsInitialSize() {
        ListingWindow* list = w->Listing();
        // A twip is 1/1440 inch, so at 96 dpi 15 twips make a pixel and the size is 492 by 499.
        // Computing it from the window's own dpi keeps the test valid on other screens.
        const QSize initial(TwipsToPixels(7380, list->logicalDpiX()), TwipsToPixels(7485, list->logicalDpiY()));
        auto* line = W<QLineEdit>("txtAsmImmed");
        line->setFocus();
        QTest::keyClicks(line, QStringLiteral(" NOP"));
        QTest::keyClick(line, Qt::Key_Return);
        QCOMPARE(list->size(), initial);
        // A clearly different size, given time to take effect, so that reopening at the last size
        // used would fail the final check.
        list->resize(initial.width() + 120, initial.height() + 80);
        QTest::qWait(20);
        list->close();
        line->setFocus();
        QTest::keyClicks(line, QStringLiteral(" NOP"));
        QTest::keyClick(line, Qt::Key_Return);
        QVERIFY(list->isVisible());
        QCOMPARE(list->size(), initial);
    }

    // Run by ctest once on a large screen and again on small ones (see
    // tests/ui/CMakeLists.txt): the rule the window follows depends on the
    // screen it is shown on.
    void screenFit() {
        const double dpiX = w->logicalDpiX(), dpiY = w->logicalDpiY();
        const QSize minimum(TwipsToPixels(15500, dpiX), TwipsToPixels(9700, dpiY));
        const QRect available = w->screen()->availableGeometry();
        // The room taken by the title bar and borders, which minimumSize() does not include but
        // the screen has to hold as well.
        const QSize frame = w->frameGeometry().size() - w->size();
        auto* client = W("frmTolvarClient");
        auto* scroller = W<QScrollArea>("frmTolvarScroller");
        if (available.width() >= minimum.width() + frame.width() &&
            available.height() >= minimum.height() + frame.height()) {
            // With room for the minimum size plus the frame, the window keeps that minimum and has
            // no need to scroll; the checks after this block are for smaller screens only.
            QCOMPARE(w->minimumSize(), minimum);
            QVERIFY(!scroller->horizontalScrollBar()->isVisible());
            QVERIFY(!scroller->verticalScrollBar()->isVisible());
            return;
        }
        // Smaller screen: the window fits it, close button included, and
        // the content scrolls so every control can be reached.
        QVERIFY2(w->frameGeometry().width() <= available.width(), qPrintable(QString::number(w->frameGeometry().width())));
        QVERIFY(w->frameGeometry().height() <= available.height());
        w->resize(w->minimumSize());
        // Retried, because the window system may apply a resize later than the call.
        QTRY_VERIFY(w->width() <= available.width() && w->height() <= available.height());
        // A scroll area can only scroll within its content widget, so a control reaching outside
        // that widget could not be brought fully into view.
        for (const QWidget* c : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(client->rect().contains(c->geometry()), qPrintable(c->objectName()));
        for (const char* name : {"FrmSaveAs", "txtLabelName", "cmdSwitch", "txtHexdisp"}) {
            scroller->ensureWidgetVisible(W(name));
            // Translates the control's rectangle to viewport coordinates after scrolling.
            // Intersecting is enough, since a control such as the hex view may be larger than the
            // viewport.
            const QRect shown(W(name)->mapTo(scroller->viewport(), QPoint(0, 0)), W(name)->size());
            QVERIFY2(scroller->viewport()->rect().intersects(shown), name);
        }
        // Columns are not cut: the hex view keeps its full width.
        QCOMPARE(HexLine(0).size(), 73);
    }

    // Assumes a screen with room for the full minimum size, unlike screenFit, which handles both
    // cases.
    void resizeRule() {
        const double dpiX = w->logicalDpiX(), dpiY = w->logicalDpiY();
        QCOMPARE(w->width(), TwipsToPixels(15500, dpiX));
        QCOMPARE(w->height(), TwipsToPixels(9700, dpiY));
        auto* pane = W<QPlainTextEdit>("txtDissasm");
        // The pane is 3300 twips lower than the window. At 96 dpi a window of 800 pixels is 12000
        // twips, which leaves 8700 twips or 580 pixels. As a lambda it uses the window height at
        // the time of each check.
        const auto paneRule = [&] { return TwipsToPixels(PixelsToTwips(w->height(), dpiY) - 3300, dpiY); };
        QCOMPARE(pane->height(), paneRule());
        // The number of lines disassembled depends on the pane height, so a resize has to refill
        // the pane and not just stretch it.
        QCOMPARE(PaneLines().size(), PaneLineCount(PixelsToTwips(pane->height(), pane->logicalDpiY())));

        // A size below the minimum is raised back to it.
        w->resize(100, 100);
        QTRY_COMPARE(w->width(), TwipsToPixels(15500, dpiX));
        QCOMPARE(w->height(), TwipsToPixels(9700, dpiY));

        const qsizetype shortLines = PaneLines().size();
        w->resize(w->width() + 50, w->height() + 200);
        QTRY_COMPARE(pane->height(), paneRule());
        QVERIFY(PaneLines().size() > shortLines);

        // Minimizing must not leave the pane with a height worked out from a minimized window;
        // after restoring, the rule has to hold again.
        w->showMinimized();
        QTest::qWait(20);
        w->showNormal();
        QTRY_COMPARE(pane->height(), paneRule());
    }

    // Checks the listing window on its own: a top-level window without minimize and maximize
    // buttons, with a smallest size, and with a text box that follows its size at fixed margins.
    void listingWindowRules() {
        ListingWindow* list = w->Listing();
        const double dpiX = list->logicalDpiX(), dpiY = list->logicalDpiY();
        auto* box = list->findChild<QPlainTextEdit*>(QStringLiteral("txtAsmList"));
        QVERIFY(box);
        QCOMPARE(list->isWindow(), true);
        QVERIFY(!(list->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(list->windowFlags() & Qt::WindowMaximizeButtonHint));
        list->show();
        list->resize(10, 10);
        QTRY_COMPARE(list->width(), TwipsToPixels(5000, dpiX));
        QCOMPARE(list->height(), TwipsToPixels(4000, dpiY));
        list->resize(700, 600);
        // The margin is 300 twips across, 20 pixels at 96 dpi, so a window 700 wide leaves a box
        // of 680.
        QTRY_COMPARE(box->width(), 700 - TwipsToPixels(300, dpiX));
        QCOMPARE(box->height(), 600 - TwipsToPixels(700, dpiY));

        // Closing the main window closes both companions.
        w->close();
        // Closing does not destroy the main window, which cleanup does later, so the companions
        // can still be queried here.
        QVERIFY(!list->isVisible());
        QVERIFY(!w->Console()->isVisible());
    }
};

// Supplies main(), which creates the application object and runs the slots. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
