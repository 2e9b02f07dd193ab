// Carries the app's changes of protection (the connection lost without the user asking, or
// recovered by itself) to the host window's desktop notifications, once the user has signed in.
#pragma once

namespace vantrel::app {
class AppRoot;
}

namespace vantrel::host {

class HostWindow;

// Both must outlive the connection; the window is the context, so it ends with the window.
void watchProtection(app::AppRoot& root, HostWindow& window);

}  // namespace vantrel::host
