// tolvar: the Z80 workbench window.
//
// `tolvar FILE` opens a .com, .bin, .hex, .ihx or assembly source as the
// window's buttons would; --help and --version print and exit.
//
// Two environment variables drive a demonstration for the screenshot script
// and are otherwise unused: TOLVAR_DEMO_COM names a CP/M image that is loaded
// through the window's own "Load CPM" button and stepped a few times;
// TOLVAR_SCREENSHOT names a PNG file that receives a picture of the window,
// after which the program ends.

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "ui/main_window.h"
#include "ui/qt_file_dialogs.h"
#include "workbench/window_tools.h"

namespace {

// Answers the first open dialog with a fixed path, then behaves as usual.
class DemoDialogs : public tolvar::FileDialogs {
public:
    DemoDialogs(std::string path, QWidget* parent) : path_(std::move(path)), qt_(parent) {}
    std::optional<std::string> Open(std::string_view filter) override {
        if (!path_.empty()) return std::exchange(path_, std::string());
        return qt_.Open(filter);
    }
    std::optional<std::string> Save(std::string_view filter) override { return qt_.Save(filter); }

private:
    std::string path_;
    tolvar::QtFileDialogs qt_;
};

void Click(QWidget& window, const char* name) {
    if (auto* b = window.findChild<QPushButton*>(QString::fromLatin1(name))) b->click();
}

}  // namespace

int main(int argc, char* argv[]) {
    // Answered before QApplication exists, so it works without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << "tolvar " TOLVAR_VERSION "\n";
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << tolvar::WindowUsageText();
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvar"));
    QApplication::setDesktopFileName(QStringLiteral("tolvar"));
    // What is left once Qt took its own options (-platform, ...): one file.
    QString openPath;
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i].startsWith(QLatin1Char('-')) || !openPath.isEmpty()) {
            std::cerr << "tolvar: " << (openPath.isEmpty() ? "unknown option " + args[i].toStdString() : "one file at most")
                      << " (tolvar --help)\n";
            return 2;
        }
        openPath = args[i];
    }

    const char* demo = std::getenv("TOLVAR_DEMO_COM");
    const char* shot = std::getenv("TOLVAR_SCREENSHOT");
    std::unique_ptr<tolvar::FileDialogs> dialogs;
    if (demo && *demo) dialogs = std::make_unique<DemoDialogs>(demo, nullptr);
    tolvar::MainWindow window(std::move(dialogs));
    window.show();
    if (!openPath.isEmpty()) window.OpenFile(openPath);

    if (demo && *demo) {
        Click(window, "cmdSwitch");  // Load/Save
        Click(window, "cmdLoadCPM");
        Click(window, "cmdSwitch");  // Assembler
        Click(window, "cmdSwitch");  // Execute
        for (int i = 0; i < 3; ++i) Click(window, "cmdSingleStep");
        // The caret on the first digit of the program, ready to type over it.
        if (auto* view = window.findChild<QPlainTextEdit*>(QStringLiteral("txtHexdisp"))) {
            window.activateWindow();
            view->setFocus();
            QTextCursor c(view->document()->findBlockByNumber(1));
            c.setPosition(c.position() + 5);
            view->setTextCursor(c);
        }
    }
    if (shot && *shot) {
        const QString file = QString::fromLocal8Bit(shot);
        QTimer::singleShot(500, &window, [&window, file] {
            const bool ok = window.grab().save(file, "PNG");
            QApplication::exit(ok ? 0 : 1);
        });
    }
    return QApplication::exec();
}
