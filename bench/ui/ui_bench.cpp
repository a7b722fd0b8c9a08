// Window timings under the offscreen platform. Targets: Single Step with
// its refresh < 2 ms, Multi-Step of 9999 with its refresh < 20 ms, one typed
// hex digit < 2 ms, start-up to the first shown window < 400 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <cstdio>
#include <memory>

#include "ui/main_window.h"

using tolvar::MainWindow;

namespace {

// 0100: INC A / LD (HL),A / INC HL / JP 0100 -- a loop that touches memory,
// so every refresh has something new to show.
void LoadLoop(MainWindow& w) {
    auto& m = w.Bench().machine;
    const std::uint8_t code[] = {0x3C, 0x77, 0x23, 0xC3, 0x00, 0x01};
    for (std::size_t i = 0; i < sizeof code; ++i) m.Mem[static_cast<std::uint16_t>(0x0100 + i)] = code[i];
    m.State.PC = 0x0100;
    m.State.H = 0x02;
    w.findChild<QLineEdit*>(QStringLiteral("txtStart"))->setText(QStringLiteral("0200"));
    w.DisplayRegs();
}

std::unique_ptr<MainWindow> ShownWindow() {
    auto w = std::make_unique<MainWindow>();
    w->show();
    QApplication::processEvents();
    return w;
}

void BM_SingleStepWithRefresh(benchmark::State& state) {
    auto w = ShownWindow();
    LoadLoop(*w);
    auto* step = w->findChild<QPushButton*>(QStringLiteral("cmdSingleStep"));
    for (auto _ : state) step->click();
}
BENCHMARK(BM_SingleStepWithRefresh)->Unit(benchmark::kMicrosecond);

void BM_MultiStep9999WithRefresh(benchmark::State& state) {
    auto w = ShownWindow();
    LoadLoop(*w);
    w->findChild<QLineEdit*>(QStringLiteral("txtNumSteps"))->setText(QStringLiteral("9999"));
    auto* multi = w->findChild<QPushButton*>(QStringLiteral("cmdMultiStep"));
    for (auto _ : state) multi->click();
}
BENCHMARK(BM_MultiStep9999WithRefresh)->Unit(benchmark::kMicrosecond);

void BM_TypeOneHexDigit(benchmark::State& state) {
    auto w = ShownWindow();
    auto* view = w->findChild<QPlainTextEdit*>(QStringLiteral("txtHexdisp"));
    view->setFocus();
    QTextCursor c(view->document()->findBlockByNumber(1));
    c.setPosition(c.position() + 5);
    view->setTextCursor(c);
    const Qt::Key keys[] = {Qt::Key_A, Qt::Key_5};
    unsigned i = 0;
    // Runs along the rows and scrolls on the last one, as typing does.
    for (auto _ : state) QTest::keyClick(view, keys[i++ & 1]);
}
BENCHMARK(BM_TypeOneHexDigit)->Unit(benchmark::kMicrosecond);

void BM_StartUpToShownWindow(benchmark::State& state) {
    for (auto _ : state) {
        auto w = std::make_unique<MainWindow>();
        w->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(w.get());
        state.PauseTiming();
        w.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToShownWindow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    {
        // The cold start a person sees: the application object, the first
        // window built, shown and painted once.
        auto w = std::make_unique<MainWindow>();
        w->show();
        QApplication::processEvents();
        std::printf("Cold start to the first shown window: %.1f ms\n", static_cast<double>(sinceStart.nsecsElapsed()) / 1e6);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
