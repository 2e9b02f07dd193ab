#include "host/desktop_notifier.h"

namespace vantrel::host {
namespace {

const QString kTitle = QStringLiteral("Vantrel Connect");

}  // namespace

DesktopNotifier::DesktopNotifier(QSystemTrayIcon& tray, QWindow& window)
    : tray_(tray), window_(window) {
    connect(&tray_, &QSystemTrayIcon::messageClicked, this, &DesktopNotifier::clicked);
#ifndef Q_OS_WIN
    connect(&desktop_, &FreedesktopNotifications::activated, this, &DesktopNotifier::clicked);
#endif
}

void DesktopNotifier::notify(const QString& text) {
    // A hidden tray icon shows no message.
    if (tray_.isVisible() && QSystemTrayIcon::supportsMessages()) {
        tray_.showMessage(kTitle, text, tray_.icon());
        return;
    }
#ifdef Q_OS_WIN
    // Windows shows a toast only for an icon in the tray; the window is on screen here.
    window_.alert(0);
#else
    desktop_.show(kTitle, text);
#endif
}

}  // namespace vantrel::host
