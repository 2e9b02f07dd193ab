// How the engine and the core watchdog (tools/vantrel-core-watchdog) meet on POSIX.
//
// The core may be a program with file capabilities, for which the kernel drops the
// parent-death signal at exec, or a script that starts the real core as its child. So the
// engine never starts the core itself: it starts our watchdog, a plain program without
// capabilities, which starts the core as the leader of a new process group and ends that whole
// group when the engine lets go of it:
//
//   vantrel-core-watchdog CORE [ARGUMENT...]
//
// with these descriptors open:
//   0            empty input, passed on to the core
//   1, 2         the core's output, passed on to the core (the watchdog keeps no copy)
//   kLifelineFd  read end of a pipe whose only writer is the engine; when it ends (the engine
//                closed it, exited or was killed), the watchdog kills the group at once
//   kStatusFd    write end of a pipe; an errno value (an int) written there means the core
//                could not be started; it reaches its end once the core runs
//
// SIGTERM to the watchdog asks for an orderly stop: it sends SIGTERM to the whole group and
// waits for the group to end. When the core (the program it started) ends on its own, the rest
// of its group is killed. The watchdog then exits with the core's exit code, or 128 + the
// signal that ended it.
#pragma once

namespace vantrel::tunnel::os::watchdog {

inline constexpr int kLifelineFd = 3;
inline constexpr int kStatusFd = 4;
inline constexpr const char* kProgramName = "vantrel-core-watchdog";

}  // namespace vantrel::tunnel::os::watchdog
