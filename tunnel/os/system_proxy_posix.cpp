#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "tunnel/os/system_proxy.h"

extern char** environ;

namespace vantrel::tunnel {
namespace {

// Runs a program found on PATH with `argv` (no shell), its output discarded, and waits for it.
// True when it ran and exited with status 0.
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
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
