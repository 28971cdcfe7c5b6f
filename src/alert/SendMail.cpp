#include "alert/SendMail.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace k32 {

namespace {

using Clock = std::chrono::steady_clock;

// How long a mail program asked to end has before it is killed.
constexpr auto kTermGrace = std::chrono::milliseconds(200);
// The pace of the waits: a stop is seen within this.
constexpr auto kPollStep = std::chrono::milliseconds(20);

// SIGPIPE is held back on this thread while it lives, so that a mail program that quits early
// ends a write with an error rather than the whole program; a SIGPIPE raised meanwhile is taken.
class PipeSignalHeld {
  public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~PipeSignalHeld() {
        const timespec none{};
        while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

  private:
    sigset_t pipe_, old_;
};

enum class WaitEnd { Done, Deadline, Stopped };

// Waits (never past `deadline`) for `fd` to take more; what ended the wait.
WaitEnd WaitWritable(int fd, Clock::time_point deadline, const std::stop_token& stop) {
    for (;;) {
        if (stop.stop_requested())
            return WaitEnd::Stopped;
        const auto now = Clock::now();
        if (now >= deadline)
            return WaitEnd::Deadline;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        pollfd p{fd, POLLOUT, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 100)));
        if (n > 0 || (n < 0 && errno != EINTR))
            return WaitEnd::Done;  // writable, or in error: the write says which
    }
}

// Writes everything, or stops at the first error (the program ended without reading it all),
// at the deadline or at a stop. Returns the error number, 0 when all was written.
int WriteMessage(int fd, std::string_view bytes, Clock::time_point deadline,
                 const std::stop_token& stop, WaitEnd& end) {
    const PipeSignalHeld held;
    while (!bytes.empty()) {
        end = WaitWritable(fd, deadline, stop);
        if (end != WaitEnd::Done)
            return 0;
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// True once the child has ended; it is left to be reaped, so that its process group's number
// is not given to another process meanwhile.
bool Ended(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0)
        if (errno != EINTR)
            return true;  // no such child: nothing left to wait for
    return info.si_pid == pid;
}

// Waits for the child to end, up to `deadline`, watching `stop`.
WaitEnd WaitEnded(pid_t pid, Clock::time_point deadline, const std::stop_token& stop) {
    for (;;) {
        if (Ended(pid))
            return WaitEnd::Done;
        if (stop.stop_requested())
            return WaitEnd::Stopped;
        if (Clock::now() >= deadline)
            return WaitEnd::Deadline;
        std::this_thread::sleep_for(kPollStep);
    }
}

// Ends the child and every process of its group (a script's own children too): SIGTERM, then
// SIGKILL for what is left after a grace.
void KillGroup(pid_t pid) {
    ::kill(-pid, SIGTERM);
    WaitEnded(pid, Clock::now() + kTermGrace, {});
    ::kill(-pid, SIGKILL);
}

int Reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string SecondsText(std::chrono::milliseconds ms) {
    const auto whole = ms.count() / 1000;
    if (ms.count() % 1000 == 0)
        return std::to_string(whole) + (whole == 1 ? " second" : " seconds");
    return std::to_string(static_cast<double>(ms.count()) / 1000.0) + " seconds";
}

}  // namespace

std::string MailProgram() {
    const char* program = std::getenv("SENDMAIL");
    return program && *program ? program : "/usr/sbin/sendmail";
}

std::chrono::milliseconds MailDeadline() {
    const char* text = std::getenv("KESTRAMA32_MAIL_TIMEOUT");
    long seconds = 0;
    if (text && *text) {
        const std::string_view t(text);
        if (std::from_chars(t.data(), t.data() + t.size(), seconds).ptr != t.data() + t.size())
            seconds = 0;
    }
    return std::chrono::seconds(seconds >= 1 && seconds <= 86400 ? seconds : kMailDeadlineSeconds);
}

std::string SendMail(const std::string& program, std::string_view message, std::stop_token stop,
                     std::chrono::milliseconds deadline, const std::string& sender) {
    const std::string command = program + " -t -oi" + (sender.empty() ? "" : " -f " + sender);
    const Clock::time_point until = Clock::now() + deadline;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return command + " could not be started: " + std::strerror(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    // A process group of its own, so that it can be ended with everything it starts; the
    // signals this program holds back or handles (a batch run's SIGTERM) as the system has them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigemptyset(&defaults);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char t[] = "-t", oi[] = "-oi", f[] = "-f";
    // The program's own name as its first argument: some mail programs act by it.
    std::string name = program.substr(program.rfind('/') + 1);
    std::string envelope = sender;
    char* argv[] = {name.data(), t, oi, sender.empty() ? nullptr : f, envelope.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (spawned != 0) {
        ::close(fds[1]);
        return command + " could not be started: " + std::strerror(spawned);
    }
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    WaitEnd end = WaitEnd::Done;
    const int written = WriteMessage(fds[1], message, until, stop, end);
    ::close(fds[1]);
    if (end == WaitEnd::Done)
        end = WaitEnded(pid, until, stop);
    if (end != WaitEnd::Done)
        KillGroup(pid);
    const int status = Reap(pid);
    if (end == WaitEnd::Deadline)
        return command + " did not end within " + SecondsText(deadline) + " and was killed";
    if (end == WaitEnd::Stopped)
        return command + " was killed: the run was stopped";
    if (WIFSIGNALED(status))
        return command + " was ended by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return command + " ended with exit status " + std::to_string(WEXITSTATUS(status));
    if (written != 0)
        return command + " did not read the whole message: " + std::strerror(written);
    return {};
}

}  // namespace k32
