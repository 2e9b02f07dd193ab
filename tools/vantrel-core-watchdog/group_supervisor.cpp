#include "group_supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>

namespace vantrel::watchdog {
namespace {

// Signal handlers only set flags and wake the loop through this pipe.
int wake_read = -1;
int wake_write = -1;
std::atomic<bool> stop_requested{false};

// While the rest of the group finishes an orderly stop, its members are not all our children,
// so their end sends us nothing: look again this often.
constexpr int kGroupRecheckMs = 50;

extern "C" void OnStopRequest(int) {
    stop_requested.store(true);
    const int saved = errno;
    const char wake = 1;
    [[maybe_unused]] const auto written = ::write(wake_write, &wake, 1);
    errno = saved;
}

extern "C" void OnChild(int) {
    const int saved = errno;
    const char wake = 1;
    [[maybe_unused]] const auto written = ::write(wake_write, &wake, 1);
    errno = saved;
}

int ExitCodeOf(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return info.si_status;
    return 128 + info.si_status;  // killed or dumped
}

bool GroupEmpty(pid_t group) {
    return ::kill(-group, 0) != 0 && errno == ESRCH;
}

void Drain(int fd) {
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

class Supervisor {
  public:
    Supervisor(pid_t core, int lifeline) : core_(core), lifeline_(lifeline) {}

    int Run() {
        while (!Done()) {
            Wait();
            if (stop_requested.exchange(false) && !stopping_) {
                stopping_ = true;
                Signal(SIGTERM);
            }
            if (lifeline_gone_) Signal(SIGKILL);
            ReapChildren();
        }
        return exit_code_;
    }

  private:
    // Until something happens: a signal, the end of the lifeline, or time to look at the group.
    void Wait() {
        pollfd fds[2] = {{wake_read, POLLIN, 0}, {lifeline_, POLLIN, 0}};
        const nfds_t count = lifeline_gone_ ? 1 : 2;
        const int timeout = core_ended_ ? kGroupRecheckMs : -1;
        if (::poll(fds, count, timeout) < 0) return;  // EINTR: the handler has woken us anyway
        if (fds[0].revents != 0) Drain(wake_read);
        // The engine never writes: anything here is the end of the pipe.
        if (count == 2 && fds[1].revents != 0) lifeline_gone_ = true;
    }

    // Collects every ended child: the core, and descendants orphaned to us. The core's end is
    // seen before it is collected, so its group id cannot be reused while we still signal it.
    void ReapChildren() {
        while (true) {
            siginfo_t info{};
            if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
                return;
            if (info.si_pid == core_ && !core_ended_) {
                core_ended_ = true;
                exit_code_ = ExitCodeOf(info);
                // It ended on its own: nothing of its group may stay behind it.
                if (!stopping_) Signal(SIGKILL);
            }
            ::waitpid(info.si_pid, nullptr, WNOHANG);
        }
    }

    // An orderly stop lasts until the whole group has ended; otherwise the group was killed
    // and the core's end is all there is to wait for.
    bool Done() const {
        if (!core_ended_) return false;
        return !stopping_ || lifeline_gone_ || group_gone_ || GroupEmpty(core_);
    }

    void Signal(int signal) {
        if (group_gone_) return;
        if (::kill(-core_, signal) != 0 && errno == ESRCH) group_gone_ = true;
    }

    const pid_t core_;
    const int lifeline_;
    bool stopping_ = false;
    bool lifeline_gone_ = false;
    bool core_ended_ = false;
    bool group_gone_ = false;
    int exit_code_ = 0;
};

}  // namespace

bool InstallSignalHandlers() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    wake_read = fds[0];
    wake_write = fds[1];

    struct sigaction stop {};
    stop.sa_handler = OnStopRequest;
    sigemptyset(&stop.sa_mask);
    struct sigaction child {};
    child.sa_handler = OnChild;
    sigemptyset(&child.sa_mask);
    child.sa_flags = SA_NOCLDSTOP;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (::sigaction(signal, &stop, nullptr) != 0) return false;
    }
    return ::sigaction(SIGCHLD, &child, nullptr) == 0 &&
           ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

int SuperviseGroup(pid_t core, int lifeline) {
    return Supervisor(core, lifeline).Run();
}

}  // namespace vantrel::watchdog
