// logind announces each suspend twice on the system bus: "PrepareForSleep" true before it,
// false once the machine runs again. Only the name's owner is heard, so no other program on the
// bus can make the tunnel redial.
#include <QDBusConnection>

#include "host/wake_signal.h"

namespace vantrel::host {

struct WakeSignal::Source {};

WakeSignal::WakeSignal(QObject* parent) : WakeSignal(QDBusConnection::systemBus(), parent) {}

WakeSignal::WakeSignal(const QDBusConnection& bus, QObject* parent) : QObject(parent) {
    QDBusConnection connection = bus;
    listening_ =
        connection.isConnected() &&
        connection.connect(QStringLiteral("org.freedesktop.login1"),
                           QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"),
                           QStringLiteral("PrepareForSleep"), this, SLOT(sleepChanged(bool)));
}

WakeSignal::~WakeSignal() = default;

void WakeSignal::sleepChanged(bool goingToSleep) {
    if (!goingToSleep) emit woke();
}

}  // namespace vantrel::host
