// Renders one screen of the app in a chosen state to PNG, driving the real sign-in screen and
// connection controller through their public interfaces. The account service is the one the
// environment names (the reference service in scripts/screenshot.sh); the tunnel engine and the
// public sites are stand-ins.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQuickView>
#include <QThread>
#include <cstdio>
#include <functional>

#include "app/client/windows_client_shell_state.h"
#include "app/ui/app_main.h"
#include "app/ui/app_root.h"
#include "app/ui/theme_mode_notifier.h"
#include "local_web_stub.h"
#include "scripted_engine.h"

namespace {

using vantrel::app::WindowsClientShellState;
using vantrel::app::WindowsLogEntry;

bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Lets animations and transitions finish before the picture is taken.
void settle(int ms = 700) {
    waitUntil([] { return false; }, ms);
}

QList<WindowsLogEntry> mixedEntries(int count) {
    const QString levels[] = {"信息", "调试", "警告"};
    const QString messages[] = {"安全通道已建立", "core: accepted tcp:127.0.0.1:51821",
                                "网络延迟升高，正在检查通道状态",
                                "账户状态已刷新，到期日期 2099-12-31",
                                "core: [Info] transport/internet/tcp: listening TCP on 127.0.0.1"};
    QList<WindowsLogEntry> entries;
    const QDateTime start = QDateTime(QDate(2026, 7, 27), QTime(9, 0, 0));
    for (int i = 0; i < count; ++i)
        entries.append({start.addSecs(i * 37), levels[i % 3], messages[i % 5]});
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption sceneOption("scene",
                                         "login-empty, login-error, home-stopped, "
                                         "home-busy, home-connected, log-empty, log-23, "
                                         "security-stopped, security-connected",
                                         "name");
    const QCommandLineOption darkOption("dark", "Dark theme.");
    const QCommandLineOption outOption("out", "PNG file to write.", "file");
    parser.addOptions({sceneOption, darkOption, outOption});
    parser.process(app);
    const QString scene = parser.value(sceneOption);

    vantrel::tools::ScriptedEngine engine;
    vantrel::tools::LocalWebStub web;
    auto endpoints = vantrel::app::ServiceEndpoints::fromBuildAndEnvironment();
    endpoints.geolocationUrl = web.url("/v1/ip/geo.json");
    endpoints.latencyUrl = web.url("/");
    endpoints.healthCheckUrls = {web.url("/generate_204")};

    QQuickView view;
    view.resize(590, 800);
    auto* root = vantrel::app::loadAppRoot(view, engine.messenger(), endpoints);
    if (!root) return 1;
    vantrel::app::ThemeModeNotifier::instance().setDark(parser.isSet(darkOption));
    view.show();

    auto fail = [&](const char* what) {
        std::fprintf(stderr, "ui-scenes: %s: %s\n", qPrintable(scene), what);
        return 1;
    };
    auto* login = root->loginState();
    bool restored = false;
    QObject::connect(login, &vantrel::app::WindowsLoginScreenState::restoreFinished,
                     [&] { restored = true; });
    waitUntil([&] { return restored; }, 3000);

    if (scene == "login-error") {
        bool finished = false;
        QObject::connect(login, &vantrel::app::WindowsLoginScreenState::loginFinished,
                         [&] { finished = true; });
        login->setAccount("demo");
        login->setPassword("not-the-password");
        login->login();
        if (!waitUntil([&] { return finished; })) return fail("no sign-in answer");
    } else if (scene != "login-empty") {
        login->setAccount("demo");
        login->setPassword("demo-password-change-me");
        login->login();
        if (!waitUntil([&] { return root->shellState() != nullptr; }))
            return fail("sign-in failed (is the reference account service running?)");
        WindowsClientShellState* shell = root->shellState();
        if (!waitUntil([&] { return !shell->busy() && !shell->locationLoading(); }))
            return fail("start-up did not settle");
        const bool connect = scene == "home-connected" || scene == "security-connected";
        if (connect) {
            engine.downlinkStep = 1536 * 1024 + 51 * 1024;
            engine.uplinkStep = 312 * 1024;
            shell->toggleVpn();
            if (!waitUntil([&] {
                    return shell->connected() && shell->downloadRate() > 0 &&
                           shell->latencyMs() >= 0 && shell->hasOutletLocation();
                })) {
                std::fprintf(stderr, "connected %d rate %.1f latency %d location %d: %s\n",
                             shell->connected(), shell->downloadRate(), shell->latencyMs(),
                             shell->hasOutletLocation(), qPrintable(shell->statusText()));
                for (const auto& entry : shell->logModel()->entries())
                    std::fprintf(stderr, "  %s %s\n", qPrintable(entry.level),
                                 qPrintable(entry.message));
                return fail("did not reach the connected state with figures");
            }
        } else if (scene == "home-busy") {
            engine.holdConnect = true;
            shell->toggleVpn();
            if (!waitUntil([&] { return shell->busy(); })) return fail("not busy");
        }
        if (scene.startsWith("security"))
            shell->setSelectedPage(WindowsClientShellState::Page::Security);
        if (scene.startsWith("log")) {
            shell->clearLogs();
            if (scene == "log-23") shell->logModel()->append(mixedEntries(23));
            shell->setSelectedPage(WindowsClientShellState::Page::Log);
            if (scene == "log-23") shell->logPage()->setPageIndex(2);
        }
    }
    settle();
    const QImage image = view.grabWindow();
    if (image.isNull() || !image.save(parser.value(outOption))) return fail("could not save");
    return 0;
}
