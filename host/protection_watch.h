// Hands the signed-in client's controller to the host window: its changes of
// protection (the connection lost without the user asking, or recovered by itself) become
// desktop notifications, its connection state the tray's, and the tray's "断开连接" its user's
// own stop. The system's word that the machine woke reaches its connection.
#pragma once

namespace vantrel::app {
class AppRoot;
}

namespace vantrel::host {

class HostWindow;
class WakeSignal;

// All must outlive the connection; the window is the context, so it ends with the window.
void watchProtection(app::AppRoot& root, HostWindow& window, WakeSignal& wake);

}  // namespace vantrel::host
