// Watches the core's process group for the core watchdog: ends it when the engine lets go,
// stops it in order on request, and clears up after a core that ended on its own, down to the
// last descendant that left the group.
#pragma once

#include <sys/types.h>

namespace vantrel::watchdog {

// Installs the signal handlers the supervisor relies on: SIGTERM, SIGINT and SIGHUP ask for an
// orderly stop; SIGCHLD wakes it. Call before the core is started, with those signals blocked
// (so that a request that arrives early is not lost).
bool InstallSignalHandlers();

// Supervises `core`, the leader of its own process group, until it has ended; `lifeline` is
// the descriptor whose end means the engine is gone, and `release_file` (when not null) is
// removed then. Before it returns, every other child it has (descendants of the core that
// left the group and were handed to it as their subreaper) has been ended too. Returns the
// exit code to leave with: the core's own, or 128 + the signal that ended it.
int SuperviseGroup(pid_t core, int lifeline, const char* release_file);

}  // namespace vantrel::watchdog
