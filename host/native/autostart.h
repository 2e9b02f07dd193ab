// Starting the program with the user's session: one per-user entry that runs the program with
// kAutostartFlag. On Linux it is an XDG autostart desktop file
// ($XDG_CONFIG_HOME/autostart/vantrel.desktop, else ~/.config/autostart), on Windows a logon
// task of the Task Scheduler with the highest run level (see logon_task.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::host {

// Marks a start by the session: the program starts hidden in the tray where one exists.
inline constexpr std::string_view kAutostartFlag = "--autostart";

// The command the entry holds for `programPath` (absolute, UTF-8), quoted for the entry's
// format, so that no character of the path can change what runs: a desktop file's Exec value
// on Linux, the program and its arguments as a command line on Windows. None when the path cannot
// be written safely (a control character, or a quote on Windows). On Linux a path with '%' is
// started through /bin/sh, as launchers look for the Exec value's program before they expand its
// "%%".
std::optional<std::string> AutostartCommand(std::string_view programPath);

// Whether `programPath` names something an entry can start: a UTF-8, absolute path of an
// executable file that exists now.
bool AutostartProgramUsable(std::string_view programPath);

// Whether the entry exists.
bool AutostartEnabled();

// Writes the entry for `programPath`, replacing any earlier one, or removes it (a missing entry
// is already removed). False when that could not be done; a failed write leaves no partial
// entry. A path that is not AutostartProgramUsable is refused before anything is touched, so
// an entry that starts nothing never replaces one that works. On Windows, where the entry starts
// the program with administrator rights, a program that a user other than the administrators can
// change (a copy in Downloads) is refused too: only an installed one is started that way.
bool SetAutostartEnabled(bool enabled, std::string_view programPath);

}  // namespace vantrel::host
