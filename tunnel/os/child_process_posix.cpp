#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <utility>

#include "child_process.h"
#include "core_environment.h"
#include "core_watchdog.h"
#include "host_executable.h"

extern char** environ;

namespace vantrel::tunnel::os {
namespace {

// Tells the parent why the child could not exec, and ends the child.
[[noreturn]] void FailChild(int status_write) {
    const watchdog::StatusReport report{watchdog::StatusReport::kNotStarted, errno};
    [[maybe_unused]] const auto written = ::write(status_write, &report, sizeof report);
    ::_exit(127);
}

// The descriptors the watchdog is given, by the number it expects each at.
struct WatchdogFds {
    int input;     // to 0
    int output;    // to 1 and 2
    int lifeline;  // to watchdog::kLifelineFd
    int status;    // to watchdog::kStatusFd
};

// The forked child, up to exec of the watchdog. Only async-signal-safe calls: the parent may
// have other threads.
[[noreturn]] void RunChild(char* const argv[], char* const envp[], const char* folder,
                           WatchdogFds fds) {
    // Out of the way first, so that no source is overwritten by another's target (a host
    // without standard input may have the pipes at numbers 0 to 4).
    for (int* fd : {&fds.input, &fds.output, &fds.lifeline, &fds.status}) {
        const int moved = ::fcntl(*fd, F_DUPFD_CLOEXEC, 10);
        if (moved < 0) FailChild(fds.status);
        *fd = moved;
    }
    // dup2 clears close-on-exec on the copies: these, and only these, reach the watchdog.
    if (::dup2(fds.input, STDIN_FILENO) < 0 || ::dup2(fds.output, STDOUT_FILENO) < 0 ||
        ::dup2(fds.output, STDERR_FILENO) < 0 || ::dup2(fds.lifeline, watchdog::kLifelineFd) < 0 ||
        ::dup2(fds.status, watchdog::kStatusFd) < 0) {
        FailChild(fds.status);
    }
    if (::chdir(folder) != 0) FailChild(watchdog::kStatusFd);

    // Default signal handling and nothing blocked, whatever the host set up for itself (an
    // ignored SIGPIPE, say).
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        ::sigaction(signal, &defaults, nullptr);
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);

    ::execve(argv[0], argv, envp);
    FailChild(watchdog::kStatusFd);
}

// The core's group once the watchdog reports that the core runs; nothing when the watchdog or
// the core could not be started (a report saying so, or the pipe's end without a report).
std::optional<pid_t> CoreGroup(const FileHandle& status_read) {
    watchdog::StatusReport report{};
    ssize_t n;
    do {
        n = ::read(status_read.Get(), &report, sizeof report);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof report) ||
        report.kind != watchdog::StatusReport::kCoreRuns || report.value <= 0) {
        return std::nullopt;
    }
    return report.value;
}

// When the process started (clock ticks after boot, from /proc), or nothing when it does not
// exist or has ended (a zombie).
std::optional<std::uint64_t> ProcessStartTime(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FileHandle file(::open(path, O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) return std::nullopt;
    char line[1024];
    const ssize_t n = ::read(file.Get(), line, sizeof line - 1);
    if (n <= 0) return std::nullopt;
    line[n] = '\0';
    // "pid (name) state ..." with the start time the 20th field after the name, which may
    // hold anything: read after its last ')'.
    const char* field = std::strrchr(line, ')');
    if (!field) return std::nullopt;
    char state = 0;
    unsigned long long start = 0;
    if (std::sscanf(field + 1,
                    " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d "
                    "%*d %llu",
                    &state, &start) != 2 ||
        state == 'Z' || state == 'X') {
        return std::nullopt;
    }
    return start;
}

int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

int DecodeWaitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

NativeHandle FileHandle::Invalid() {
    return -1;
}
bool FileHandle::Valid() const {
    return handle_ >= 0;
}

void FileHandle::Close() {
    if (Valid()) ::close(Release());
}

std::optional<OutputPipe> CreateOutputPipe() {
    int fds[2];
    // Close-on-exec keeps both ends out of every child; the spawn duplicates the write end
    // onto the child's stdout and stderr explicitly.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    return OutputPipe{FileHandle(fds[0]), FileHandle(fds[1])};
}

long ReadPipe(const FileHandle& read_end, std::span<std::uint8_t> buffer) {
    while (true) {
        const ssize_t n = ::read(read_end.Get(), buffer.data(), buffer.size());
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return -1;
    }
}

PipeReader::PipeReader(FileHandle read_end, FileHandle end_watch)
    : read_end_(std::move(read_end)), end_watch_(std::move(end_watch)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wake_read_ = FileHandle(fds[0]);
        wake_write_ = FileHandle(fds[1]);
    }
}

PipeReader::~PipeReader() = default;

long PipeReader::Read(std::span<std::uint8_t> buffer) {
    // Once the supervisor has gone, only what is already there is read: whoever still holds
    // the pipe (a core that outlived its watchdog) may never close it.
    constexpr std::size_t kDrainLimit = 1 << 20;
    if (supervisor_gone_) {
        pollfd output{read_end_.Get(), POLLIN, 0};
        if (drained_after_end_ >= kDrainLimit || ::poll(&output, 1, 0) <= 0) return 0;
        const long n = ReadPipe(read_end_, buffer);
        if (n > 0) drained_after_end_ += static_cast<std::size_t>(n);
        return n;
    }
    pollfd fds[3] = {
        {read_end_.Get(), POLLIN, 0}, {wake_read_.Get(), POLLIN, 0}, {end_watch_.Get(), POLLIN, 0}};
    while (true) {
        const int ready = ::poll(fds, 3, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return -1;
        if (fds[1].revents != 0) return 0;  // interrupted
        if (fds[0].revents != 0) return ReadPipe(read_end_, buffer);
        if (fds[2].revents != 0) {
            supervisor_gone_ = true;
            return Read(buffer);
        }
    }
}

void PipeReader::Interrupt() {
    const std::uint8_t wake = 1;
    // A full wake pipe already wakes the reader; nothing more to do then.
    [[maybe_unused]] const auto written = ::write(wake_write_.Get(), &wake, 1);
}

void EndCoreGroup(const CoreIdentity& core) {
    if (core.group <= 1) return;
    const pid_t leader = static_cast<pid_t>(core.group);
    if (ProcessStartTime(leader) != core.start_time) return;
    ::kill(leader, SIGKILL);
    ::kill(-leader, SIGKILL);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : lifeline_(std::move(other.lifeline_)),
      status_(std::move(other.status_)),
      id_(std::exchange(other.id_, 0)),
      core_(std::exchange(other.core_, {})),
      exit_code_(std::exchange(other.exit_code_, {})) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        lifeline_ = std::move(other.lifeline_);
        status_ = std::move(other.status_);
        id_ = std::exchange(other.id_, 0);
        core_ = std::exchange(other.core_, {});
        exit_code_ = std::exchange(other.exit_code_, {});
    }
    return *this;
}

FileHandle ChildProcess::EndWatch() const {
    if (!status_.Valid()) return {};
    return FileHandle(::fcntl(status_.Get(), F_DUPFD_CLOEXEC, 0));
}

ChildProcess::~ChildProcess() = default;

std::optional<ChildProcess> ChildProcess::Start(const std::filesystem::path& executable,
                                                const std::vector<std::string>& arguments,
                                                const std::filesystem::path& working_folder,
                                                const FileHandle& output,
                                                const std::filesystem::path& remove_when_released) {
    const std::filesystem::path host_folder = HostExecutableFolder();
    if (host_folder.empty()) return std::nullopt;
    // Everything the child needs is prepared here: between fork and exec only
    // async-signal-safe calls are allowed.
    std::string watchdog_program = (host_folder / watchdog::kProgramName).string();
    std::string program = executable.string();
    std::vector<std::string> copies(arguments);
    std::string release_option = watchdog::kRemoveWhenReleased;
    std::string release_file = remove_when_released.string();
    std::vector<char*> argv{watchdog_program.data()};
    if (!release_file.empty()) {
        argv.push_back(release_option.data());
        argv.push_back(release_file.data());
    }
    argv.push_back(program.data());
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string folder = working_folder.string();
    // The watchdog, and the core after it, get only what the core needs of the environment.
    std::vector<std::string> host_environment;
    for (char** entry = environ; *entry; ++entry)
        host_environment.emplace_back(*entry);
    std::vector<std::string> environment = CoreEnvironment(host_environment);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Close-on-exec everywhere: the fork child hands each on explicitly, and no other child of
    // the host may hold the lifeline's write end (its end would never come).
    FileHandle input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    int lifeline[2];
    int status[2];
    if (!input.Valid() || ::pipe2(lifeline, O_CLOEXEC) != 0) return std::nullopt;
    FileHandle lifeline_read(lifeline[0]);
    FileHandle lifeline_write(lifeline[1]);
    if (::pipe2(status, O_CLOEXEC) != 0) return std::nullopt;
    FileHandle status_read(status[0]);
    FileHandle status_write(status[1]);

    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        RunChild(argv.data(), envp.data(), folder.c_str(),
                 {input.Get(), output.Get(), lifeline_read.Get(), status_write.Get()});
    }
    status_write.Close();
    lifeline_read.Close();

    const std::optional<pid_t> group = CoreGroup(status_read);
    if (!group) {
        // Letting go of the lifeline ends whatever was started; then collect the watchdog.
        lifeline_write.Close();
        WaitForExit(pid);
        return std::nullopt;
    }
    ChildProcess child;
    child.lifeline_ = std::move(lifeline_write);
    child.status_ = std::move(status_read);
    child.id_ = static_cast<std::uint32_t>(pid);
    child.core_.group = static_cast<std::uint32_t>(*group);
    // Read while the watchdog still holds the core: it cannot have been collected yet.
    child.core_.start_time = ProcessStartTime(*group).value_or(0);
    return child;
}

bool ChildProcess::Valid() const {
    return id_ != 0;
}

ChildProcess::Status ChildProcess::Poll() {
    if (!Valid()) return Status::Failed;
    if (exit_code_) return Status::Exited;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) return Status::Running;
    if (result < 0) return Status::Failed;
    exit_code_ = DecodeWaitStatus(status);
    return Status::Exited;
}

// The watchdog passes SIGTERM on to the whole group and ends once the group has; it kills the
// group when the lifeline closes.
void ChildProcess::Terminate(std::chrono::milliseconds wait) {
    if (Poll() != Status::Running) {
        // A watchdog that was killed leaves the group running: it is ours to end now. One that
        // ended by itself ended the group first, and EndCoreGroup then finds nothing of it.
        EndCoreGroup(core_);
        return;
    }
    ::kill(static_cast<pid_t>(id_), SIGTERM);
    if (WaitForEnd(wait)) return;
    // Letting go makes the watchdog kill the core and its group and sweep what is left.
    lifeline_.Close();
    if (WaitForEnd(watchdog::kReleaseWait)) return;
    // A watchdog that does not end in that time is killed; what it held is ended from here
    // while the core can still be told apart from a stranger.
    EndCoreGroup(core_);
    ::kill(static_cast<pid_t>(id_), SIGKILL);
    exit_code_ = DecodeWaitStatus(WaitForExit(static_cast<pid_t>(id_)));
}

bool ChildProcess::WaitForEnd(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (Poll() == Status::Running && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Poll() != Status::Running;
}

}  // namespace vantrel::tunnel::os
