#include "group_supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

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

// The processes whose parent we are, from /proc (zombies included).
std::vector<pid_t> Children() {
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (!proc) return children;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE* stat = std::fopen(path, "re");
        if (!stat) continue;
        char line[512];
        const bool read = std::fgets(line, sizeof line, stat) != nullptr;
        std::fclose(stat);
        // "pid (name) state ppid ...": the name may hold anything, so read after its last ')'.
        const char* close = read ? std::strrchr(line, ')') : nullptr;
        char state = 0;
        long parent = 0;
        if (close && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && parent == self)
            children.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return children;
}

void ReapEnded() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

void Drain(int fd) {
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

class Supervisor {
  public:
    Supervisor(pid_t core, int lifeline, const char* release_file)
        : core_(core), lifeline_(lifeline), release_file_(release_file) {}

    int Run() {
        while (!Done()) {
            Wait();
            if (stop_requested.exchange(false) && !stopping_) {
                stopping_ = true;
                Signal(SIGTERM);
            }
            if (lifeline_gone_) Released();
            ReapChildren();
        }
        EndOrphans(stopping_ && !lifeline_gone_);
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

    // The engine is gone, however it ended: nothing of the session may stay, neither the
    // core's group nor the configuration with its key.
    void Released() {
        Signal(SIGKILL);
        if (release_file_ && !released_) ::unlink(release_file_);
        released_ = true;
    }

    // A descendant that left the core's group (a session of its own, say) is out of reach of
    // the group's signals; once its parent ended it became ours. End each, and whatever it
    // hands on to us as it ends, until we have no child left. An orderly stop asks first and
    // kills what has not ended after a moment. Bounded, so that the watchdog itself ends.
    void EndOrphans(bool orderly) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const auto ask_until = start + std::chrono::milliseconds(orderly ? 1000 : 0);
        const auto give_up = start + std::chrono::seconds(5);
        while (Clock::now() < give_up) {
            ReapEnded();
            const std::vector<pid_t> children = Children();
            if (children.empty()) return;
            const int signal = Clock::now() < ask_until ? SIGTERM : SIGKILL;
            for (pid_t child : children)
                ::kill(child, signal);
            pollfd wake{wake_read, POLLIN, 0};
            if (::poll(&wake, 1, 10) > 0) Drain(wake_read);
        }
    }

    void Signal(int signal) {
        if (group_gone_) return;
        if (::kill(-core_, signal) != 0 && errno == ESRCH) group_gone_ = true;
    }

    const pid_t core_;
    const int lifeline_;
    const char* const release_file_;
    bool released_ = false;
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

int SuperviseGroup(pid_t core, int lifeline, const char* release_file) {
    return Supervisor(core, lifeline, release_file).Run();
}

}  // namespace vantrel::watchdog
