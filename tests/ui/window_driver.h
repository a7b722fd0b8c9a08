#pragma once
// The main window under test, with the scripted file dialog, and the ways
// the window tests reach it: controls found by objectName, driven with real
// key and mouse events.

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <memory>

#include "scripted_dialogs.h"
#include "ui/main_window.h"

namespace tolvar {

class WindowDriver {
protected:
    std::unique_ptr<MainWindow> w;
    ScriptedDialogs* dialogs = nullptr;

    // A new window, shown; true once it is the active window.
    bool OpenWindow() {
        auto d = std::make_unique<ScriptedDialogs>();
        dialogs = d.get();
        w = std::make_unique<MainWindow>(std::move(d));
        w->show();
        QApplication::setActiveWindow(w.get());
        return QTest::qWaitForWindowActive(w.get());
    }

    template <typename T = QWidget>
    T* W(const char* name) {
        T* found = w->findChild<T*>(QString::fromLatin1(name));
        if (!found) qFatal("no control %s", name);
        return found;
    }
    QString Text(const char* name) { return W<QLineEdit>(name)->text(); }
    Machine& M() { return w->Bench().machine; }
    QString HexLine(int line) {
        return W<QPlainTextEdit>("txtHexdisp")->document()->findBlockByNumber(line).text();
    }
    // Replaces a box's text as typed: focus, select all, Delete, the keys.
    void SetBox(const char* name, const QString& text) {
        auto* e = W<QLineEdit>(name);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }
    void ShowPanel(int panel) {
        while (w->PanelIndex() != panel) QTest::mouseClick(W<QPushButton>("cmdSwitch"), Qt::LeftButton);
    }
};

}  // namespace tolvar
