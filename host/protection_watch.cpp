#include "host/protection_watch.h"

#include "app/ui/app_root.h"
#include "host/host_window.h"

namespace vantrel::host {

void watchProtection(app::AppRoot& root, HostWindow& window) {
    QObject::connect(&root, &app::AppRoot::shellStateChanged, &window, [&root, &window] {
        app::WindowsClientShellState* state = root.shellState();
        if (!state) return;
        QObject::connect(state, &app::WindowsClientShellState::protectionChanged, &window,
                         &HostWindow::notifyProtectionChanged, Qt::UniqueConnection);
        window.followController(*state);
    });
}

}  // namespace vantrel::host
