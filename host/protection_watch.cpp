/*
 * Wires the connection to the window and the wake signal each time the root announces a
 * controller, since the connection is reached only through it.
 */
#include "host/protection_watch.h"

#include "app/ui/app_root.h"
#include "host/host_window.h"
#include "host/wake_signal.h"

namespace vantrel::host {

void watchProtection(app::AppRoot& root, HostWindow& window, WakeSignal& wake) {
    QObject::connect(&root, &app::AppRoot::controllerChanged, &window, [&root, &window, &wake] {
        app::ClientController* controller = root.controller();
        if (!controller) return;
        // If the same controller is announced again, UniqueConnection refuses a second link, so
        // one change gives one notification.
        QObject::connect(controller->connection(), &app::ConnectionController::protectionChanged,
                         &window, &HostWindow::notifyProtectionChanged, Qt::UniqueConnection);
        window.followController(*controller);
        QObject::connect(&wake, &WakeSignal::woke, controller->connection(),
                         &app::ConnectionController::machineWoke, Qt::UniqueConnection);
    });
}

}  // namespace vantrel::host
