#include "host_window.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include "app/client/language_change.h"
#include "app/ui/app_main.h"
#include "host/native/autostart.h"
#include "host/native/window_placement.h"

namespace vantrel::host {
namespace {

// The frame around the window while the real one is not known (before the window is first
// shown), in logical pixels: a title bar and borders a little larger than the usual ones.
// Windows scales its frame with the screen; a window manager on Linux usually does not, so
// there it is smaller at higher scales. A move after the window is shown would fight the
// window manager, so the guess errs on the large side.
constexpr FrameMargins kLikelyFrame{8, 32, 8, 8};

FrameMargins KnownOrLikelyFrame(const QMargins& known) {
    if (known.isNull()) return kLikelyFrame;
    return {known.left(), known.top(), known.right(), known.bottom()};
}

}  // namespace

HostWindow::HostWindow(EngineHost& engine, QIcon logo) : engine_(engine), logo_(std::move(logo)) {
    setTitle(QStringLiteral("Vantrel Connect"));
    setIcon(logo_);
    resize(kWidth, kHeight);
    setMinimumSize(QSize(app::kMinimumWindowWidth, app::kMinimumWindowHeight));
    setResizeMode(QQuickView::SizeRootObjectToView);

    buildMenu();
    tray_.setContextMenu(&menu_);
    tray_.setToolTip(trayTip(trayState_));
    tray_.setIcon(trayIcon(logo_, trayState_));
    app::onLanguageChange(this, [this] {
        tray_.setToolTip(trayTip(trayState_));
        updateMenu();
    });
    connect(&tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    restoreFromTray();
                    requestActivate();
                }
            });
    // The menu opens with the last known state and is corrected in place when the engine
    // answers: the engine thread may be busy for seconds with a connect or a disconnect.
    connect(&menu_, &QMenu::aboutToShow, this, [this] {
        updateMenu();
        refreshEngineState();
    });

    connect(&notifier_, &DesktopNotifier::clicked, this, [this] {
        restoreFromTray();
        requestActivate();
    });

    connect(this, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
        if (state == Qt::WindowMinimized) minimiseToTray();
    });
}

HostWindow::~HostWindow() {
    tray_.hide();
}

void HostWindow::placeOnPrimaryScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const PixelRect client =
        FittedClientRect({area.x(), area.y(), area.width(), area.height()}, {kWidth, kHeight},
                         {minimumWidth(), minimumHeight()}, KnownOrLikelyFrame(frameMargins()));
    setGeometry(client.x, client.y, client.width, client.height);
}

void HostWindow::followController(app::ClientController& controller) {
    if (controller_ == &controller) return;
    controller_ = &controller;
    connect(controller.connection(), &app::ConnectionController::stateChanged, this,
            &HostWindow::followConnection);
    // A window in the tray needs no figures or log rows; shown, it catches up at once.
    connect(this, &QWindow::visibleChanged, &controller, &app::ClientController::setViewShown);
    controller.setViewShown(isVisible());
    followConnection();
}

void HostWindow::followConnection() {
    if (!controller_) return;
    const app::ConnectionController& connection = *controller_->connection();
    if (connection.connected()) {
        showConnectionState(TrayState::Connected);
    } else if (connection.reconnecting()) {
        showConnectionState(TrayState::Reconnecting);
    } else {
        showConnectionState(TrayState::Stopped);
    }
}

void HostWindow::minimiseToTray() {
    // Without a tray the window would be lost: it stays minimised on the task bar instead.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    showInTray();
    hide();
}

bool HostWindow::startInTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    showInTray();
    return true;
}

void HostWindow::showInTray() {
    tray_.show();
    refreshEngineState();
}

void HostWindow::restoreFromTray() {
    tray_.hide();
    setWindowState(Qt::WindowNoState);
    show();
    raise();
}

// The user's own stop takes the client's path, as "停止服务" does: the stopped state, the
// device session closed, nothing to warn about. Before sign-in there is no client, and only
// the engine is stopped.
void HostWindow::disconnectFromTray() {
    if (controller_) {
        controller_->connection()->stopVpn();
        return;
    }
    engine_.stop([this] { showConnectionState(TrayState::Stopped); });
}

void HostWindow::exitFromTray() {
    // The same way out as the window's close button: the program's orderly stop watches for it.
    tray_.hide();
    close();
}

void HostWindow::setStartWithSession(bool enabled) {
    // The path as the file system has it: a name that is not UTF-8, or a file gone since the
    // start, is refused rather than written into an entry that starts nothing.
    const std::string program =
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    if (!SetAutostartEnabled(enabled, program)) notifier_.notify(autostartFailureText(enabled));
    // The item shows what the entry is now, also when it could not be changed.
    updateMenu();
}

void HostWindow::notifyProtectionChanged(const QString& statusText) {
    notifier_.notify(statusText);
}

void HostWindow::bringToFront() {
    restoreFromTray();
    requestActivate();
}

void HostWindow::leaveDesktop() {
    tray_.hide();
    hide();
}

void HostWindow::refreshEngineState() {
    engine_.isConnected([this](bool connected) {
        showConnectionState(connected ? TrayState::Connected : TrayState::Stopped);
    });
}

// Only a change touches the tray: a new icon or tip is work for the tray's host, and
// nothing else may disturb an open menu.
void HostWindow::showConnectionState(TrayState state) {
    if (state == trayState_) return;
    trayState_ = state;
    tray_.setToolTip(trayTip(state));
    tray_.setIcon(trayIcon(logo_, state));
    updateMenu();
    emit trayStateChanged();
}

void HostWindow::buildMenu() {
    for (const TrayMenuItem& item : trayMenuItems(trayState_, false)) {
        if (item.separator) {
            menu_.addSeparator();
            continue;
        }
        QAction* action = menu_.addAction(item.text);
        action->setCheckable(item.checkable);
        actions_[item.command] = action;
        switch (item.command) {
            case TrayCommand::ShowWindow:
                connect(action, &QAction::triggered, this, [this] {
                    restoreFromTray();
                    requestActivate();
                });
                break;
            case TrayCommand::ConnectVpn:
                // The user connects from the window; this only brings it back.
                connect(action, &QAction::triggered, this, &HostWindow::restoreFromTray);
                break;
            case TrayCommand::Disconnect:
                connect(action, &QAction::triggered, this, &HostWindow::disconnectFromTray);
                break;
            case TrayCommand::StartWithSession:
                connect(action, &QAction::triggered, this, &HostWindow::setStartWithSession);
                break;
            case TrayCommand::Exit:
                connect(action, &QAction::triggered, this, &HostWindow::exitFromTray);
                break;
        }
    }
    updateMenu();
}

void HostWindow::updateMenu() {
    for (const TrayMenuItem& item : trayMenuItems(trayState_, AutostartEnabled())) {
        if (item.separator) continue;
        QAction* action = actions_.at(item.command);
        action->setText(item.text);
        action->setEnabled(item.enabled);
        action->setChecked(item.checked);
    }
}

}  // namespace vantrel::host
