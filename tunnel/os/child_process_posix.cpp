#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "child_process.h"

extern char** environ;

namespace vantrel::tunnel::os {
namespace {

// RAII for the posix_spawn attribute objects.
struct SpawnFileActions {
    posix_spawn_file_actions_t actions;
    SpawnFileActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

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
    SpawnFileActions files;
    posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files.actions, output.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files.actions, output.Get(), STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&files.actions, working_folder.c_str());

    // The child starts with default signal handling and nothing blocked, whatever the host
    // set up for itself (an ignored SIGPIPE, say).
    SpawnAttributes attributes;
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&defaults, signal);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes.attributes, &empty);
    posix_spawnattr_setflags(&attributes.attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string program = executable.string();
    std::vector<char*> argv;
    argv.push_back(program.data());
    std::vector<std::string> copies(arguments);
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), &files.actions, &attributes.attributes, argv.data(),
                      environ) != 0) {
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
