// The window's memory from run to run, measured on the real window (not a test: it prints figures
// and judges nothing). bench/window_memory.sh makes the log and runs it.
//
//   window_memory PROGRAM LOG WORK_DIR [RUNS]
//
// The batch program's peak on LOG first (the maximum resident set of a child), then the window:
// its resident size once shown and idle, and after each of RUNS presses of "Go" on LOG (default
// 5) once the run has ended and the window has shown its result. Each figure is taken after the
// event loop has been idle for a moment, as a user would see it in a process monitor; nothing is
// trimmed by the bench itself, so that what the window gives back on its own is what is shown.
// Beside each resident size: the bytes the allocator has handed out, and those it holds free.

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>

#include "WindowBenchSupport.h"
#include "app/AppState.h"
#include "ui/Form1.h"
#include "ui/WindowMemory.h"
#include "ui/WindowStart.h"

namespace {

using k32bench::Control;
using k32bench::ResidentMB;

// Lets the event loop run for `ms` milliseconds: queued deletions and repaints happen.
void Settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The batch program's peak resident size on the log, from its own accounting.
double BatchPeakMB(const QString& program, const QString& log, const QString& base) {
    // Made before the fork: the window's other threads may hold the allocator's lock then.
    const QByteArray p = program.toLocal8Bit(), in = ("/IN:" + log).toLocal8Bit(),
                     out = ("/OUT:" + base).toLocal8Bit();
    const pid_t child = fork();
    if (child == 0) {
        execl(p.constData(), p.constData(), in.constData(), out.constData(), "/OPTIONS:5110;.",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "batch run ended with status %d\n", status);
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: window_memory PROGRAM LOG WORK_DIR [RUNS]\n");
        return 2;
    }
    const QString program = argv[1], log = argv[2], work = argv[3];
    const int runs = argc == 5 ? std::atoi(argv[4]) : 5;
    k32bench::UseDefaultSettingsIn(work);
    const double batchPeak = BatchPeakMB(program, log, work + "/batch");

    k32::LimitMemoryPools();  // as the window program does
    QApplication app(argc, argv);
    k32::AppState state;
    auto form = k32::FormCreate(state, {}, QFileInfo(program).absolutePath().toStdString());
    Settle(1500);
    const double idle = ResidentMB();
    std::printf("log:                %.0f MB\n", QFileInfo(log).size() / 1e6);
    std::printf("batch peak:         %.1f MB\n", batchPeak);
    const struct mallinfo2 m = mallinfo2();
    std::printf("window idle:        %.1f MB (allocated %.1f MB)\n", idle,
                (m.uordblks + m.hblkhd) / 1048576.0);
    double first = 0, last = 0;
    for (int i = 1; i <= runs; ++i) {
        Control<QLineEdit>(*form, "EditOpen")->setText(log);
        Control<QLineEdit>(*form, "EditSave")->setText(work + "/window");
        QElapsedTimer clock;
        clock.start();
        Control<QPushButton>(*form, "ButtonGo")->click();
        while (form->Busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double seconds = clock.elapsed() / 1000.0;
        Settle(1500);
        last = ResidentMB();
        if (i == 1)
            first = last;
        const struct mallinfo2 m = mallinfo2();
        std::printf(
            "after run %d:        %.1f MB (run %.2f s; allocated %.1f MB, %.1f MB kept free)\n", i,
            last, seconds, (m.uordblks + m.hblkhd) / 1048576.0, m.fordblks / 1048576.0);
    }
    std::printf("growth:             run %d is %+.1f%% of run 1 (target at most +10%%)\n", runs,
                100.0 * (last - first) / first);
    std::printf("after a run:        idle %+.1f MB, %.2fx the batch peak (target at most 2x)\n",
                first - idle, (first - idle) / batchPeak);
    form.reset();
    return 0;
}
