// What of the host's environment the core is given: what it needs to find its files, resolve
// names and keep the user's language and time, and nothing of the desktop (the display, the
// session bus) or of the program's own settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::tunnel::os {

// Whether a variable of this name is handed to the core. Names are compared as the platform
// does: exactly on POSIX, without regard to case on Windows. The stand-in core's test switches
// (VANTREL_STANDIN_*) pass too: they are read by nothing else.
bool CoreMayInherit(std::string_view name);

// The entries ("NAME=value") of `environment` that the core is given, in their order.
std::vector<std::string> CoreEnvironment(const std::vector<std::string>& environment);

}  // namespace vantrel::tunnel::os
