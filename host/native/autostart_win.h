// The logon task alone, for the tests that register it where no program place can be made
// administrators-only (wine keeps no access lists on files).
#pragma once

#include <string_view>

namespace vantrel::host {

// SetAutostartEnabled without its check that only administrators can change the program
// (admin_only_place_win.h): writes this user's task for `programPath` or removes it.
bool WriteLogonTask(bool enabled, std::string_view programPath);

}  // namespace vantrel::host
