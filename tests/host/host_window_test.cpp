// The main window and its tray against the real engine thread, with the stand-in core, and a
// signed-in client controller on the app's side of the channel.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/client/client_controller.h"
#include "controller_fixture.h"
#include "host/app_messenger.h"
#include "host/engine_host.h"
#include "host/host_window.h"
#include "support/scripted_http_server.h"
#include "tests/support/run_task.h"

namespace vantrel::host {
namespace {

using namespace std::chrono_literals;
using app::testing::ScriptedHttpServer;
using app::testing::ScriptedResponse;

class HostWindowTest : public vantrel::testing::ControllerFixture {
  protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        InstallCore();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
        account_.respond("/api/login", ScriptedResponse::json(200, R"({"token":"t"})"));
        account_.respond("/api/config",
                         ScriptedResponse::json(
                             200, QStringLiteral(R"({"vless_url": "vless://u@127.0.0.1:443?pbk=K",
                    "wireguard": {"private_key": "p", "address": "10.66.0.2/32",
                                  "server_public_key": "s", "relay_address": "127.0.0.1",
                                  "relay_port": %1}})")
                                      .arg(relay_.Port())
                                      .toUtf8()));
        for (const char* path : {"/api/status", "/api/session/register", "/api/session/heartbeat",
                                 "/api/session/disconnect"})
            account_.respond(path, ScriptedResponse::json(200, "{}"));
        ASSERT_TRUE(app::testing::runTask(api_.login("demo", "x")).value);
    }
    void TearDown() override {
        state_.reset();
        window_.reset();
        messenger_.reset();
        engine_.reset();
        ControllerFixture::TearDown();
    }

    app::ClientController& signIn() {
        app::ClientTimings timings;
        timings.logPoll = 100ms;
        timings.statsPeriod = 100ms;
        // No health check (there are no probe sites here) may end the connection before a
        // slow machine has carried out the tray's stop.
        timings.firstHealthCheck = 10min;
        state_ = std::make_unique<app::ClientController>(
            api_, "demo", *messenger_,
            app::ServiceEndpoints{account_.baseUrl(), {}, {}, account_.url("/geo")}, timings);
        state_->start();
        return *state_;
    }
    // A stop may take the engine several seconds on a loaded machine.
    bool waitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 40000);
    }
    QList<bool> menuEnabled() {
        QList<bool> enabled;
        for (QAction* action : window_->trayMenu().actions()) {
            if (!action->isSeparator()) enabled.append(action->isEnabled());
        }
        return enabled;
    }

    QTemporaryDir settings_;
    ScriptedHttpServer account_;
    app::ApiService api_{account_.baseUrl()};
    std::unique_ptr<EngineHost> engine_ = std::make_unique<EngineHost>(system_, FastTimings());
    std::unique_ptr<AppMessenger> messenger_ = std::make_unique<AppMessenger>(engine_->messenger());
    std::unique_ptr<HostWindow> window_ = std::make_unique<HostWindow>(*engine_, QIcon());
    std::unique_ptr<app::ClientController> state_;
};

TEST_F(HostWindowTest, TheTraysDisconnectIsTheUsersOwnStopAndTheMenuIsUpdatedInPlace) {
    app::ClientController& state = signIn();
    window_->followController(state);
    // The menu is built once: a menu rebuilt while it opens closes at once on a real tray.
    const QList<QAction*> actions = window_->trayMenu().actions();
    state.connection()->toggleVpn();
    ASSERT_TRUE(
        waitFor([&] { return state.connection()->connected() && !state.connection()->busy(); }));
    // The tray follows the controller: connected greys "连接 VPN".
    EXPECT_EQ(window_->trayState(), TrayState::Connected);
    EXPECT_EQ(menuEnabled(), (QList<bool>{true, false, true, true, true}));

    // Opening the menu asks the engine too, and changes nothing that is still right.
    int changes = 0;
    QObject::connect(window_.get(), &HostWindow::trayStateChanged, [&] { ++changes; });
    window_->trayMenu().aboutToShow();
    bool answered = false;  // the engine answers in order: the menu's question came first
    engine_->isConnected([&](bool) { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(window_->trayMenu().actions(), actions);

    const qsizetype sessionCloses = account_.requestCount("/api/session/disconnect");
    window_->disconnectFromTray();
    ASSERT_TRUE(
        waitFor([&] { return !state.connection()->connected() && !state.connection()->busy(); }));
    // The same stop as "停止服务": no warning, and the device session is closed.
    EXPECT_EQ(state.connection()->statusText(), "未启动服务");
    EXPECT_EQ(state.connection()->channelText(), "安全通道未建立");
    EXPECT_TRUE(waitFor(
        [&] { return account_.requestCount("/api/session/disconnect") == sessionCloses + 1; }));
    // Logged as the stop it is, not as a loss (the core's own lines keep their levels). The
    // window was never shown: its rows arrive when it is.
    window_->show();
    QStringList messages;
    for (int row = 0; row < state.log()->model()->rowCount(); ++row)
        messages.append(
            state.log()->model()->index(row).data(app::LogModel::MessageRole).toString());
    EXPECT_FALSE(messages.contains("服务已断开")) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages.contains("安全通道已停止")) << messages.join('\n').toStdString();
    EXPECT_EQ(window_->trayState(), TrayState::Stopped);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(menuEnabled(), (QList<bool>{true, true, false, true, true}));
    EXPECT_EQ(window_->trayMenu().actions(), actions);
    EXPECT_FALSE(controller_.IsConnected());
}

// The controller learns whether anyone can see the window: hidden into the tray, its figures
// stand still; back from the tray, they catch up.
TEST_F(HostWindowTest, TheControllerFollowsWhetherTheWindowIsShown) {
    app::ClientController& state = signIn();
    window_->show();
    window_->followController(state);
    state.connection()->toggleVpn();
    ASSERT_TRUE(
        waitFor([&] { return state.connection()->connected() && !state.connection()->busy(); }));
    system_.octets_received += 4096;
    ASSERT_TRUE(waitFor([&] { return state.figures()->downlinkTotal() == 4096; }));

    window_->hide();
    system_.octets_received += 4096;
    QTest::qWait(500);
    EXPECT_EQ(state.figures()->downlinkTotal(), 4096);

    window_->restoreFromTray();
    EXPECT_TRUE(waitFor([&] { return state.figures()->downlinkTotal() == 8192; }));
}

TEST_F(HostWindowTest, TheTraysExitClosesTheWindowAsItsCloseButtonDoes) {
    struct CloseCounter : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            closes += event->type() == QEvent::Close;
            return QObject::eventFilter(watched, event);
        }
        int closes = 0;
    } counter;
    QGuiApplication::setQuitOnLastWindowClosed(false);
    window_->installEventFilter(&counter);
    window_->show();
    window_->hide();  // in the tray
    window_->exitFromTray();
    EXPECT_EQ(counter.closes, 1);
    EXPECT_FALSE(window_->trayShown());
}

TEST_F(HostWindowTest, WithoutATrayMinimisingKeepsTheWindowReachable) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // the offscreen platform has none
    window_->show();
    window_->showMinimized();
    QTest::qWait(50);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(window_->trayShown());
}

TEST_F(HostWindowTest, TheStartWithTheSessionItemWritesAndRemovesTheEntry) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString entry = config.filePath("autostart/vantrel.desktop");
    auto item = [&] {
        for (QAction* action : window_->trayMenu().actions()) {
            if (action->text() == "开机自动启动") return action;
        }
        return static_cast<QAction*>(nullptr);
    };
    ASSERT_NE(item(), nullptr);
    EXPECT_TRUE(item()->isCheckable());
    EXPECT_FALSE(item()->isChecked());

    item()->trigger();
    ASSERT_TRUE(QFile::exists(entry));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(
        "\nExec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\" --autostart\n"));
    EXPECT_TRUE(item()->isChecked());  // the item reads the entry back

    item()->trigger();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(item()->isChecked());

    // An entry that cannot be written leaves the item unticked.
    const QString blocker = config.filePath("not-a-folder");
    QFile(blocker).open(QIODevice::WriteOnly);
    qputenv("XDG_CONFIG_HOME", blocker.toUtf8());
    item()->trigger();
    EXPECT_FALSE(item()->isChecked());
    qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(HostWindowTest, DestroyingTheHostStopsTheTunnel) {
    app::ClientController& state = signIn();
    state.connection()->toggleVpn();
    ASSERT_TRUE(
        waitFor([&] { return state.connection()->connected() && !state.connection()->busy(); }));
    const std::uint16_t forwardPort = WrittenConfig()["inbounds"][1]["port"];
    state_.reset();
    window_.reset();
    messenger_.reset();
    engine_.reset();
    tunnel::os::Socket tcp = tunnel::os::OpenTcpSocket();
    EXPECT_FALSE(tunnel::os::Connect(tcp.Get(), tunnel::os::LoopbackEndpoint(forwardPort)));
}

}  // namespace
}  // namespace vantrel::host
