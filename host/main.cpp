// Vantrel: the desktop program, once per user. Runs the tunnel engine on a thread of its own,
// loads the app into the main window and ends when the window is closed, a termination signal
// arrives or the tray's "退出" is chosen; the tunnel is stopped as the program ends.
#include <QApplication>
#include <QIcon>

#include "app/ui/app_main.h"
#include "app/ui/scene_graph_choice.h"
#include "host/app_messenger.h"
#include "host/engine_host.h"
#include "host/host_window.h"
#include "host/native/autostart.h"
#include "host/program_lifecycle.h"
#include "host/protection_watch.h"
#include "host/single_instance.h"
#include "host/termination_signals.h"
#include "host/tunnel_end_report.h"
#include "host/wake_signal.h"

#ifdef _WIN32
#include "host/win/debug_console.h"
#include "host/win/title_bar_theme_filter.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    vantrel::host::AttachParentOrDebugConsole();
#endif
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vantrel Connect"));
    // Lets the desktop match the window to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("vantrel"));
    // Before the first window: it decides how every window draws.
    vantrel::app::chooseSceneGraphBackend();

    // A later start only brings the running program's window to the front.
    using vantrel::host::SingleInstance;
    SingleInstance instance(SingleInstance::userLockPath(), SingleInstance::userServerName());
    if (const auto role = instance.claim(); role != SingleInstance::Role::First)
        return role == SingleInstance::Role::Handed ? 0 : 1;
    // Taken over before anything starts, and kept until the engine has stopped the tunnel: a
    // signal then ends the program in order, never half-way through.
    vantrel::host::TerminationSignals terminationSignals;

    vantrel::host::EngineHost engine;
    vantrel::host::AppMessenger app(engine.messenger());
    vantrel::host::reportTunnelEnds(engine, app);
    vantrel::host::HostWindow window(engine, QIcon(QStringLiteral(":/vantrel/applogo.png")));
    vantrel::app::AppRoot* root = vantrel::app::loadAppRoot(
        window, app, vantrel::app::ServiceEndpoints::fromBuildAndEnvironment(),
        QCoreApplication::arguments().mid(1));
    if (!root) return 1;
    vantrel::host::WakeSignal wake;
    vantrel::host::watchProtection(*root, window, wake);
    window.placeOnPrimaryScreen();
    vantrel::host::ProgramLifecycle lifecycle(window, *root, instance, terminationSignals);
#ifdef _WIN32
    // The title bar follows the system's light or dark setting, also when it changes.
    vantrel::host::TitleBarThemeFilter titleBarTheme(&window);
    application.installNativeEventFilter(&titleBarTheme);
#endif
    // Started with the session, the program waits in the tray where there is one.
    const bool atSessionStart = QCoreApplication::arguments().contains(
        QString::fromUtf8(vantrel::host::kAutostartFlag.data(),
                          static_cast<qsizetype>(vantrel::host::kAutostartFlag.size())));
    // The root component is complete before the window appears, so its first frame is the UI.
    if (!(atSessionStart && window.startInTray())) window.show();
    return QApplication::exec();
}
