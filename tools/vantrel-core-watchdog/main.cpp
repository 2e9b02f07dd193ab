// vantrel-core-watchdog: starts the Xray core for the engine and makes sure that the core, and
// everything it started in its process group, never outlives the engine. The engine starts it
// with the descriptors described in tunnel/os/core_watchdog.h; it is not meant to be run by
// hand.
//
//   vantrel-core-watchdog [--remove-when-released FILE] CORE [ARGUMENT...]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "group_supervisor.h"
#include "tunnel/os/core_watchdog.h"

namespace {

using namespace vantrel::tunnel::os::watchdog;

constexpr int kUsage = 2;
constexpr int kNotStarted = 127;

int Usage() {
    std::fprintf(stderr,
                 "usage: %s [%s FILE] CORE [ARGUMENT...]\n"
                 "Started by Vantrel to run the Xray core; not meant to be run by hand.\n",
                 kProgramName, kRemoveWhenReleased);
    return kUsage;
}

bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) >= 0;
}

void Report(StatusReport::Kind kind, int value) {
    const StatusReport report{kind, value};
    [[maybe_unused]] const auto written = ::write(kStatusFd, &report, sizeof report);
}

sigset_t ControlSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&set, signal);
    return set;
}

// The core: leader of a new group, with the signal handling a fresh program expects. Why it
// could not be started goes to `exec_failure`, which the exec closes.
[[noreturn]] void RunCore(char** argv, int exec_failure) {
    ::setpgid(0, 0);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGPIPE})
        ::sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(argv[0], argv);
    const int error = errno;
    [[maybe_unused]] const auto written = ::write(exec_failure, &error, sizeof error);
    ::_exit(kNotStarted);
}

// Waits until the core has been replaced by its program (the pipe ends) or says why not.
// 0 once it runs, else the errno value.
int ExecOutcome(int exec_failure) {
    int error = 0;
    ssize_t n;
    do {
        n = ::read(exec_failure, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? error : 0;
}

// Only the core's group holds the output from now on, so the engine sees its end when the
// core's group has ended.
void LetGoOfOutput() {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const char* release_file = nullptr;
    if (argc > 2 && std::strcmp(argv[1], kRemoveWhenReleased) == 0) {
        release_file = argv[2];
        first = 3;
    }
    if (argc <= first || !IsOpen(kLifelineFd) || !IsOpen(kStatusFd)) return Usage();
    ::fcntl(kLifelineFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(kStatusFd, F_SETFD, FD_CLOEXEC);
    // Nothing else of the engine's reaches the core.
    ::close_range(kStatusFd + 1, ~0U, 0);

    // A group of our own: what the engine's group receives (a terminal's interrupt, a job
    // killed as a whole) must not end the watchdog and leave the core behind.
    ::setpgid(0, 0);
#ifdef __linux__
    // Descendants of the core that lose their parent come to us, and we collect them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif

    const sigset_t control = ControlSignals();
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &control, &previous);
    int exec_failure[2];
    if (!vantrel::watchdog::InstallSignalHandlers() || ::pipe2(exec_failure, O_CLOEXEC) != 0) {
        Report(StatusReport::kNotStarted, errno);
        return kNotStarted;
    }
    const pid_t core = ::fork();
    if (core < 0) {
        Report(StatusReport::kNotStarted, errno);
        return kNotStarted;
    }
    if (core == 0) {
        ::close(exec_failure[0]);
        RunCore(argv + first, exec_failure[1]);
    }
    // Also here: whichever of the two comes first makes the group.
    ::setpgid(core, core);
    ::close(exec_failure[1]);
    const int error = ExecOutcome(exec_failure[0]);
    ::close(exec_failure[0]);
    if (error != 0) {
        Report(StatusReport::kNotStarted, error);
        ::waitpid(core, nullptr, 0);
        return kNotStarted;
    }
    // The engine learns the core's group, and from now on our end of this pipe is how it sees
    // that we are gone.
    Report(StatusReport::kCoreRuns, core);
    LetGoOfOutput();
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return vantrel::watchdog::SuperviseGroup(core, kLifelineFd, release_file);
}
