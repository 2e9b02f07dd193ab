// Notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus), for desktops without a tray. Every call is asynchronous, so the UI thread
// never waits for the service; without a bus or a service nothing is shown.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QDBusError;

namespace vantrel::host {

class FreedesktopNotifications : public QObject {
    Q_OBJECT
  public:
    explicit FreedesktopNotifications(QObject* parent = nullptr);

    // A new notification replaces the one shown before, so only the latest state is on screen.
    void show(const QString& summary, const QString& body);

  signals:
    // The user clicked one of the notifications shown from here.
    void activated();

  private slots:
    void onShown(uint id);
    void onNotShown(const QDBusError& error);
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

  private:
    QSet<uint> shown_;  // ids the service gave ours and has not closed
    uint latest_ = 0;
};

}  // namespace vantrel::host
