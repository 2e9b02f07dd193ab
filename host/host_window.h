// The main window: the app's view at 590×800 logical pixels in the middle of the primary
// screen, smaller where the screen is (never smaller than the app's screens can lay out in),
// hidden into the tray when minimised, ending the program when closed. Its tray menu shows the
// window, stops the connection as the user's own stop, turns the start with the session on or
// off, or quits. Changes of protection the user did not make are told outside the window as
// well.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QQuickView>
#include <QSystemTrayIcon>
#include <map>

#include "app/client/client_controller.h"
#include "host/desktop_notifier.h"
#include "host/engine_host.h"
#include "host/tray_menu.h"

namespace vantrel::host {

class HostWindow : public QQuickView {
    Q_OBJECT
  public:
    static constexpr int kWidth = 590;
    static constexpr int kHeight = 800;

    HostWindow(EngineHost& engine, QIcon logo);
    ~HostWindow() override;

    // Sizes and places the window on the primary screen's work area: the preferred size where
    // it fits, smaller down to the minimum where it does not, and its frame on the screen.
    void placeOnPrimaryScreen();

    // The signed-in client's controller, from now on: the tray shows its connection
    // state, and the tray's "断开连接" is its user's own stop, as "停止服务" in the window.
    // Until then the tray asks the engine. The controller may go first.
    void followController(app::ClientController& controller);

    // The tray's actions, also reached from its menu.
    void restoreFromTray();
    void disconnectFromTray();
    void exitFromTray();
    void setStartWithSession(bool enabled);

    // Started with the session: into the tray without showing the window. False where there is
    // no tray; the window should then be shown.
    bool startInTray();

    // The connection ended without the user asking, or came back by itself: a desktop
    // notification.
    void notifyProtectionChanged(const QString& statusText);

    // A later start of the program asked for the window: back from the tray, in front.
    void bringToFront();
    // The program is ending: the window and the tray icon go before the last work is done.
    void leaveDesktop();

    bool trayShown() const { return tray_.isVisible(); }
    QMenu& trayMenu() { return menu_; }
    // The connection state as the tray last learned it, from the controller or the engine.
    TrayState trayState() const { return trayState_; }

  signals:
    // The tray's picture of the connection changed: tip, icon and menu are up to date.
    void trayStateChanged();

  private:
    void minimiseToTray();
    void showInTray();
    void refreshEngineState();
    void showConnectionState(TrayState state);
    void followConnection();
    void buildMenu();
    void updateMenu();

    EngineHost& engine_;
    QIcon logo_;
    QSystemTrayIcon tray_;
    DesktopNotifier notifier_{tray_, *this};
    // Built once: a tray menu that is cleared or rebuilt while it opens closes at once on a
    // real tray. Its items are updated in place.
    QMenu menu_;
    std::map<TrayCommand, QAction*> actions_;  // owned by the menu
    QPointer<app::ClientController> controller_;
    TrayState trayState_ = TrayState::Stopped;
};

}  // namespace vantrel::host
