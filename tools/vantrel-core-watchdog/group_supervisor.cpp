// The core's process group under watch: one poll loop over signals and the engine's lifeline,
// then a bounded sweep of what the core left outside its group.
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
#include <unordered_map>
#include <unordered_set>
#include <utility>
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

// How long the watchdog sweeps what the core left below it before it gives up and exits. The
// engine waits this long and a little more for the watchdog after letting go of it.
constexpr auto kOrphanSweepLimit = std::chrono::seconds(10);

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

// Every process below us, from /proc: our children and all of their descendants, at any
// depth. Those shown as ended ("Z") stay in: a process whose main thread has ended shows so
// while its other threads run and its children still name it as their parent. A signal to a
// process that has really ended does nothing.
std::vector<pid_t> Descendants() {
    std::vector<std::pair<pid_t, pid_t>> parents;  // (process, parent)
    DIR* proc = ::opendir("/proc");
    if (!proc) return {};
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char line[512];
        const ssize_t n = ::read(fd, line, sizeof line - 1);
        ::close(fd);
        if (n <= 0) continue;
        line[n] = '\0';
        // "pid (name) state ppid ...": the name may hold anything, so read after its last ')'.
        const char* close = std::strrchr(line, ')');
        char state = 0;
        long parent = 0;
        if (close && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2)
            parents.emplace_back(static_cast<pid_t>(pid), static_cast<pid_t>(parent));
    }
    ::closedir(proc);
    // Walked from us down, level by level.
    std::unordered_map<pid_t, std::vector<pid_t>> children;
    for (const auto& [process, parent] : parents)
        children[parent].push_back(process);
    std::vector<pid_t> below;
    std::vector<pid_t> level{::getpid()};
    while (!level.empty()) {
        std::vector<pid_t> next;
        for (pid_t process : level) {
            const auto found = children.find(process);
            if (found == children.end()) continue;
            next.insert(next.end(), found->second.begin(), found->second.end());
        }
        below.insert(below.end(), next.begin(), next.end());
        level = std::move(next);
    }
    return below;
}

// Whether anything is below us at all, ended or not. Only the kernel can say: a look at /proc
// misses the processes whose parent is ending at that moment (they still name it as their
// parent until they are handed to us), whereas a process hands its children up before it ends,
// so something below us always leaves us a child of our own, running or ended.
bool AnythingBelow() {
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 || errno != ECHILD;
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
            if (info.si_pid == core_) core_collected_ = true;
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
    // the group's signals; once its parent ended it became ours. Each round ends every process
    // below us, at every depth at once, and collects what has ended, until nothing is left. An
    // orderly stop asks first and kills what has not ended after a moment. Bounded, so that
    // the watchdog itself ends and the engine's wait for it holds: a round ends a line of a
    // thousand processes at once, so the bound only matters for descendants that keep forking
    // faster than they are killed.
    void EndOrphans(bool orderly) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const auto ask_until = start + std::chrono::milliseconds(orderly ? 1000 : 0);
        const auto give_up = start + kOrphanSweepLimit;
        // Each is stopped before it is killed, so that none can start another meanwhile, and
        // killed once: a process takes a while to end, and signalling it again only keeps the
        // system busy while hundreds of them do.
        std::unordered_set<pid_t> killed;
        while (Clock::now() < give_up) {
            ReapEnded();
            if (!AnythingBelow()) return;
            // Empty while processes are being handed to us: the next round finds them.
            std::vector<pid_t> below = Descendants();
            const bool ask = Clock::now() < ask_until;
            if (ask) {
                for (pid_t process : below)
                    ::kill(process, SIGTERM);
            } else {
                std::erase_if(below, [&killed](pid_t process) { return killed.contains(process); });
                for (pid_t process : below)
                    ::kill(process, SIGSTOP);
                for (pid_t process : below) {
                    ::kill(process, SIGKILL);
                    killed.insert(process);
                }
            }
            pollfd wake{wake_read, POLLIN, 0};
            if (::poll(&wake, 1, ask ? 10 : 50) > 0) Drain(wake_read);
        }
    }

    // The group, and the core by its id as well: a core that moved itself into another group
    // is out of the group's reach. Its id stays ours until we collect it.
    void Signal(int signal) {
        if (!core_collected_) ::kill(core_, signal);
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
    bool core_collected_ = false;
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
