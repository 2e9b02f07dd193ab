/*
 * Sends desktop notifications over the session bus and turns clicks on them into activated().
 * show() posts a Notify call and returns; onShown() later records the id from the reply. The
 * service's signals are matched against the recorded ids until NotificationClosed removes them.
 */
#include "host/freedesktop_notifications.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QVariantMap>

namespace vantrel::host {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notification itself invokes.
const QString kDefaultAction = QStringLiteral("default");

}  // namespace

FreedesktopNotifications::FreedesktopNotifications(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(uint, uint)));
}

void FreedesktopNotifications::show(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The service expects urgency as a D-Bus byte, hence uchar rather than int.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("vantrel")},
                            {QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)}};
    // Order and types must match Notify's signature: latest_ is the id to replace, with 0 asking
    // for a new notification, and -1 leaves the display time to the service.
    call << QStringLiteral("Vantrel Connect") << latest_ << QStringLiteral("vantrel") << summary
         << body << QStringList{kDefaultAction, tr("显示窗口")} << hints << qint32(-1);
    // The answer, or its failure when no service runs, arrives later on this thread.
    bus.callWithCallback(call, this, SLOT(onShown(uint)), SLOT(onNotShown(QDBusError)));
}

void FreedesktopNotifications::onShown(uint id) {
    latest_ = id;
    shown_.insert(id);
}

void FreedesktopNotifications::onNotShown(const QDBusError&) {
    // A desktop without a notification service: the window's own status is all there is.
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString& action) {
    // The signal may concern another program's notification, so unknown ids are ignored.
    if (action == kDefaultAction && shown_.contains(id)) emit activated();
}

void FreedesktopNotifications::onClosed(uint id, uint) {
    shown_.remove(id);
    // After 7 closes, the next show() sends 0 instead of a dead id; closing an older id leaves
    // latest_ alone.
    if (id == latest_) latest_ = 0;
}

}  // namespace vantrel::host
