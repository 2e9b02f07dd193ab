// How the engine and the core watchdog (tools/vantrel-core-watchdog) meet on POSIX.
//
// The core may be a program with file capabilities, for which the kernel drops the
// parent-death signal at exec, or a script that starts the real core as its child. So the
// engine never starts the core itself: it starts our watchdog, a plain program without
// capabilities, which starts the core as the leader of a new process group and ends that whole
// group when the engine lets go of it:
//
//   vantrel-core-watchdog [--remove-when-released FILE] CORE [ARGUMENT...]
//
// with these descriptors open:
//   0            empty input, passed on to the core
//   1, 2         the core's output, passed on to the core (the watchdog keeps no copy)
//   kLifelineFd  read end of a pipe whose only writer is the engine; when it ends (the engine
//                closed it, exited or was killed), the watchdog kills the group at once and
//                removes FILE (the core's configuration, which holds a private key)
//   kStatusFd    write end of a pipe; the watchdog writes one StatusReport there (the core
//                runs, or could not be started) and then holds it open until it exits, so
//                that its end tells the engine that the watchdog is gone
//
// SIGTERM to the watchdog asks for an orderly stop: it sends SIGTERM to the whole group and
// waits for the group to end. When the core (the program it started) ends on its own, the rest
// of its group is killed. Before it exits, the watchdog also ends every descendant of the core
// that left the group and came to it as their subreaper. It then exits with the core's exit
// code, or 128 + the signal that ended it.
#pragma once

#include <chrono>

namespace vantrel::tunnel::os::watchdog {

// Once the lifeline has closed, the watchdog kills the core and its group at once and then
// sweeps what the core left below it for at most 10 s (tools/vantrel-core-watchdog); the engine
// waits this long for it before it kills the watchdog itself.
inline constexpr std::chrono::milliseconds kReleaseWait{12000};

inline constexpr int kLifelineFd = 3;
inline constexpr int kStatusFd = 4;
inline constexpr const char* kProgramName = "vantrel-core-watchdog";
inline constexpr const char* kRemoveWhenReleased = "--remove-when-released";

// Written whole (it is smaller than a pipe's atomic write).
struct StatusReport {
    enum Kind : int { kCoreRuns = 1, kNotStarted = 2 };
    int kind;
    int value;  // kCoreRuns: the core's process id, which is also its group's; else an errno
};

}  // namespace vantrel::tunnel::os::watchdog
