#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <initializer_list>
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

// Runs a program found on PATH with `argv` (no shell), its output discarded, and waits for it
// within kProgramWait. True when it ran and exited with status 0 in that time.
bool RunQuietly(char* const argv[]) {
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return false;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                           fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    }
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    return WaitOrKill(child, kProgramWait);
}

}  // namespace

bool ResetSystemProxy() {
    char program[] = "gsettings";
    char set[] = "set";
    char schema[] = "org.gnome.system.proxy";
    char key[] = "mode";
    char value[] = "none";
    char* const argv[] = {program, set, schema, key, value, nullptr};
    return RunQuietly(argv);
}

}  // namespace vantrel::tunnel
