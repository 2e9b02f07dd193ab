// Desktop notifications of lost and recovered protection, end to end: the connection
// controller against the reference account service and the host's real engine thread with the
// stand-in core, the host window without a tray (the offscreen platform has none), and a
// recording notification service on this run's private session bus.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "app/client/client_controller.h"
#include "controller_fixture.h"
#include "host/app_messenger.h"
#include "host/engine_host.h"
#include "host/host_window.h"
#include "support/scripted_http_server.h"
#include "tests/support/reference_account_service.h"
#include "tests/support/run_task.h"

namespace vantrel::host {
namespace {

using namespace std::chrono_literals;
using app::testing::ReferenceAccountService;
using app::testing::ScriptedHttpServer;
using app::testing::ScriptedResponse;
using State = app::ClientController;

// The notifications the recording service has been asked to show, in order.
class RecordingNotificationService {
  public:
    RecordingNotificationService() {
        process_.start(VANTREL_NOTIFICATION_RECORDER, {});
        ready_ = process_.waitForReadyRead(10000) && process_.readLine().trimmed() == "ready";
    }
    ~RecordingNotificationService() { stop(); }
    // Leaves the bus without a notification service.
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(3000);
    }
    bool ready() const { return ready_; }

    const QList<QJsonObject>& shown() {
        while (process_.canReadLine())
            shown_.append(QJsonDocument::fromJson(process_.readLine()).object());
        return shown_;
    }
    QStringList bodies() {
        QStringList texts;
        for (const QJsonObject& notification : shown())
            texts.append(notification.value("body").toString());
        return texts;
    }
    // As the user's click on the notification.
    void click(qint64 id) { process_.write(QByteArray("click ") + QByteArray::number(id) + "\n"); }

  private:
    QProcess process_;
    QList<QJsonObject> shown_;
    bool ready_ = false;
};

QByteArray accounts(std::uint16_t relayPort) {
    return QStringLiteral(R"({"accounts": [{"username": "demo",
        "password": "demo-password-change-me", "display_name": "Demo User",
        "expiry_date": "2099-12-31"}],
        "config": {"vless_url": "vless://u@127.0.0.1:443?pbk=K",
            "wireguard": {"private_key": "p", "address": "10.66.0.2/32",
                          "server_public_key": "s", "relay_address": "127.0.0.1",
                          "relay_port": %1}}})")
        .arg(relayPort)
        .toUtf8();
}

class ProtectionNotificationTest : public vantrel::testing::ControllerFixture {
  protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        InstallCore();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
        ASSERT_TRUE(recorder_.ready());
        service_ = std::make_unique<ReferenceAccountService>(
            app::testing::writeFile(serviceDir_.path(), "accounts.json", accounts(relay_.Port())));
        ASSERT_TRUE(service_->baseUrl().isValid());
        probes_.respond("/generate_204", ScriptedResponse{204, {}, {}});
        probes_.respond("/", ScriptedResponse{200, {}, "ok"});
        api_ = std::make_unique<app::ApiService>(service_->baseUrl());
        ASSERT_TRUE(app::testing::runTask(api_->login("demo", "demo-password-change-me")).value);

        app::ClientTimings timings;
        timings.logPoll = 200ms;
        timings.statsPeriod = 200ms;
        timings.sessionHeartbeat = 100ms;
        timings.firstHealthCheck = 150ms;
        timings.redialPause = 20ms;
        timings.redialSettle = 100ms;
        timings.services.probeStepTimeout = 500ms;
        state_ = std::make_unique<State>(*api_, "demo", *messenger_,
                                         app::ServiceEndpoints{service_->baseUrl(),
                                                               {probes_.url("/generate_204")},
                                                               probes_.url("/"),
                                                               probes_.url("/geo")},
                                         timings);
        QObject::connect(state_->connection(), &app::ConnectionController::protectionChanged,
                         window_.get(), &HostWindow::notifyProtectionChanged);
        window_->followController(*state_);
        QObject::connect(
            state_->connection(), &app::ConnectionController::statusTextChanged, [this] {
                if (state_->connection()->statusText() == "正在重新连接…" && whileRecovering_)
                    whileRecovering_();
            });
        state_->start();
        ASSERT_TRUE(waitFor([&] { return !state_->session()->deviceId().isEmpty(); }));
    }
    void TearDown() override {
        state_.reset();
        window_.reset();
        messenger_.reset();
        engine_.reset();
        ControllerFixture::TearDown();
    }

    // A stop or a forced disconnect may take the engine seconds on a loaded machine.
    static bool waitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 40000);
    }
    bool connectNow() {
        state_->connection()->toggleVpn();
        if (!waitFor(
                [&] { return state_->connection()->connected() && !state_->connection()->busy(); }))
            return false;
        service_->output();  // what came before belongs to earlier sessions
        return true;
    }
    // The administrator's switch acts on a registered session, seen once it beats.
    // Once the current session has had a heartbeat: one after the last registration, which came
    // after the last close. A heartbeat of an earlier session is not enough, since the next
    // registration waits for that session's close and a switch thrown before it misses it.
    bool forceDisconnect() {
        if (!waitFor([&] {
                serviceLog_ += service_->output();
                const qsizetype closed = serviceLog_.lastIndexOf("POST /api/session/disconnect");
                const qsizetype registered = serviceLog_.lastIndexOf("POST /api/session/register");
                return registered > closed &&
                       serviceLog_.lastIndexOf("POST /api/session/heartbeat") > registered;
            }))
            return false;
        return service_->admin("/admin/force-disconnect", {{"username", "demo"}}) &&
               waitFor([&] { return !state_->connection()->connected(); });
    }
    bool waitForNotifications(qsizetype count) {
        return waitFor([&] { return recorder_.shown().size() >= count; });
    }

    QString serviceLog_;  // what the account service printed so far
    RecordingNotificationService recorder_;
    QTemporaryDir settings_, serviceDir_;
    ScriptedHttpServer probes_;
    std::unique_ptr<ReferenceAccountService> service_;
    std::unique_ptr<app::ApiService> api_;
    std::unique_ptr<EngineHost> engine_ = std::make_unique<EngineHost>(system_, FastTimings());
    std::unique_ptr<AppMessenger> messenger_ = std::make_unique<AppMessenger>(engine_->messenger());
    std::unique_ptr<HostWindow> window_ = std::make_unique<HostWindow>(*engine_, QIcon());
    std::unique_ptr<State> state_;
    std::function<void()> whileRecovering_;
};

TEST_F(ProtectionNotificationTest, EachChangeTheUserDidNotMakeNotifiesOnceWithTheWindowsText) {
    ASSERT_TRUE(connectNow());
    ASSERT_TRUE(forceDisconnect());
    ASSERT_TRUE(waitForNotifications(1));

    // The health check fails and the redial finds no core.
    probes_.respond("/generate_204", ScriptedResponse{500, {}, "down"});
    whileRecovering_ = [] { RemoveSessionFiles(); };
    ASSERT_TRUE(connectNow());
    ASSERT_TRUE(waitFor([&] { return !state_->connection()->active(); }));
    EXPECT_EQ(state_->connection()->statusText(), "通道不可用，已断开");
    ASSERT_TRUE(waitForNotifications(2));

    // The health check fails and the first redial carries traffic again: a blip, shown in the
    // window and told nowhere else.
    InstallCore();
    whileRecovering_ = [this] { probes_.respond("/generate_204", ScriptedResponse{204, {}, {}}); };
    ASSERT_TRUE(connectNow());
    ASSERT_TRUE(waitFor([&] {
        return state_->connection()->channelText() == "安全通道已恢复" &&
               !state_->connection()->busy();
    }));

    ASSERT_TRUE(forceDisconnect());
    ASSERT_TRUE(waitForNotifications(3));
    // Each notification arrives before the next event's, so none was doubled.
    EXPECT_EQ(recorder_.bodies(),
              (QStringList{"已被管理员强制断开", "通道不可用，已断开", "已被管理员强制断开"}));
    for (const QJsonObject& notification : recorder_.shown()) {
        EXPECT_EQ(notification.value("summary").toString(), "Vantrel Connect");
        EXPECT_EQ(notification.value("app").toString(), "Vantrel Connect");
        EXPECT_EQ(notification.value("actions").toArray().first().toString(), "default");
    }
    // Each one takes the place of the one before it.
    EXPECT_EQ(recorder_.shown()[1].value("replaces").toInteger(),
              recorder_.shown()[0].value("id").toInteger());
}

TEST_F(ProtectionNotificationTest, StopsTheUserMadeNotifyNothingAndAClickShowsTheWindow) {
    ASSERT_TRUE(connectNow());
    state_->connection()->toggleVpn();  // the window's own stop
    ASSERT_TRUE(waitFor(
        [&] { return !state_->connection()->connected() && !state_->connection()->busy(); }));
    EXPECT_EQ(state_->connection()->statusText(), "未启动服务");

    ASSERT_TRUE(connectNow());
    window_->disconnectFromTray();  // the same stop, from the tray
    ASSERT_TRUE(waitFor(
        [&] { return !state_->connection()->connected() && !state_->connection()->busy(); }));
    EXPECT_EQ(state_->connection()->statusText(), "未启动服务");

    // A loss after those is the first and only thing told.
    ASSERT_TRUE(connectNow());
    ASSERT_TRUE(forceDisconnect());
    ASSERT_TRUE(waitForNotifications(1));
    EXPECT_EQ(recorder_.bodies(), QStringList{"已被管理员强制断开"});

    ASSERT_FALSE(window_->isVisible());
    recorder_.click(recorder_.shown().front().value("id").toInteger());
    EXPECT_TRUE(waitFor([&] { return window_->isVisible(); }));
}

TEST_F(ProtectionNotificationTest,
       ADesktopWithoutANotificationServiceStillShowsTheLossInTheWindow) {
    recorder_.stop();
    ASSERT_TRUE(connectNow());
    ASSERT_TRUE(forceDisconnect());
    EXPECT_EQ(state_->connection()->statusText(), "已被管理员强制断开");
    // The failed call left nothing waiting: the client connects and stops as before.
    ASSERT_TRUE(connectNow());
    state_->connection()->toggleVpn();
    ASSERT_TRUE(waitFor(
        [&] { return !state_->connection()->connected() && !state_->connection()->busy(); }));
    EXPECT_EQ(state_->connection()->statusText(), "未启动服务");
}

// The tray's "开机自动启动" that could not change the entry says so; one that could says nothing.
TEST(AutostartNotificationTest, AStartEntryThatCannotBeWrittenIsReported) {
    RecordingNotificationService recorder;
    ASSERT_TRUE(recorder.ready());
    QTemporaryDir dir;
    const QString blocker = dir.filePath("config");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));  // a file where the folder should be
    file.close();
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", blocker.toLocal8Bit());
    {
        EngineHost engine;
        HostWindow window(engine, QIcon());
        window.setStartWithSession(false);  // already off: done
        window.setStartWithSession(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.shown().isEmpty(); }, 10000));
        QTest::qWait(200);
        EXPECT_EQ(recorder.bodies(), QStringList{"无法设置开机自动启动"});
    }
    if (oldConfig.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
}

}  // namespace
}  // namespace vantrel::host
