// Puts the system's web proxy setting back to direct access.
#pragma once

namespace vantrel::tunnel {

// Windows: the default connection's per-connection flags become "direct only", whatever proxy,
// automatic detection or script was selected. Linux: GNOME's proxy mode becomes "none" through
// gsettings, given about 2 s; one that takes longer (a hung session bus) is killed and counts
// as nothing reset. True when the new setting was accepted; false when there is nothing to set.
bool ResetSystemProxy();

}  // namespace vantrel::tunnel
