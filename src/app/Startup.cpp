#include "app/Startup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <stop_token>

#include "app/AppState.h"
#include "app/CommandLine.h"
#include "app/ErrorLines.h"
#include "app/RunProcessing.h"
#include "app/TerminalProgress.h"
#include "state/DebugLog.h"
#include "state/StopCheck.h"
#include "text/BackgroundJob.h"
#include "text/Errors.h"
#include "text/TextHelpers.h"

namespace k32 {

namespace {

void ReportError(const KestramaError& e, const std::string& inputPath = {}) {
    for (const std::string& line : ErrorLines(e, inputPath))
        std::cerr << line << '\n';
}

// The log's size for the progress line; 0 (no line) when it cannot be read, which the run
// then reports itself.
std::uint64_t LogSizeOrZero(const std::string& path) {
    try {
        return FileSizeOf(path);
    } catch (const KestramaError&) {
        return 0;
    }
}

// SIGTERM and SIGINT during a batch run ask the run to stop, as closing the window does: the run
// ends at its next stop check, its temporary files removed, an open history transaction rolled
// back and a mail program killed. The signals are held back from every thread of the run (its
// threads are started later and inherit that) and taken by a thread of their own.
class StopOnSignal {
  public:
    explicit StopOnSignal(std::stop_source run) {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGTERM);
        sigaddset(&signals_, SIGINT);
        pthread_sigmask(SIG_BLOCK, &signals_, &old_);
        watcher_.Start([this, run](std::stop_token stop) mutable {
            const timespec step{0, 100'000'000};
            while (!stop.stop_requested()) {
                const int sig = sigtimedwait(&signals_, nullptr, &step);
                if (sig > 0) {
                    taken_ = sig;
                    run.request_stop();
                    return;
                }
            }
        });
    }
    // The signals as they were before: one that came after Finish takes its default action.
    ~StopOnSignal() {
        Finish();
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    // Ends the watching thread.
    void Finish() {
        watcher_.RequestStop();
        watcher_.Wait();
    }
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

    // The signal that asked for the stop; 0 for none.
    int Taken() const { return taken_; }

  private:
    sigset_t signals_, old_;
    std::atomic<int> taken_ = 0;
    BackgroundJob watcher_;  // last: stopped before the rest goes
};

// Ends the program by `sig` with the signal's default action, as a program without handlers
// would end: a service manager that sent SIGTERM sees its own signal, a shell "128 + n".
[[noreturn]] void EndBySignal(int sig) {
    std::cerr << std::flush;
    ::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
    std::_Exit(128 + sig);  // not reached: the default action ends the program
}

}  // namespace

std::string ProgramFolder() {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return ".";
    buf.resize(static_cast<std::size_t>(n));
    auto slash = buf.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : buf.substr(0, slash);
}

StartMode StartFromCommandLine(AppState& state, const std::vector<std::string>& params,
                               const std::string& programFolder) {
    try {
        const CommandLine line = ParseCommandLine(params, programFolder, state.settings);
        state.WindowMode = line.windowMode;
        state.DebugLogPath = line.debugLogPath;
        if (!line.message.empty())
            std::cerr << "kestrama32: " << line.message << '\n';
    } catch (const KestramaError& e) {
        ReportError(e);
        return StartMode::WrongCommandLine;
    }
    return state.WindowMode ? StartMode::Window : StartMode::Batch;
}

namespace {

int RunBatchStoppable(AppState& state, const std::stop_source& stop, const StopOnSignal& signals) {
    try {
        StartDebugLog(state);
    } catch (const KestramaError& e) {
        ReportError(e);
        return kExitError;
    }
    const std::string inputPath = state.settings.InputPath.str();
    try {
        // The request is made once, from the command line's settings.
        const RunRequest request = RequestOf(state);
        RunResult result;
        {
            // Cleared (when the scope ends, an error included) before anything else is printed.
            TerminalProgress progress(state.logBytesRead, LogSizeOrZero(inputPath), STDERR_FILENO);
            RunContext ctx = ContextOf(state);
            ctx.stop = stop.get_token();
            ctx.notice = [](std::string_view line) { std::cerr << "kestrama32: " << line << '\n'; };
            result = RunProcessing(request, ctx);
        }
        if (result.outcome == RunOutcome::NoStatistics) {
            std::cerr << "kestrama32: No statistics detected.\n";
            return kExitNoStatistics;
        }
        // The reports and the record stand; the mail that did not go out fails the run.
        if (!result.alertProblem.empty()) {
            std::cerr << "kestrama32: " << result.alertProblem << '\n';
            return kExitError;
        }
        return kExitReportsWritten;
    } catch (const RunStopped&) {
        const std::string line = std::string("The run was stopped by ") +
                                 (signals.Taken() == SIGINT ? "SIGINT" : "SIGTERM");
        std::cerr << "kestrama32: " << line << '\n';
        try {
            AddDebugLine(state, "Run stopped", line);
        } catch (const KestramaError&) {
        }
        return kExitError;
    } catch (const KestramaError& e) {
        ReportError(e, inputPath);
        // Leave the reason in the debug log too, the only trace a batch run leaves.
        try {
            AddDebugLine(state, "Run ended with error", e.what());
        } catch (const KestramaError&) {
        }
        return kExitError;
    }
}

}  // namespace

int RunBatch(AppState& state) {
    std::stop_source stop;
    int code = kExitError;
    int sig = 0;
    {
        StopOnSignal signals(stop);
        code = RunBatchStoppable(state, stop, signals);
        signals.Finish();
        sig = signals.Taken();
    }
    // A signal that came after the watcher ended has taken its default action by now.
    if (sig != 0)
        EndBySignal(sig);
    return code;
}

}  // namespace k32
