// Tells the user something outside the window, without waiting for anyone: as the tray icon's
// message while the icon is shown (a toast on Windows); otherwise through the desktop's
// notification service on Linux, or by flashing the window's task bar button on Windows.
#pragma once

#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QWindow>

#ifndef Q_OS_WIN
#include "host/freedesktop_notifications.h"
#endif

namespace vantrel::host {

class DesktopNotifier : public QObject {
    Q_OBJECT
  public:
    // Both must outlive the notifier.
    DesktopNotifier(QSystemTrayIcon& tray, QWindow& window);

    void notify(const QString& text);

  signals:
    // The user clicked a notification.
    void clicked();

  private:
    QSystemTrayIcon& tray_;
    QWindow& window_;
#ifndef Q_OS_WIN
    FreedesktopNotifications desktop_;
#endif
};

}  // namespace vantrel::host
