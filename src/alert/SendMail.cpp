#include "alert/SendMail.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "text/WriteAll.h"

extern char** environ;

namespace k32 {

namespace {

// Writes everything, or stops at the first error (the program ended without reading it all).
// SIGPIPE is held back on this thread meanwhile, so that a mail program that quits early ends
// this write with an error rather than the whole program; a SIGPIPE it raised is taken.
int WriteHoldingPipe(int fd, std::string_view bytes) {
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const int error = WriteAll(fd, bytes);
    if (error == EPIPE) {
        const timespec none{};
        while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return error;
}

}  // namespace

std::string MailProgram() {
    const char* program = std::getenv("SENDMAIL");
    return program && *program ? program : "/usr/sbin/sendmail";
}

std::string SendMail(const std::string& program, std::string_view message) {
    const std::string command = program + " -t -oi";
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return command + " could not be started: " + std::strerror(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    char t[] = "-t", oi[] = "-oi";
    // The program's own name as its first argument: some mail programs act by it.
    std::string name = program.substr(program.rfind('/') + 1);
    char* argv[] = {name.data(), t, oi, nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (spawned != 0) {
        ::close(fds[1]);
        return command + " could not be started: " + std::strerror(spawned);
    }
    const int written = WriteHoldingPipe(fds[1], message);
    ::close(fds[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return command + " was ended by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return command + " ended with exit status " + std::to_string(WEXITSTATUS(status));
    if (written != 0)
        return command + " did not read the whole message: " + std::strerror(written);
    return {};
}

}  // namespace k32
