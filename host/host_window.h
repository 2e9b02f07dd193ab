// The main window: the app's view at 590×800 logical pixels in the middle of the primary
// screen, never smaller than the app's screens can lay out in, hidden into the tray when
// minimised, ending the program when closed. Its tray menu shows the window, stops the tunnel,
// turns the start with the session on or off, or quits. Changes of protection the user did not
// make are told outside the window as well.
#pragma once

#include <QMenu>
#include <QQuickView>
#include <QSystemTrayIcon>
#include <QTimer>

#include "host/app_messenger.h"
#include "host/desktop_notifier.h"
#include "host/engine_host.h"
#include "host/tray_menu.h"

namespace vantrel::host {

class HostWindow : public QQuickView {
    Q_OBJECT
  public:
    static constexpr int kWidth = 590;
    static constexpr int kHeight = 800;

    HostWindow(EngineHost& engine, AppMessenger& app, QIcon logo);
    ~HostWindow() override;

    // Places the window by the primary screen's work area.
    void placeOnPrimaryScreen();

    // The tray's actions, also reached from its menu.
    void restoreFromTray();
    void disconnectFromTray();
    void exitFromTray();
    void setStartWithSession(bool enabled);

    // Started with the session: into the tray without showing the window. False where there is
    // no tray; the window should then be shown.
    bool startInTray();

    // The connection ended without the user asking, or came back by itself: a desktop
    // notification, unless it is the report of a stop the user made from the tray.
    void notifyProtectionChanged(const QString& statusText);

    // A later start of the program asked for the window: back from the tray, in front.
    void bringToFront();
    // The program is ending: the window and the tray icon go before the last work is done.
    void leaveDesktop();

    bool trayShown() const { return tray_.isVisible(); }
    QMenu& trayMenu() { return menu_; }
    // The engine's state as the tray last learned it.
    bool engineConnected() const { return engineConnected_; }

  signals:
    // The tray's picture of the engine changed: tip, icon and menu are up to date.
    void trayStateChanged();

  private:
    void minimiseToTray();
    void showInTray();
    void refreshEngineState();
    void showEngineState(bool connected);
    void rebuildMenu();
    void tellAppTheTunnelStopped();

    EngineHost& engine_;
    AppMessenger& app_;
    QIcon logo_;
    QSystemTrayIcon tray_;
    DesktopNotifier notifier_{tray_, *this};
    QMenu menu_;
    QTimer stateRefresh_;
    bool engineConnected_ = false;
    bool reportingOwnStop_ = false;  // the app is being told of a stop the user made here
};

}  // namespace vantrel::host
