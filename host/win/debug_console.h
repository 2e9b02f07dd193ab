// A console for the log output of a GUI program, which Windows starts without one: the
// terminal it was started from, or else a console of its own under a debugger.
#pragma once

namespace vantrel::host {

// Gives the process a console for its log output: the console of the process that started it
// (a terminal), or else, only under a debugger, a console of its own. Started from the desktop
// without a debugger, the process stays without one. Returns whether a console is attached.
bool AttachParentOrDebugConsole();

// Creates a console for the process and points standard output and error at it. Without a
// console (allocation failed) nothing changes.
void AttachDebugConsole();

}  // namespace vantrel::host
