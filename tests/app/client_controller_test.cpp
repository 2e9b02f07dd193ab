// The client controller against the reference account service and the engine's real
// channel handler in this process, with the stand-in core as the engine's child. Periods are
// shrunk to milliseconds.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <future>
#include <memory>

#include "app/client/client_controller.h"
#include "channel/method_channel.h"
#include "channel/threaded_messenger.h"
#include "channel/vpn_channel_words.h"
#include "controller_fixture.h"
#include "support/engine_link.h"
#include "support/scripted_account.h"
#include "support/scripted_http_server.h"
#include "tests/support/reference_account_service.h"
#include "tests/support/run_task.h"
#include "tunnel/vpn_channel.h"

// A controller destroyed while calls to the engine are still waiting drops them: they are
// never resumed, so their coroutine frames stay allocated. The program's controller lives as
// long as the process; these tests destroy one per test, and leak checking would report the
// frames at every teardown. Use-after-free checking stays on.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;
namespace vpn = channel::vpn;
using namespace channel::vpn::method;
using channel::MethodReply;
using channel::Value;
using testing::ReferenceAccountService;
using testing::runTask;
using testing::ScriptedHttpServer;
using testing::ScriptedResponse;
using State = ClientController;

constexpr const char* kPassword = "demo-password-change-me";
constexpr int kWait = 15000;

QByteArray accountsWith(const QByteArray& config) {
    return R"({"accounts": [{"username": "demo", "password": "demo-password-change-me",
               "display_name": "Demo User", "expiry_date": "2099-12-31"}],
               "config": )" +
           config + "}";
}

// Short periods with the ratios kept where a test depends on them.
ClientTimings fastTimings() {
    ClientTimings t;
    t.statusRefresh = 200ms;
    t.logPoll = 100ms;
    t.statsPeriod = 50ms;
    t.latencyPeriod = 200ms;
    t.firstHealthCheck = 60s;  // tests that need checks bring them forward
    t.healthPeriod = 60s;
    t.accountHeartbeat = 150ms;
    t.sessionHeartbeat = 100ms;
    t.sessionHeartbeatRetry = 100ms;
    t.redialPause = 20ms;
    t.redialProbeInterval = 50ms;
    t.redialSettle = 300ms;
    t.reconnect = {50ms, 200ms, 60s};
    t.noticeDuration = 100ms;
    t.services.probeStepTimeout = 500ms;
    t.services.accountRequestTimeout = 5s;
    t.services.outletLookupTimeout = 2s;
    return t;
}

class ClientControllerTest : public vantrel::testing::ControllerFixture {
  protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        InstallCore();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
        probes_.respond("/generate_204", ScriptedResponse{204, {}, {}});
        probes_.respond("/", ScriptedResponse{200, {}, "ok"});
        probes_.respond("/geo", ScriptedResponse::json(200, R"({"ip":"203.0.113.7",
            "city":"Tokyo","country":"Japan","country_code":"jp"})"));
        engine_ = std::make_unique<Engine>(controller_);
        link_ = std::make_unique<testing::EngineLink>(engine_->messenger);
    }

    void TearDown() override {
        state_.reset();
        link_.reset();
        engine_.reset();
        ControllerFixture::TearDown();
    }

    QByteArray relayConfig(const char* wireguardExtra = "") const {
        return QStringLiteral(R"({"vless_url": "vless://u@127.0.0.1:443?pbk=K",
            "wireguard": {"private_key": "p", "address": "10.66.0.2/32",
                          "server_public_key": "s", "relay_address": "127.0.0.1",
                          "relay_port": %1 %2},
            "route_policy": {"dns_servers": ["1.1.1.1"]}})")
            .arg(relay_.Port())
            .arg(QString::fromUtf8(wireguardExtra))
            .toUtf8();
    }

    // Starts the reference service with `config` as every account's configuration and signs
    // in against it.
    void startService(const QByteArray& config) {
        service_ = std::make_unique<ReferenceAccountService>(
            testing::writeFile(serviceDir_.path(), "accounts.json", accountsWith(config)));
        ASSERT_TRUE(service_->baseUrl().isValid());
        api_ = std::make_unique<ApiService>(service_->baseUrl(), fastTimings().services);
        ASSERT_TRUE(runTask(api_->login("demo", kPassword)).value);
    }

    State& startState(ClientTimings timings = fastTimings()) {
        ServiceEndpoints endpoints{service_ ? service_->baseUrl() : QUrl(),
                                   {probes_.url("/generate_204")},
                                   probes_.url("/"),
                                   probes_.url("/geo")};
        state_ = std::make_unique<State>(*api_, "Demo User", *link_, endpoints, timings);
        state_->start();
        return *state_;
    }

    // A connect for the relay, as the engine is asked for it.
    Value relayConnectArguments() const {
        return channel::MakeMap(
            {{vpn::connect_arg::kVlessUrl, "vless://u@127.0.0.1:443?pbk=K"},
             {"wireguard", channel::MakeMap({{"private_key", "p"},
                                             {"address", "10.66.0.2/32"},
                                             {"server_public_key", "s"},
                                             {"relay_address", "127.0.0.1"},
                                             {"relay_port", std::int32_t{relay_.Port()}}})}});
    }

    // Calls the engine directly, as another client of the same channel would.
    MethodReply engineCall(const std::string& method, Value arguments = {}) {
        std::promise<MethodReply> reply;
        auto future = reply.get_future();
        engine_->client.InvokeMethod(method, std::move(arguments),
                                     [&](MethodReply r) { reply.set_value(std::move(r)); });
        return future.wait_for(30s) == std::future_status::ready ? future.get() : MethodReply{};
    }
    bool engineConnected() { return engineCall(kIsConnected) == MethodReply::Success(Value(true)); }

    bool hasEntry(const QString& level, const QString& message) const {
        for (const LogEntry& entry : state_->log()->model()->entries()) {
            if (entry.level == level && entry.message == message) return true;
        }
        return false;
    }
    // The entries the controller wrote, apart from refusals that quote the engine: engine
    // lines carry the core's "[Level]" marks or are its plain start-up texts.
    QList<QString> controllerEntries() const {
        QList<QString> messages;
        for (const LogEntry& entry : state_->log()->model()->entries()) {
            if (!entry.message.contains('[') && !entry.message.contains("Xray") &&
                !entry.message.contains("platform") && !entry.message.startsWith("VPN 连接未建立"))
                messages.append(entry.message);
        }
        return messages;
    }
    bool waitFor(const std::function<bool()>& condition, int ms = kWait) {
        return QTest::qWaitFor(condition, ms);
    }
    bool connectNow(State& state) {
        state.connection()->toggleVpn();
        return waitFor(
            [&] { return state.connection()->connected() && !state.connection()->busy(); });
    }
    // The controller's own clock: the latency probe runs every period in every state.
    void waitForLatencyProbes(qsizetype count) {
        const qsizetype target = probeRequests("/") + count;
        ASSERT_TRUE(waitFor([&] { return probeRequests("/") >= target; }));
    }
    qsizetype probeRequests(const QByteArray& path) const {
        qsizetype count = 0;
        for (const auto& request : probes_.requests())
            count += request.path() == path;
        return count;
    }

    struct Engine {
        explicit Engine(tunnel::XrayController& controller) : channel(messenger, controller) {}
        channel::ThreadedMessenger messenger;
        tunnel::VpnChannel channel;
        channel::MethodChannel client{messenger, tunnel::VpnChannel::kName};
    };

    QTemporaryDir settingsDir_, serviceDir_;
    ScriptedHttpServer probes_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<ReferenceAccountService> service_;
    std::unique_ptr<ApiService> api_;
    std::unique_ptr<testing::EngineLink> link_;
    std::unique_ptr<State> state_;
};

TEST_F(ClientControllerTest, ConnectCarriesTrafficShowsFiguresAndDisconnectLeavesNothing) {
    startService(relayConfig());
    State& state = startState();
    EXPECT_EQ(state.connection()->statusText(), "未启动服务");
    EXPECT_EQ(state.connection()->channelText(), "安全通道未建立");
    ASSERT_TRUE(waitFor([&] { return !state.session()->deviceId().isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return state.account()->expiryDate() == "2099-12-31"; }));
    ASSERT_TRUE(waitFor([&] {
        return state.figures()->hasOutletLocation() && !state.figures()->locationLoading();
    }));
    EXPECT_EQ(state.figures()->outletLocationText(), "Tokyo  \u00B7  JP");

    ASSERT_TRUE(connectNow(state));
    EXPECT_EQ(state.connection()->statusText(), "已连接");
    EXPECT_EQ(state.connection()->channelText(), "安全通道已建立");
    EXPECT_TRUE(hasEntry(log_level::kInfo, "安全通道已建立"));
    EXPECT_TRUE(engineConnected());

    // A datagram through bridge, core and relay; the core's lines reach the log.
    vantrel::testing::UdpPeer peer;
    ASSERT_TRUE(RoundTrip(peer, BridgeUdpPort(), "through the tunnel"));
    ASSERT_TRUE(waitFor([&] { return state.figures()->latencyMs() >= 0; }));
    system_.octets_received += 512 * 1024;
    system_.octets_sent += 64 * 1024;
    ASSERT_TRUE(waitFor(
        [&] { return state.figures()->downloadRate() > 0 && state.figures()->uploadRate() > 0; }));
    EXPECT_EQ(state.figures()->downlinkTotal(), 512 * 1024);
    EXPECT_EQ(state.figures()->uplinkTotal(), 64 * 1024);
    ASSERT_TRUE(waitFor([&] {
        for (const auto& entry : state.log()->model()->entries()) {
            if (entry.message.contains("accepted tcp:127.0.0.1:")) return true;
        }
        return false;
    }));
    // Rates fall back once the counters stop moving.
    ASSERT_TRUE(waitFor([&] { return state.figures()->downloadRate() == 0; }));

    const std::uint16_t forwardPort = WrittenConfig()["inbounds"][1]["port"];
    state.connection()->toggleVpn();
    EXPECT_TRUE(state.connection()->busy());
    ASSERT_TRUE(
        waitFor([&] { return !state.connection()->connected() && !state.connection()->busy(); }));
    EXPECT_EQ(state.connection()->statusText(), "未启动服务");
    EXPECT_EQ(state.connection()->channelText(), "安全通道未建立");
    EXPECT_TRUE(hasEntry(log_level::kInfo, "安全通道已停止"));
    EXPECT_EQ(state.figures()->downlinkTotal(), 0);
    EXPECT_EQ(state.figures()->downloadRate(), 0);
    EXPECT_EQ(state.figures()->latencyMs(), -1);
    EXPECT_FALSE(engineConnected());
    tunnel::os::Socket tcp = tunnel::os::OpenTcpSocket();
    EXPECT_FALSE(tunnel::os::Connect(tcp.Get(), tunnel::os::LoopbackEndpoint(forwardPort)));
    // The figures stay down: no late sample brings old values back. A call through the engine
    // thread returns after every sample asked for before it; their replies are then queued here.
    engineCall(kIsConnected);
    QCoreApplication::processEvents();
    EXPECT_EQ(state.figures()->downlinkTotal(), 0);
    // The device session closes in the background once the stop shows.
    QString serviceLog;
    EXPECT_TRUE(waitFor([&] {
        serviceLog += service_->output();
        return serviceLog.contains("POST /api/session/disconnect 200");
    }));
}

TEST_F(ClientControllerTest, FailedConnectsShowOneNoticeAndStayStopped) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QByteArray config;  // empty: the relay configuration
        QString notice;
        bool logged;  // the notice is also a warning entry
    };
    const QString network = "网络连接失败，请检查网络后重试";
    const std::vector<Case> cases = {
        {"wireguard empty",
         {},
         R"({"vless_url": "vless://u@127.0.0.1:443", "wireguard": {}})",
         "获取连接配置失败，请联系管理员",
         false},
        {"wireguard missing",
         {},
         R"({"vless_url": "vless://u@127.0.0.1:443"})",
         "获取连接配置失败，请联系管理员",
         false},
        {"link missing",
         {},
         R"({"wireguard": {"mtu": 1200}})",
         "获取连接配置失败，请联系管理员",
         false},
        {"core fails with output",
         [] { vantrel::testing::SetEnv("VANTREL_STANDIN_FAIL", "23"); },
         {},
         "",
         true},
        {"no core, no output", [] { RemoveSessionFiles(); }, {}, "VPN 连接未建立", true},
        {"configuration answered 401",
         [this] {
             ASSERT_TRUE(
                 service_->admin("/admin/faults", {{"path", "/api/config"}, {"status", 401}}));
         },
         {},
         "获取配置失败，请联系管理员",
         true},
        {"service refuses connections", [this] { service_->stop(); }, {}, network, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallCore();
        vantrel::testing::UnsetEnv("VANTREL_STANDIN_FAIL");
        startService(c.config.isEmpty() ? relayConfig() : c.config);
        State& state = startState();
        ASSERT_TRUE(waitFor([&] { return !state.session()->deviceId().isEmpty(); }));
        if (c.arrange) c.arrange();
        const QList<QString> before = controllerEntries();
        QList<QString> notices;
        QObject::connect(&state, &State::noticeChanged, [&] {
            if (!state.notice().isEmpty()) notices.append(state.notice());
        });

        state.connection()->toggleVpn();
        ASSERT_TRUE(waitFor([&] { return !state.connection()->busy(); }));
        ASSERT_EQ(notices.size(), 1);
        const QString notice = notices.first();
        if (c.notice.isEmpty()) {
            EXPECT_TRUE(notice.startsWith("VPN 连接未建立：")) << notice.toStdString();
            EXPECT_TRUE(notice.contains("forced failure")) << notice.toStdString();
        } else {
            EXPECT_EQ(notice, c.notice);
        }
        EXPECT_EQ(hasEntry(log_level::kWarning, notice), c.logged);
        // Nothing else was written: one warning, or none for an incomplete configuration.
        QList<QString> expected = before;
        if (c.logged && !notice.startsWith("VPN")) expected.append(notice);
        EXPECT_EQ(controllerEntries(), expected);
        EXPECT_FALSE(state.connection()->connected());
        EXPECT_EQ(state.connection()->statusText(), "未启动服务");
        EXPECT_EQ(state.connection()->channelText(), "安全通道未建立");
        state_.reset();
    }
}

TEST_F(ClientControllerTest, TwoQuickPressesMakeOneToggle) {
    startService(relayConfig());
    State& state = startState();
    ASSERT_TRUE(waitFor([&] { return !state.session()->deviceId().isEmpty(); }));
    service_->output();
    state.connection()->toggleVpn();
    state.connection()->toggleVpn();
    ASSERT_TRUE(
        waitFor([&] { return state.connection()->connected() && !state.connection()->busy(); }));
    EXPECT_EQ(service_->output().count("GET /api/config"), 1);
}

// The stop the user asks for outside the home page (the tray's "断开连接"): the same as
// "停止服务", also when asked while a connect is under way, and only an engine stop when
// nothing is connected.
TEST_F(ClientControllerTest, TheUsersStopFromElsewhereIsTheStopOfTheWindow) {
    startService(relayConfig());
    State& state = startState();
    ASSERT_TRUE(waitFor([&] { return !state.session()->deviceId().isEmpty(); }));
    service_->output();
    state.connection()->toggleVpn();
    ASSERT_TRUE(state.connection()->busy());
    state.connection()->stopVpn();  // waits for the connect
    ASSERT_TRUE(waitFor([&] { return state.connection()->connected(); }));
    ASSERT_TRUE(
        waitFor([&] { return !state.connection()->connected() && !state.connection()->busy(); }));
    EXPECT_EQ(state.connection()->statusText(), "未启动服务");
    EXPECT_FALSE(engineConnected());
    EXPECT_TRUE(hasEntry(log_level::kInfo, "安全通道已停止"));
    EXPECT_FALSE(controllerEntries().contains("服务已断开"));
    QString log;
    EXPECT_TRUE(waitFor(
        [&] { return (log += service_->output()).count("POST /api/session/disconnect") == 1; }));

    // Nothing connected: the engine is told to stop and nothing else changes.
    ASSERT_EQ(engineCall(kConnect, relayConnectArguments()), MethodReply::Success(Value(true)));
    const QList<QString> entries = controllerEntries();
    state.connection()->stopVpn();
    EXPECT_TRUE(waitFor([&] { return !engineConnected(); }));
    EXPECT_EQ(state.connection()->statusText(), "未启动服务");
    EXPECT_EQ(controllerEntries(), entries);
}

TEST_F(ClientControllerTest, StartUpAdoptsARunningTunnelWithoutAnEntry) {
    startService(relayConfig());
    ASSERT_EQ(engineCall(kConnect, relayConnectArguments()), MethodReply::Success(Value(true)));
    State& state = startState();
    ASSERT_TRUE(waitFor([&] { return state.connection()->connected(); }));
    EXPECT_EQ(state.connection()->statusText(), "已连接");
    EXPECT_EQ(state.connection()->channelText(), "安全通道已建立");
    EXPECT_FALSE(state.connection()->busy());
    EXPECT_EQ(controllerEntries(), QList<QString>{"客户端已登录"});
    // The monitors run as after a connect.
    system_.octets_received += 4096;
    ASSERT_TRUE(waitFor([&] { return state.figures()->downlinkTotal() == 4096; }));
}

TEST_F(ClientControllerTest, HealthChecksComeFifteenThenEverySixtyCountedFromTheConnect) {
    startService(relayConfig());
    ClientTimings timings = fastTimings();
    timings.firstHealthCheck = 300ms;
    timings.healthPeriod = 1000ms;
    State& state = startState(timings);
    QElapsedTimer clock;
    QList<qint64> checks;
    QObject::connect(state.connection(), &ConnectionController::checkingHealthChanged, [&] {
        if (state.connection()->checkingHealth()) checks.append(clock.elapsed());
    });
    state.connection()->toggleVpn();
    ASSERT_TRUE(waitFor([&] { return state.connection()->connected(); }));
    clock.start();
    ASSERT_TRUE(waitFor([&] { return checks.size() >= 3; }));
    EXPECT_GE(checks[0], 250);  // the connect's answer came a moment after the timers started
    EXPECT_LT(checks[0], 1000);
    // From the first check to the second is the period less the first delay, not the period.
    EXPECT_LT(checks[1] - checks[0], 950);
    EXPECT_GE(checks[2] - checks[1], 900);
    EXPECT_EQ(state.connection()->channelText(), "安全通道已建立");
    ASSERT_TRUE(waitFor([&] { return !state.connection()->checkingHealth(); }));
    EXPECT_EQ(probeRequests("/generate_204"), checks.size());
}

TEST_F(ClientControllerTest, NoHealthCheckRunsWhileTheUserToggles) {
    startService(relayConfig());
    ClientTimings timings = fastTimings();
    timings.firstHealthCheck = 50ms;
    timings.healthPeriod = 100ms;
    State& state = startState(timings);
    ASSERT_TRUE(connectNow(state));
    ASSERT_TRUE(waitFor([&] { return probeRequests("/generate_204") >= 2; }));
    ASSERT_TRUE(service_->admin("/admin/faults",
                                {{"path", "/api/session/disconnect"}, {"delay_ms", 1500}}));
    state.connection()->toggleVpn();
    // A check already under way may finish; none may start while the toggle runs.
    ASSERT_TRUE(waitFor([&] { return !state.connection()->checkingHealth(); }));
    const qsizetype checksBefore = probeRequests("/generate_204");
    ASSERT_TRUE(waitFor([&] { return !state.connection()->busy(); }));
    EXPECT_EQ(probeRequests("/generate_204"), checksBefore);
    EXPECT_FALSE(state.connection()->connected());
}

// A short loss is shown in the window and logged, and told nowhere else.
TEST_F(ClientControllerTest, AFailedCheckReconnectsAndRestoresTheChannel) {
    startService(relayConfig());
    ClientTimings timings = fastTimings();
    timings.firstHealthCheck = 100ms;
    State& state = startState(timings);
    probes_.respond("/generate_204", ScriptedResponse{500, {}, "down"});
    QStringList told;
    QObject::connect(state.connection(), &ConnectionController::protectionChanged,
                     [&](const QString& text) { told.append(text); });
    QList<QString> channelTexts;
    QObject::connect(state.connection(), &ConnectionController::channelTextChanged, [&] {
        channelTexts.append(state.connection()->channelText());
        // The tunnel carries traffic again once the redial is up.
        if (state.connection()->statusText() == "正在重新连接…")
            probes_.respond("/generate_204", ScriptedResponse{204, {}, {}});
    });
    ASSERT_TRUE(connectNow(state));
    ASSERT_TRUE(waitFor([&] {
        return state.connection()->channelText() == "安全通道已恢复" && !state.connection()->busy();
    }));
    EXPECT_EQ(channelTexts,
              (QList<QString>{"安全通道已建立", "服务器无响应，正在自动重连", "安全通道已恢复"}));
    EXPECT_EQ(state.connection()->statusText(), "已连接");
    EXPECT_TRUE(state.connection()->connected());
    EXPECT_TRUE(hasEntry(log_level::kWarning, "连接中断：服务器无响应，正在自动重连"));
    EXPECT_TRUE(told.isEmpty()) << told.join(',').toStdString();
    EXPECT_TRUE(hasEntry(log_level::kInfo, "安全通道已自动恢复"));
    EXPECT_TRUE(engineConnected());
}

// The probes still answer over the ordinary route once the core is gone: whether the engine
// says so at once or the check asks it first, the tunnel is lost, and a new core brings it back
// without the user.
TEST_F(ClientControllerTest, ACoreThatEndsIsStartedAgainWithoutTheUser) {
    startService(relayConfig());
    ClientTimings timings = fastTimings();
    timings.healthPeriod = 300ms;
    State& state = startState(timings);
    QStringList told;
    QObject::connect(state.connection(), &ConnectionController::protectionChanged,
                     [&](const QString& text) { told.append(text); });
    ASSERT_TRUE(connectNow(state));
    ASSERT_TRUE(waitFor([&] { return probeRequests("/generate_204") >= 1; }));

    const std::vector<int> cores = vantrel::testing::CoreProcesses(InstalledCore());
    ASSERT_EQ(cores.size(), 1u);
    ::kill(cores[0], SIGKILL);
    ASSERT_TRUE(waitFor([&] { return state.connection()->reconnecting(); }));
    EXPECT_EQ(state.connection()->statusText(), "正在重新连接…");
    ASSERT_TRUE(waitFor([&] {
        return state.connection()->channelText() == "安全通道已恢复" && !state.connection()->busy();
    }));
    EXPECT_TRUE(engineConnected());
    const std::vector<int> now = vantrel::testing::CoreProcesses(InstalledCore());
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], cores[0]);
    EXPECT_TRUE(hasEntry(log_level::kWarning, "连接中断：服务意外退出，正在自动重连") ||
                hasEntry(log_level::kWarning, "连接中断：服务器无响应，正在自动重连"));
    EXPECT_TRUE(hasEntry(log_level::kInfo, "安全通道已自动恢复"));
    EXPECT_FALSE(hasEntry(log_level::kWarning, "服务已断开"));
    EXPECT_TRUE(told.isEmpty()) << told.join(',').toStdString();
}

// A loss that lasts is told outside the window once, and its return once more.
TEST_F(ClientControllerTest, ALongLossIsToldOnceAndItsReturnOnce) {
    startService(relayConfig());
    ClientTimings timings = fastTimings();
    timings.firstHealthCheck = 100ms;
    timings.lossNoticeAfter = 400ms;
    State& state = startState(timings);
    probes_.respond("/generate_204", ScriptedResponse{500, {}, "down"});
    QStringList told;
    QObject::connect(state.connection(), &ConnectionController::protectionChanged,
                     [&](const QString& text) { told.append(text); });
    ASSERT_TRUE(connectNow(state));
    ASSERT_TRUE(waitFor([&] { return !told.isEmpty(); }));
    EXPECT_TRUE(state.connection()->reconnecting());
    // Attempts go on failing meanwhile (each probes at least once); none of them is told again.
    const qsizetype probes = probeRequests("/generate_204");
    ASSERT_TRUE(waitFor([&] { return probeRequests("/generate_204") >= probes + 3; }));
    EXPECT_EQ(told, QStringList{"连接中断，正在重新连接"});
    probes_.respond("/generate_204", ScriptedResponse{204, {}, {}});
    ASSERT_TRUE(waitFor([&] { return state.connection()->connected(); }));
    EXPECT_EQ(told, (QStringList{"连接中断，正在重新连接", "安全通道已恢复"}));
}

TEST_F(ClientControllerTest, ARedialTheEngineRefusesEndsTheConnectionWithoutWaiting) {
    startService(relayConfig());
    ClientTimings timings = fastTimings();
    timings.firstHealthCheck = 100ms;
    timings.redialSettle = 60s;  // would hold the test if it were waited for
    State& state = startState(timings);
    probes_.respond("/generate_204", ScriptedResponse{500, {}, "down"});
    QObject::connect(state.connection(), &ConnectionController::statusTextChanged, [&] {
        if (state.connection()->statusText() == "正在重新连接…")
            RemoveSessionFiles();  // no core to redial
    });
    ASSERT_TRUE(connectNow(state));
    ASSERT_TRUE(waitFor([&] { return !state.connection()->active(); }));
    EXPECT_EQ(state.connection()->statusText(), "通道不可用，已断开");
    EXPECT_TRUE(hasEntry(log_level::kWarning, "通道不可用，已断开"));
    EXPECT_FALSE(state.connection()->checkingHealth());
    EXPECT_FALSE(engineConnected());
    EXPECT_TRUE(service_->output().contains("POST /api/session/disconnect 200"));
}

TEST_F(ClientControllerTest, ARecoveryAfterARestoreWithoutConfigurationFetchesItFirst) {
    startService(relayConfig());
    ASSERT_EQ(engineCall(kConnect, relayConnectArguments()), MethodReply::Success(Value(true)));
    ASSERT_TRUE(service_->admin("/admin/faults", {{"path", "/api/config"}, {"status", 500}}));
    ClientTimings timings = fastTimings();
    timings.firstHealthCheck = 500ms;
    probes_.respond("/generate_204", ScriptedResponse{500, {}, "down"});
    State& state = startState(timings);
    ASSERT_TRUE(waitFor([&] { return state.connection()->connected(); }));
    ASSERT_TRUE(service_->admin("/admin/faults/clear", {}));
    QObject::connect(state.connection(), &ConnectionController::statusTextChanged, [&] {
        if (state.connection()->statusText() == "正在重新连接…")
            probes_.respond("/generate_204", ScriptedResponse{204, {}, {}});
    });
    ASSERT_TRUE(waitFor([&] { return state.connection()->channelText() == "安全通道已恢复"; }));
    const QString log = service_->output();
    EXPECT_EQ(log.count("GET /api/config 500"), 1) << log.toStdString();
    EXPECT_EQ(log.count("GET /api/config 200"), 1) << log.toStdString();
}

TEST_F(ClientControllerTest, TheAdministratorsSwitchEndsTheConnection) {
    startService(relayConfig());
    State& state = startState();
    ASSERT_TRUE(waitFor([&] { return !state.session()->deviceId().isEmpty(); }));
    ASSERT_TRUE(connectNow(state));
    ASSERT_TRUE(waitFor([&] { return service_->output().contains("/api/session/heartbeat"); }));
    ASSERT_TRUE(service_->admin("/admin/force-disconnect", {{"username", "demo"}}));
    ASSERT_TRUE(waitFor([&] { return !state.connection()->connected(); }));
    EXPECT_EQ(state.connection()->statusText(), "已被管理员强制断开");
    EXPECT_TRUE(hasEntry(log_level::kWarning, "已被管理员强制断开"));
    EXPECT_FALSE(engineConnected());
}

// The service forgot every sign-in and device session (it restarted): the client signs in again
// and registers the device again, so that the administrator's switch reaches it once more.
TEST_F(ClientControllerTest, ASignInTheServiceForgotIsRenewedAndTheSwitchReachesTheDevice) {
    startService(relayConfig());
    State& state = startState();
    ASSERT_TRUE(waitFor([&] { return !state.session()->deviceId().isEmpty(); }));
    ASSERT_TRUE(connectNow(state));
    ASSERT_TRUE(waitFor([&] { return service_->output().contains("/api/session/heartbeat"); }));
    service_->restart();
    ASSERT_TRUE(service_->baseUrl().isValid());
    QString log;
    ASSERT_TRUE(waitFor([&] {
        log += service_->output();
        return log.contains("POST /api/session/register 200") &&
               log.indexOf("POST /api/session/heartbeat 200") >
                   log.indexOf("POST /api/session/register 200");
    })) << log.toStdString();
    EXPECT_TRUE(log.contains("POST /api/login 200")) << log.toStdString();
    // A heartbeat may pass between the service's answer to the registration and its arrival here.
    EXPECT_TRUE(waitFor(
        [&] { return hasEntry(log_level::kInfo, "账号服务已不认识本次登录，已重新登录"); }));
    EXPECT_TRUE(state.connection()->connected());

    ASSERT_TRUE(service_->admin("/admin/force-disconnect", {{"username", "demo"}}));
    ASSERT_TRUE(waitFor([&] { return !state.connection()->active(); }));
    EXPECT_EQ(state.connection()->statusText(), "已被管理员强制断开");
}

// Where the sign-in cannot be renewed (the password changed meanwhile), the window and the log
// say so once, however often the service refuses, and the tunnel is left as it is.
TEST_F(ClientControllerTest, ASignInThatCannotBeRenewedIsSaidInTheWindowAndTheLog) {
    startService(relayConfig());
    State& state = startState();
    QStringList notices;
    QObject::connect(&state, &State::noticeChanged, [&] {
        if (!state.notice().isEmpty()) notices.append(state.notice());
    });
    ASSERT_TRUE(waitFor([&] { return !state.session()->deviceId().isEmpty(); }));
    ASSERT_TRUE(connectNow(state));
    QByteArray changed = accountsWith(relayConfig());
    changed.replace("demo-password-change-me", "another-password");
    testing::writeFile(serviceDir_.path(), "accounts.json", changed);
    service_->restart();
    const QString message = "账号服务已不认识本次登录，重新登录失败";
    ASSERT_TRUE(waitFor([&] { return hasEntry(log_level::kWarning, message); }));
    ASSERT_TRUE(waitFor([&] { return notices.contains(message); }));
    EXPECT_TRUE(state.connection()->connected());
    // Said once, however many calls the service refuses after it.
    QString log;
    ASSERT_TRUE(waitFor([&] {
        log += service_->output();
        return log.count(" 401") >= 4;
    })) << log.toStdString();
    EXPECT_EQ(notices.count(message), 1);
    EXPECT_EQ(std::count_if(state.log()->model()->entries().begin(),
                            state.log()->model()->entries().end(),
                            [&](const LogEntry& entry) { return entry.message == message; }),
              1);
}

TEST_F(ClientControllerTest, ARefusedRegistrationIsLoggedAndTheHeartbeatStillRuns) {
    startService(relayConfig());
    ASSERT_TRUE(
        service_->admin("/admin/faults", {{"path", "/api/session/register"}, {"status", 403}}));
    State& state = startState();
    ASSERT_TRUE(waitFor([&] { return !state.session()->deviceId().isEmpty(); }));
    ASSERT_TRUE(connectNow(state));
    ASSERT_TRUE(waitFor([&] { return hasEntry(log_level::kWarning, "设备会话注册失败"); }));
    ASSERT_TRUE(waitFor([&] { return service_->output().contains("/api/session/heartbeat"); }));
    EXPECT_TRUE(state.connection()->connected());
}

TEST_F(ClientControllerTest, ANetworkChangeChecksTheTunnelOnceAtOnceAfterTheFirstCheck) {
    startService(relayConfig());
    ClientTimings timings = fastTimings();
    timings.firstHealthCheck = 400ms;
    State& state = startState(timings);
    state.connection()->networkChanged();  // not connected: nothing to check
    ASSERT_TRUE(connectNow(state));
    int checks = 0;
    QObject::connect(state.connection(), &ConnectionController::checkingHealthChanged,
                     [&] { checks += state.connection()->checkingHealth(); });
    // A fresh tunnel waits for its scheduled first check, like the periodic ones.
    state.connection()->networkChanged();
    EXPECT_EQ(checks, 0);
    ASSERT_TRUE(waitFor([&] { return checks == 1 && !state.connection()->checkingHealth(); }));
    EXPECT_EQ(probeRequests("/generate_204"), 1);
    state.connection()->networkChanged();
    state.connection()->networkChanged();  // one check at a time
    ASSERT_TRUE(waitFor([&] { return checks == 2 && !state.connection()->checkingHealth(); }));
    QTest::qWait(100);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(probeRequests("/generate_204"), 2);
}

// A window in the tray takes no traffic sample and puts no row into the log; shown again,
// the figures and the log catch up at once, and nothing written meanwhile is lost.
TEST_F(ClientControllerTest, AHiddenWindowGetsNoFiguresOrRowsAndCatchesUpWhenShown) {
    startService(relayConfig());
    State& state = startState();
    ASSERT_TRUE(connectNow(state));
    state.setViewShown(false);
    int figureChanges = 0;
    QObject::connect(state.figures(), &ConnectionFigures::downlinkTotalChanged,
                     [&] { ++figureChanges; });
    const qsizetype rows = state.log()->model()->count();
    int rowChanges = 0;
    QObject::connect(state.log()->model(), &LogModel::entriesChanged, [&] { ++rowChanges; });

    system_.octets_received += 512 * 1024;
    vantrel::testing::UdpPeer peer;
    ASSERT_TRUE(RoundTrip(peer, BridgeUdpPort(), "while hidden"));
    // The engine's log is still drained (its buffer is bounded), the entries are held back.
    // Three latency probes (every 200 ms, hidden or not) give the 50 ms sample and the 100 ms
    // log poll many turns.
    waitForLatencyProbes(3);
    EXPECT_EQ(figureChanges, 0);
    EXPECT_EQ(state.figures()->downlinkTotal(), 0);
    EXPECT_EQ(rowChanges, 0);
    EXPECT_EQ(state.log()->model()->count(), rows);

    state.setViewShown(true);
    // The held entries arrive in one addition, the core's lines among them.
    EXPECT_EQ(rowChanges, 1);
    EXPECT_TRUE(
        std::any_of(state.log()->model()->entries().begin(), state.log()->model()->entries().end(),
                    [](const LogEntry& entry) { return entry.message.contains("accepted tcp:"); }));
    ASSERT_TRUE(waitFor([&] { return state.figures()->downlinkTotal() == 512 * 1024; }, 1000));
    EXPECT_EQ(state.figures()->downloadRate(), 0);  // a rate needs two samples taken while shown

    // A connection that starts while hidden starts without the sample, and gets it when shown.
    state.connection()->toggleVpn();
    ASSERT_TRUE(
        waitFor([&] { return !state.connection()->connected() && !state.connection()->busy(); }));
    state.setViewShown(false);
    ASSERT_TRUE(connectNow(state));
    figureChanges = 0;
    system_.octets_received += 1024;
    waitForLatencyProbes(2);
    EXPECT_EQ(figureChanges, 0);
    state.setViewShown(true);
    EXPECT_TRUE(waitFor([&] { return state.figures()->downlinkTotal() > 0; }, 1000));
}

TEST_F(ClientControllerTest, AFailedLatencyProbeShowsNoValueAndNoWarning) {
    startService(relayConfig());
    probes_.respond("/", ScriptedResponse::stalled());
    State& state = startState();
    ASSERT_TRUE(connectNow(state));
    QTest::qWait(1200);  // the probe gives up after its bound
    EXPECT_EQ(state.figures()->latencyMs(), -1);
    EXPECT_FALSE(hasEntry(log_level::kWarning, "检测到网络延迟波动"));
}

TEST_F(ClientControllerTest, DestroyedDuringAReconnectionLeavesNothingRunning) {
    startService(relayConfig());
    ClientTimings timings = fastTimings();
    timings.firstHealthCheck = 50ms;
    timings.redialPause = 5s;
    State& state = startState(timings);
    probes_.respond("/generate_204", ScriptedResponse{500, {}, "down"});
    ASSERT_TRUE(connectNow(state));
    ASSERT_TRUE(waitFor([&] { return state.connection()->statusText() == "正在重新连接…"; }));
    state_.reset();
    const qsizetype checks = probeRequests("/generate_204");
    QTest::qWait(500);
    EXPECT_EQ(probeRequests("/generate_204"), checks);
}

// An engine that answers as scripted, for what the real one never says.
class ScriptedEngineTest : public ::testing::Test {
  protected:
    ScriptedEngineTest() {
        engine.SetMethodCallHandler(
            [this](const channel::MethodCall& call, channel::MethodResponder responder) {
                if (call.method == kConnect || call.method == kDisconnect)
                    return responder.Success(Value(call.method == kConnect));
                if (call.method == kGetLog) {
                    ++logPolls;
                    return responder.Success(Value(""));
                }
                responder.Success(Value(false));
            });
        testing::respondAsAccountService(account);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        EXPECT_TRUE(runTask(api.login("demo", "x")).value);
    }

    State& start(ClientTimings timings = fastTimings()) {
        state = std::make_unique<State>(api, "demo", link,
                                        ServiceEndpoints{{}, {}, {}, account.url("/geo")}, timings);
        state->start();
        return *state;
    }
    qsizetype requests(const QByteArray& path) const {
        qsizetype count = 0;
        for (const auto& request : account.requests())
            count += request.path() == path;
        return count;
    }
    bool hasEntry(const QString& level, const QString& message) const {
        for (const LogEntry& entry : state->log()->model()->entries()) {
            if (entry.level == level && entry.message == message) return true;
        }
        return false;
    }

    QTemporaryDir settingsDir;
    channel::DirectMessenger engineSide;
    channel::MethodChannel engine{engineSide, vpn::kChannelName};
    testing::EngineLink link{engineSide};
    ScriptedHttpServer account;
    ApiService api{account.baseUrl(), fastTimings().services};
    std::unique_ptr<State> state;
    int logPolls = 0;
};

// Hidden with no tunnel up, the engine's log is read rarely: nothing but the engine writes to
// it then. A tunnel, or the window shown, brings the full pace back.
TEST_F(ScriptedEngineTest, TheLogPollSlowsOnlyWhileHiddenWithoutATunnel) {
    ClientTimings timings = fastTimings();
    timings.idleLogPoll = 10s;
    State& s = start(timings);
    // At full pace (100 ms) three polls come well within the bound; at 10 s none would.
    const auto polling = [&] {
        const int target = logPolls + 3;
        return QTest::qWaitFor([&] { return logPolls >= target; }, 2000);
    };
    // No poll while the status is refreshed four more times (every 200 ms, in every state):
    // full pace would have polled several times by then.
    const auto quiet = [&] {
        const int before = logPolls;
        const qsizetype target = requests("/api/status") + 4;
        EXPECT_TRUE(QTest::qWaitFor([&] { return requests("/api/status") >= target; }, kWait));
        return logPolls == before;
    };
    EXPECT_TRUE(polling());  // shown
    s.setViewShown(false);
    EXPECT_TRUE(quiet());
    s.connection()->toggleVpn();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return s.connection()->connected() && !s.connection()->busy(); }, kWait));
    EXPECT_TRUE(polling());  // a core writes: full pace, hidden or not
    s.connection()->toggleVpn();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !s.connection()->connected() && !s.connection()->busy(); }, kWait));
    // A poll that was due before the stop may still come with the next refresh.
    const qsizetype next = requests("/api/status") + 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests("/api/status") >= next; }, kWait));
    EXPECT_TRUE(quiet());
    s.setViewShown(true);
    EXPECT_TRUE(polling());
}

TEST_F(ScriptedEngineTest, DisconnectAnsweredNoStillEndsStopped) {
    State& s = start();
    s.connection()->toggleVpn();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return s.connection()->connected() && !s.connection()->busy(); }, kWait));
    s.connection()->toggleVpn();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !s.connection()->connected() && !s.connection()->busy(); }, kWait));
    EXPECT_EQ(s.connection()->statusText(), "未启动服务");
    EXPECT_TRUE(hasEntry(log_level::kInfo, "安全通道已停止"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests("/api/session/disconnect") == 1; }, kWait));
}

TEST_F(ScriptedEngineTest, OnlyTheBooleanTrueExpiresTheAccountAndOnlyWhileConnected) {
    const struct {
        const char* status;
        bool connect;
        bool expires;
    } cases[] = {
        {R"({"is_expired": true})", true, true},    {R"({"is_expired": false})", true, false},
        {R"({"is_expired": "true"})", true, false}, {R"({"days_remaining": 3})", true, false},
        {R"({"is_expired": true})", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        account.respond("/api/status", ScriptedResponse::json(200, c.status));
        State& s = start();
        if (c.connect) {
            s.connection()->toggleVpn();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return s.connection()->connected() && !s.connection()->busy(); }, kWait));
        }
        // Several heartbeats: the status is asked for by the refresh and the heartbeat.
        const qsizetype asked = requests("/api/status");
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests("/api/status") >= asked + 4; }, kWait));
        QTest::qWait(50);
        EXPECT_EQ(s.connection()->connected(), c.connect && !c.expires);
        EXPECT_EQ(hasEntry(log_level::kWarning, "账号已过期"), c.expires);
        if (c.expires) {
            EXPECT_EQ(s.connection()->statusText(), "账号已过期");
        }
        state.reset();
    }
}

// The engine heard nothing back from the path: the tunnel is checked at once, not at the next
// period (an hour away here), and this engine's "no" starts the reconnection.
TEST_F(ScriptedEngineTest, ASilentPathIsCheckedAtOnce) {
    ClientTimings timings = fastTimings();
    timings.firstHealthCheck = 1h;
    timings.healthPeriod = 1h;
    State& s = start(timings);
    channel::MethodChannel notifier{link.toApp(), vpn::kChannelName};
    const auto silence = [&] {
        bool answered = false;
        notifier.InvokeMethod(kOnPathSilent, Value(), [&](MethodReply) { answered = true; });
        return QTest::qWaitFor([&] { return answered; }, kWait);
    };
    // Nothing to check while stopped.
    // The notification is answered once the app has acted on it.
    ASSERT_TRUE(silence());
    EXPECT_FALSE(s.connection()->active());

    s.connection()->toggleVpn();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return s.connection()->connected() && !s.connection()->busy(); }, kWait));
    ASSERT_TRUE(silence());
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.connection()->reconnecting(); }, kWait));
    EXPECT_EQ(s.connection()->channelText(), "服务器无响应，正在自动重连");
}

TEST_F(ScriptedEngineTest, StatusListenerTearsDownOnlyAConnectedTunnel) {
    State& s = start();
    channel::MethodChannel notifier{link.toApp(), vpn::kChannelName};
    // The app answers a notification once its listener has run.
    auto notify = [&](bool connected) {
        bool answered = false;
        notifier.InvokeMethod(kOnStatusChanged,
                              channel::MakeMap({{"connected", connected}, {"error", "gone"}}),
                              [&](MethodReply) { answered = true; });
        return QTest::qWaitFor([&] { return answered; }, kWait);
    };
    ASSERT_TRUE(notify(false));
    EXPECT_FALSE(hasEntry(log_level::kWarning, "服务已断开"));

    s.connection()->toggleVpn();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return s.connection()->connected() && !s.connection()->busy(); }, kWait));
    ASSERT_TRUE(notify(true));
    EXPECT_TRUE(s.connection()->connected());
    ASSERT_TRUE(notify(false));
    // This engine never says a tunnel is up again: the reconnection goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.connection()->connected(); }, kWait));
    EXPECT_TRUE(s.connection()->reconnecting());
    EXPECT_EQ(s.connection()->statusText(), "正在重新连接…");
    EXPECT_EQ(s.connection()->channelText(), "服务意外退出，正在自动重连");
    EXPECT_TRUE(hasEntry(log_level::kWarning, "连接中断：服务意外退出，正在自动重连"));
    // The session stays registered: only the paths that end the session close it.
    EXPECT_EQ(requests("/api/session/disconnect"), 0);
}

TEST_F(ScriptedEngineTest, DestroyedWithWorkInFlightTouchesNothing) {
    account.respond("/api/config", ScriptedResponse::stalled());
    {
        State& s = start();
        s.connection()->toggleVpn();
        QTest::qWait(50);
        EXPECT_TRUE(s.connection()->busy());
        state.reset();
    }
    // The stalled answer would resume the connect: give the event loop time to do so.
    account.respond("/api/config", ScriptedResponse::json(200, "{}"));
    QTest::qWait(300);
    SUCCEED();
}

}  // namespace
}  // namespace vantrel::app
