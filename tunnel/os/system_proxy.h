// The system's web proxy setting: read, set to direct access, and put back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::tunnel {

// Windows: the default connection's per-connection flags become "direct only", whatever proxy,
// automatic detection or script was selected. Linux: GNOME's proxy mode becomes "none" through
// gsettings, given about 2 s; one that takes longer (a hung session bus) is killed and counts
// as nothing reset. True when the new setting was accepted; false when there is nothing to set.
bool ResetSystemProxy();

// The setting that ResetSystemProxy replaces, as text that RestoreSystemProxy takes back
// (Windows: the default connection's flags; Linux: GNOME's proxy mode). Nothing when it cannot
// be read. The proxy's addresses, exceptions and script are left as they are by the reset, so
// this one setting is all there is to put back.
std::optional<std::string> ReadSystemProxy();

// Puts back a setting that ReadSystemProxy gave. False for text it could not have given, or
// when the setting was not accepted.
bool RestoreSystemProxy(std::string_view setting);

// Whether `setting` is text that ReadSystemProxy could have given (and so one that
// RestoreSystemProxy takes, when the system accepts it).
bool IsSystemProxySetting(std::string_view setting);

}  // namespace vantrel::tunnel
