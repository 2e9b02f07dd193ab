#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "child_process.h"

extern char** environ;

namespace vantrel::tunnel::os {
namespace {

// Makes `target` a copy of `source` that survives exec (dup2 keeps close-on-exec on a
// descriptor that already has the target's number).
bool Redirect(int source, int target) {
    if (source != target) return ::dup2(source, target) >= 0;
    return ::fcntl(target, F_SETFD, 0) == 0;
}

// Tells the parent why the child could not exec, and ends the child.
[[noreturn]] void FailChild(int status_write) {
    const int error = errno;
    [[maybe_unused]] const auto written = ::write(status_write, &error, sizeof error);
    ::_exit(127);
}

// The forked child, up to exec. Only async-signal-safe calls: the parent may have other threads.
[[noreturn]] void RunChild(char* const argv[], const char* folder, int output, pid_t parent,
                           int status_write) {
    auto fail = [status_write] { FailChild(status_write); };
#ifdef __linux__
    // The child must not outlive the host (the core holds ports, the TUN adapter and routes).
    // The signal follows the thread that forked, so callers fork from a thread that outlives
    // the child. A parent that died before this line would never send it: check.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
    if (::getppid() != parent) ::_exit(127);
#else
    (void)parent;
#endif
    // Outputs first: the pipe may itself have number 0 in a host without standard input.
    if (!Redirect(output, STDOUT_FILENO) || !Redirect(output, STDERR_FILENO)) fail();
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0 || !Redirect(input, STDIN_FILENO)) fail();
    if (::chdir(folder) != 0) fail();

    // Default signal handling and nothing blocked, whatever the host set up for itself (an
    // ignored SIGPIPE, say).
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        ::sigaction(signal, &defaults, nullptr);
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);

    ::execve(argv[0], argv, environ);
    FailChild(status_write);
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

PipeReader::PipeReader(FileHandle read_end) : read_end_(std::move(read_end)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wake_read_ = FileHandle(fds[0]);
        wake_write_ = FileHandle(fds[1]);
    }
}

PipeReader::~PipeReader() = default;

long PipeReader::Read(std::span<std::uint8_t> buffer) {
    pollfd fds[2] = {{read_end_.Get(), POLLIN, 0}, {wake_read_.Get(), POLLIN, 0}};
    while (true) {
        const int ready = ::poll(fds, wake_read_.Valid() ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return -1;
        if (fds[1].revents != 0) return 0;  // interrupted
        return ReadPipe(read_end_, buffer);
    }
}

void PipeReader::Interrupt() {
    const std::uint8_t wake = 1;
    // A full wake pipe already wakes the reader; nothing more to do then.
    [[maybe_unused]] const auto written = ::write(wake_write_.Get(), &wake, 1);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : id_(std::exchange(other.id_, 0)), exit_code_(std::exchange(other.exit_code_, {})) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        id_ = std::exchange(other.id_, 0);
        exit_code_ = std::exchange(other.exit_code_, {});
    }
    return *this;
}

ChildProcess::~ChildProcess() = default;

std::optional<ChildProcess> ChildProcess::Start(const std::filesystem::path& executable,
                                                const std::vector<std::string>& arguments,
                                                const std::filesystem::path& working_folder,
                                                const FileHandle& output) {
    // Everything the child needs is prepared here: between fork and exec only
    // async-signal-safe calls are allowed.
    std::string program = executable.string();
    std::vector<std::string> copies(arguments);
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string folder = working_folder.string();

    // The child reports a failure before or at exec on this pipe; exec closes it otherwise.
    int status_pipe[2];
    if (::pipe2(status_pipe, O_CLOEXEC) != 0) return std::nullopt;
    FileHandle status_read(status_pipe[0]);
    FileHandle status_write(status_pipe[1]);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        RunChild(argv.data(), folder.c_str(), output.Get(), parent, status_write.Get());
    }
    status_write.Close();

    int child_error = 0;
    ssize_t n;
    do {
        n = ::read(status_read.Get(), &child_error, sizeof child_error);
    } while (n < 0 && errno == EINTR);
    if (n != 0) {
        // The exec did not happen: collect the child, which has already ended.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return std::nullopt;
    }
    ChildProcess child;
    child.id_ = static_cast<std::uint32_t>(pid);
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

void ChildProcess::Terminate(std::chrono::milliseconds wait) {
    if (Poll() != Status::Running) return;
    ::kill(static_cast<pid_t>(id_), SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (Poll() == Status::Running && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (Poll() != Status::Running) return;
    ::kill(static_cast<pid_t>(id_), SIGKILL);
    int status = 0;
    while (::waitpid(static_cast<pid_t>(id_), &status, 0) < 0 && errno == EINTR) {
    }
    exit_code_ = DecodeWaitStatus(status);
}

}  // namespace vantrel::tunnel::os
