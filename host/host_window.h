// The main window: the app's view at 590×800 logical pixels in the middle of the primary
// screen, never smaller than the app's screens can lay out in, hidden into the tray when
// minimised, ending the program when closed. Its tray menu shows the window, stops the tunnel
// or quits.
#pragma once

#include <QMenu>
#include <QQuickView>
#include <QSystemTrayIcon>
#include <QTimer>

#include "host/app_messenger.h"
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

    bool trayShown() const { return tray_.isVisible(); }
    QMenu& trayMenu() { return menu_; }
    // The engine's state as the tray last learned it.
    bool engineConnected() const { return engineConnected_; }

  signals:
    // The tray's picture of the engine changed: tip, icon and menu are up to date.
    void trayStateChanged();

  private:
    void minimiseToTray();
    void refreshEngineState();
    void showEngineState(bool connected);
    void rebuildMenu();
    void tellAppTheTunnelStopped();

    EngineHost& engine_;
    AppMessenger& app_;
    QIcon logo_;
    QSystemTrayIcon tray_;
    QMenu menu_;
    QTimer stateRefresh_;
    bool engineConnected_ = false;
};

}  // namespace vantrel::host
