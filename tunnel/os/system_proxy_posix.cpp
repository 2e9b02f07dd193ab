#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <initializer_list>
#include <string>
#include <thread>

#include "tunnel/os/system_proxy.h"

extern char** environ;

namespace vantrel::tunnel {
namespace {

using namespace std::chrono_literals;

// A hung session bus must not hold the engine: gsettings gets this long.
constexpr auto kProgramWait = 2s;

// Waits up to `wait` for the child; one that has not ended by then is killed. Either way the
// child is reaped. True when it ended by itself with status 0.
bool WaitOrKill(pid_t child, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    int status = 0;
    while (true) {
        const pid_t result = ::waitpid(child, &status, WNOHANG);
        if (result == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (result < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

// Runs a program found on PATH with `argv` (no shell) and waits for it within kProgramWait;
// its standard output goes to `output` when that is given, else it is discarded. True when it
// ran and exited with status 0 in that time.
bool RunQuietly(char* const argv[], int output = -1) {
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return false;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fd == STDOUT_FILENO && output >= 0) {
            ::posix_spawn_file_actions_adddup2(&actions, output, fd);
        } else {
            ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                               fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        }
    }
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    return WaitOrKill(child, kProgramWait);
}

// gsettings with the proxy's mode key; `value` set, or read when null.
bool RunGsettings(const char* value, int output = -1) {
    char program[] = "gsettings";
    char set[] = "set";
    char get[] = "get";
    char schema[] = "org.gnome.system.proxy";
    char key[] = "mode";
    std::string text = value ? value : "";
    char* const argv[] = {program, value ? set : get, schema, key, value ? text.data() : nullptr,
                          nullptr};
    return RunQuietly(argv, output);
}

// The modes the key can hold, as gsettings prints them; nothing else is ever put back.
constexpr std::string_view kModes[] = {"'none'", "'manual'", "'auto'"};

}  // namespace

bool ResetSystemProxy() {
    return RunGsettings("none");
}

std::optional<std::string> ReadSystemProxy() {
    // The answer is a few bytes: the pipe holds it until gsettings has ended and we read. The
    // read does not wait: a helper gsettings started may still hold the pipe open.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    const bool ran = RunGsettings(nullptr, fds[1]);
    ::close(fds[1]);
    std::string answer;
    char buffer[64];
    const ssize_t n = ran ? ::read(fds[0], buffer, sizeof buffer) : 0;
    if (n > 0) answer.assign(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == ' '))
        answer.pop_back();
    for (std::string_view mode : kModes) {
        if (answer == mode) return answer;
    }
    return std::nullopt;
}

bool IsSystemProxySetting(std::string_view setting) {
    for (std::string_view mode : kModes) {
        if (setting == mode) return true;
    }
    return false;
}

bool RestoreSystemProxy(std::string_view setting) {
    return IsSystemProxySetting(setting) && RunGsettings(std::string(setting).c_str());
}

}  // namespace vantrel::tunnel
