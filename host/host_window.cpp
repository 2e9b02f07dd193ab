#include "host_window.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "app/ui/app_main.h"
#include "channel/envelope.h"
#include "host/core/autostart.h"
#include "host/core/window_placement.h"

namespace vantrel::host {

HostWindow::HostWindow(EngineHost& engine, AppMessenger& app, QIcon logo)
    : engine_(engine), app_(app), logo_(std::move(logo)) {
    setTitle(QStringLiteral("Vantrel Connect"));
    setIcon(logo_);
    resize(kWidth, kHeight);
    setMinimumSize(QSize(app::kMinimumWindowWidth, app::kMinimumWindowHeight));
    setResizeMode(QQuickView::SizeRootObjectToView);

    tray_.setContextMenu(&menu_);
    showEngineState(false);
    connect(&tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    restoreFromTray();
                    requestActivate();
                }
            });
    // The menu is greyed from the last known state and corrected when the engine answers:
    // the engine thread may be busy for seconds with a connect or a disconnect.
    connect(&menu_, &QMenu::aboutToShow, this, &HostWindow::refreshEngineState);
    stateRefresh_.setInterval(2000);
    connect(&stateRefresh_, &QTimer::timeout, this, &HostWindow::refreshEngineState);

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
    // The rule works in physical pixels at the screen's DPI; Qt positions in logical pixels.
    const qreal ratio = screen->devicePixelRatio();
    const QRect area = screen->availableGeometry();
    const PixelRect physicalArea{qRound(area.x() * ratio), qRound(area.y() * ratio),
                                 qRound(area.width() * ratio), qRound(area.height() * ratio)};
    const PixelPoint origin =
        CenteredLogicalOrigin(physicalArea, qRound(ratio * kBaseDpi), {kWidth, kHeight});
    setPosition(origin.x, origin.y);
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
    stateRefresh_.start();
    refreshEngineState();
}

void HostWindow::restoreFromTray() {
    tray_.hide();
    stateRefresh_.stop();
    setWindowState(Qt::WindowNoState);
    show();
    raise();
}

void HostWindow::disconnectFromTray() {
    engine_.stop([this] {
        showEngineState(false);
        tellAppTheTunnelStopped();
    });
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
    // The menu shows what the entry is now, also when it could not be changed. Rebuilt once
    // the item's own signal is over, as rebuilding deletes the item.
    QMetaObject::invokeMethod(this, &HostWindow::rebuildMenu, Qt::QueuedConnection);
}

void HostWindow::notifyProtectionChanged(const QString& statusText) {
    if (!reportingOwnStop_) notifier_.notify(statusText);
}

void HostWindow::bringToFront() {
    restoreFromTray();
    requestActivate();
}

void HostWindow::leaveDesktop() {
    tray_.hide();
    stateRefresh_.stop();
    hide();
}

void HostWindow::refreshEngineState() {
    engine_.isConnected([this](bool connected) { showEngineState(connected); });
}

void HostWindow::showEngineState(bool connected) {
    engineConnected_ = connected;
    tray_.setToolTip(trayTip(connected));
    tray_.setIcon(trayIcon(logo_, connected));
    rebuildMenu();
    emit trayStateChanged();
}

void HostWindow::rebuildMenu() {
    menu_.clear();
    for (const TrayMenuItem& item : trayMenuItems(engineConnected_, AutostartEnabled())) {
        if (item.separator) {
            menu_.addSeparator();
            continue;
        }
        QAction* action = menu_.addAction(item.text);
        action->setEnabled(item.enabled);
        action->setCheckable(item.checkable);
        action->setChecked(item.checked);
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
}

// The client learns of a stop it did not ask for as of any lost tunnel, and tears down. The
// user made this stop, so its report is no news to them: no notification until the app has
// answered it.
void HostWindow::tellAppTheTunnelStopped() {
    const channel::MethodCall call{"onStatusChanged", channel::MakeMap({{"connected", false}})};
    reportingOwnStop_ = true;
    app_.Deliver(tunnel::VpnChannel::kName, channel::EncodeMethodCall(call),
                 [window = QPointer<HostWindow>(this)](channel::Bytes) {
                     if (window) window->reportingOwnStop_ = false;
                 });
}

}  // namespace vantrel::host
