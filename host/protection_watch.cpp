#include "host/protection_watch.h"

#include "app/ui/app_root.h"
#include "host/host_window.h"

namespace vantrel::host {

void watchProtection(app::AppRoot& root, HostWindow& window) {
    QObject::connect(&root, &app::AppRoot::controllerChanged, &window, [&root, &window] {
        app::ClientController* controller = root.controller();
        if (!controller) return;
        QObject::connect(controller->connection(), &app::ConnectionController::protectionChanged,
                         &window, &HostWindow::notifyProtectionChanged, Qt::UniqueConnection);
        window.followController(*controller);
    });
}

}  // namespace vantrel::host
