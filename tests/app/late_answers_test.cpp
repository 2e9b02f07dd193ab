// Answers that arrive late never act on a connection that has moved on. The engine here answers
// one call at a time in arrival order, as the engine thread does, and a test can hold a call
// (and everything queued behind it) back; the account service and the probes are a scripted
// server whose answers can be held back too. Each case leaves some work waiting, lets an event
// end or replace the connection, then releases the work and looks at what the engine was asked
// afterwards and at what the user sees.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <memory>
#include <ostream>
#include <set>

#include "app/client/client_controller.h"
#include "channel/method_channel.h"
#include "channel/vpn_channel_words.h"
#include "support/engine_link.h"
#include "support/scripted_account.h"
#include "support/scripted_http_server.h"
#include "tests/support/run_task.h"

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;
namespace vpn = channel::vpn;
using namespace channel::vpn::method;
using channel::Value;
using testing::runTask;
using testing::ScriptedHttpServer;
using testing::ScriptedResponse;
using State = ClientController;

constexpr int kWait = 15000;

// An engine that runs one call at a time, in arrival order. A held method waits until released,
// and the calls behind it wait with it.
class QueuedEngine {
  public:
    explicit QueuedEngine(channel::BinaryMessenger& messenger) : channel_(messenger, kName) {
        channel_.SetMethodCallHandler(
            [this](const channel::MethodCall& call, channel::MethodResponder responder) {
                queue_.push_back(std::make_unique<Pending>(call.method, std::move(responder)));
                received_.push_back(call.method);
                schedule();
            });
    }

    void hold(const std::string& method) { held_.insert(method); }
    void release(const std::string& method) {
        held_.erase(method);
        schedule();
    }
    // Counters the next "getStats" answers with.
    void setCounters(std::int64_t downlink) { downlink_ = downlink; }

    bool tunnelUp() const { return up_; }
    // The core ended on its own: the engine answers "isConnected" with no from now on.
    void loseTunnel() { up_ = false; }
    bool idle() const { return queue_.empty(); }
    // Methods in the order the engine ran them.
    const std::vector<std::string>& ran() const { return ran_; }
    const std::vector<std::string>& received() const { return received_; }
    bool waiting(const std::string& method) const {
        return !queue_.empty() && queue_.front()->method == method && held_.count(method);
    }
    qsizetype receivedCount(const std::string& method) const {
        return std::count(received_.begin(), received_.end(), method);
    }
    qsizetype ranSince(std::size_t from, const std::string& method) const {
        return std::count(ran_.begin() + std::min(from, ran_.size()), ran_.end(), method);
    }

  private:
    static constexpr const char* kName = vpn::kChannelName;
    struct Pending {
        Pending(std::string m, channel::MethodResponder r)
            : method(std::move(m)), responder(std::move(r)) {}
        std::string method;
        channel::MethodResponder responder;
    };

    // Answers arrive later, as replies from the engine thread do.
    void schedule() {
        QTimer::singleShot(0, [this] { runFront(); });
    }

    void runFront() {
        if (queue_.empty() || held_.count(queue_.front()->method)) return;
        const std::unique_ptr<Pending> call = std::move(queue_.front());
        queue_.pop_front();
        ran_.push_back(call->method);
        call->responder.Success(answer(call->method));
        schedule();
    }

    Value answer(const std::string& method) {
        if (method == kConnect) return Value(up_ = true);
        if (method == kDisconnect) {
            up_ = false;
            return Value(true);
        }
        if (method == kIsConnected) return Value(up_);
        if (method == kGetLog) return Value("");
        if (method == kGetStats)
            return channel::MakeMap({{vpn::stats_reply::kDownlinkBytes, downlink_},
                                     {vpn::stats_reply::kUplinkBytes, downlink_}});
        return Value(false);
    }

    channel::MethodChannel channel_;
    std::deque<std::unique_ptr<Pending>> queue_;
    std::set<std::string> held_;
    std::vector<std::string> ran_, received_;
    bool up_ = false;
    std::int64_t downlink_ = 0;
};

ClientTimings timings() {
    ClientTimings t;
    t.statusRefresh = 60s;
    t.logPoll = 60s;  // the engine's log plays no part here
    t.statsPeriod = 60s;
    t.latencyPeriod = 60s;
    t.firstHealthCheck = 60s;  // cases bring checks forward
    t.healthPeriod = 60s;
    t.accountHeartbeat = 100ms;
    t.sessionHeartbeat = 100ms;
    t.sessionHeartbeatRetry = 100ms;
    t.redialPause = 300ms;
    t.redialProbeInterval = 50ms;
    t.redialSettle = 100ms;
    t.reconnect = {50ms, 200ms, 60s};
    t.noticeDuration = 100ms;
    t.services.probeStepTimeout = 10s;       // probes answer when a case releases them
    t.services.accountRequestTimeout = 30s;  // a held answer outlasts every wait of a case
    t.services.outletLookupTimeout = 10s;
    return t;
}

const QByteArray kProbe = "/generate_204";

class LateAnswersTest : public ::testing::Test {
  protected:
    LateAnswersTest() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        testing::respondAsAccountService(server);
        server.respond("/geo", ScriptedResponse::json(200, R"({"country":"Japan"})"));
        server.respond(kProbe, ScriptedResponse{204, {}, {}});
        EXPECT_TRUE(runTask(api.login("demo", "x")).value);
    }

    State& start(ClientTimings t = timings()) {
        const ServiceEndpoints endpoints{
            server.baseUrl(), {server.url(kProbe)}, {}, server.url("/geo")};
        state = std::make_unique<State>(api, "demo", link, endpoints, t);
        state->start();
        return *state;
    }
    bool waitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, kWait);
    }
    bool connectNow() {
        state->connection()->toggleVpn();
        return waitFor(
            [&] { return state->connection()->connected() && !state->connection()->busy(); });
    }
    bool hasEntry(const QString& message) const {
        for (const LogEntry& entry : state->log()->model()->entries()) {
            if (entry.message == message) return true;
        }
        return false;
    }
    qsizetype requests(const QByteArray& path) const { return server.requestCount(path); }
    bool enterLongPause();
    // Tells the app the engine saw the tunnel go down, as the host does.
    void notifyTunnelDown() {
        channel::MethodChannel notifier{link.toApp(), vpn::kChannelName};
        notifier.InvokeMethod(kOnStatusChanged,
                              channel::MakeMap({{"connected", false}, {"error", "gone"}}),
                              [](channel::MethodReply) {});
    }

    QTemporaryDir settingsDir;
    channel::DirectMessenger engineSide;
    QueuedEngine engine{engineSide};
    testing::EngineLink link{engineSide};
    ScriptedHttpServer server;
    ApiService api{server.baseUrl(), timings().services};
    std::unique_ptr<State> state;
};

// The work left waiting when the event comes.
enum class Waiting { HealthProbe, RecoveryPause, RecoveryRedial, RestoreConfig, SessionClose };
// What ends or replaces the connection meanwhile.
enum class Event { UserStop, ForcedDisconnect, Expiry, StopThenStart, ConnectDuringStartUp };

struct Case {
    const char* id;
    const char* name;
    Waiting waiting;
    Event event;
    bool connectedAtEnd;
    const char* statusText;
    const char* channelText;
    std::vector<const char*> entriesPresent;
    std::vector<const char*> entriesAbsent;
};

// clang-format off
const Case kCases[] = {
    {"ProbeAfterStop", "a late unhealthy probe during the user's stop redials nothing",
     Waiting::HealthProbe, Event::UserStop, false, "未启动服务", "安全通道未建立",
     {"安全通道已停止"}, {"连接中断：服务器无响应，正在自动重连", "通道不可用，已断开"}},
    {"ProbeAfterStopAndStart", "a late unhealthy probe leaves the next connection alone",
     Waiting::HealthProbe, Event::StopThenStart, true, "已连接", "安全通道已建立",
     {"安全通道已停止", "安全通道已建立"}, {"连接中断：服务器无响应，正在自动重连", "安全通道已自动恢复"}},
    {"StopDuringPause", "the user's stop during a reconnection's pause is obeyed at once",
     Waiting::RecoveryPause, Event::UserStop, false, "未启动服务", "安全通道未建立",
     {"安全通道已停止"}, {"安全通道已自动恢复"}},
    {"StopDuringRedial", "the user's stop during a reconnection's redial is obeyed at once",
     Waiting::RecoveryRedial, Event::UserStop, false, "未启动服务", "安全通道未建立",
     {"安全通道已停止"}, {"安全通道已自动恢复"}},
    {"ForcedDuringPause", "a forced disconnect during the recovery's pause stays forced",
     Waiting::RecoveryPause, Event::ForcedDisconnect, false, "已被管理员强制断开", "安全通道未建立",
     {"已被管理员强制断开"}, {"通道不可用，已断开", "安全通道已自动恢复"}},
    {"ExpiryDuringPause", "an expiry during the recovery's pause stays expired",
     Waiting::RecoveryPause, Event::Expiry, false, "账号已过期", "安全通道未建立",
     {"账号已过期"}, {"通道不可用，已断开", "安全通道已自动恢复"}},
    {"ForcedDuringRedial", "a forced disconnect during the redial stays forced",
     Waiting::RecoveryRedial, Event::ForcedDisconnect, false, "已被管理员强制断开", "安全通道未建立",
     {"已被管理员强制断开"}, {"通道不可用，已断开", "安全通道已自动恢复"}},
    {"RestoreAfterConnectAndStop", "a restore answered after the user's connect and stop adopts nothing",
     Waiting::RestoreConfig, Event::UserStop, false, "未启动服务", "安全通道未建立",
     {"安全通道已停止"}, {}},
    {"RestoreAfterConnect", "a connect during start-up is not adopted a second time",
     Waiting::RestoreConfig, Event::ConnectDuringStartUp, true, "已连接", "安全通道已建立",
     {"安全通道已建立"}, {"设备会话注册失败"}},
    {"StalledCloseOnStop", "a stalled session close does not hold the stopped state back",
     Waiting::SessionClose, Event::UserStop, false, "未启动服务", "安全通道未建立",
     {"安全通道已停止"}, {}},
    {"StalledCloseThenStart", "the next connection registers after the stalled close is answered",
     Waiting::SessionClose, Event::StopThenStart, true, "已连接", "安全通道已建立",
     {"安全通道已停止"}, {}},
};
// clang-format on

class LateAnswersTable : public LateAnswersTest, public ::testing::WithParamInterface<Case> {};

TEST_P(LateAnswersTable, TheEventWinsAndTheEngineGetsNoConnectNobodyAskedFor) {
    const Case& c = GetParam();
    ClientTimings t = timings();
    if (c.waiting == Waiting::HealthProbe || c.waiting == Waiting::RecoveryPause ||
        c.waiting == Waiting::RecoveryRedial)
        t.firstHealthCheck = 50ms;
    if (c.waiting == Waiting::RecoveryPause) t.redialPause = 1500ms;  // the event comes first
    if (c.waiting == Waiting::HealthProbe) server.respond(kProbe, ScriptedResponse::heldBack());
    if (c.waiting == Waiting::RecoveryPause || c.waiting == Waiting::RecoveryRedial)
        server.respond(kProbe, ScriptedResponse{500, {}, "down"});
    if (c.waiting == Waiting::RestoreConfig) {
        // Start-up waits for the exit location before it looks for a running tunnel.
        server.respond("/geo", ScriptedResponse::heldBack());
    }

    State& s = start(t);
    ASSERT_TRUE(waitFor(
        [&] { return c.waiting == Waiting::RestoreConfig || !s.session()->deviceId().isEmpty(); }));
    ASSERT_TRUE(connectNow());
    ASSERT_EQ(engine.ranSince(0, kConnect), 1);
    if (c.waiting != Waiting::RestoreConfig) {
        ASSERT_TRUE(waitFor([&] { return requests("/api/session/register") == 1; }));
    }

    // Leave the work waiting.
    switch (c.waiting) {
        case Waiting::HealthProbe:
            ASSERT_TRUE(waitFor([&] { return server.heldCount(kProbe) == 1; }));
            break;
        case Waiting::RecoveryPause:
            ASSERT_TRUE(waitFor([&] { return s.connection()->statusText() == "正在重新连接…"; }));
            ASSERT_TRUE(waitFor([&] { return engine.ranSince(0, kDisconnect) == 1; }));
            break;
        case Waiting::RecoveryRedial:
            engine.hold(kConnect);
            ASSERT_TRUE(waitFor([&] { return engine.waiting(kConnect); }));
            break;
        case Waiting::RestoreConfig:
            // A restore that adopted the user's tunnel would wait here for its configuration.
            server.respond("/api/config", ScriptedResponse::heldBack());
            server.respond("/api/status", ScriptedResponse::json(200, R"({"is_expired":false,
                                                       "expiry_date":"2099-12-31"})"));
            server.release("/geo", ScriptedResponse::json(200, R"({"country":"Japan"})"));
            // Start-up turns to the restore as soon as the status has shown. The user's own
            // tunnel is not one to adopt: the restore does not even ask the engine.
            ASSERT_TRUE(waitFor([&] { return s.account()->expiryDate() == "2099-12-31"; }));
            EXPECT_EQ(engine.receivedCount(kIsConnected), 0);
            break;
        case Waiting::SessionClose:
            server.respond("/api/session/disconnect", ScriptedResponse::heldBack());
            break;
    }

    // The event.
    const std::size_t before = engine.ran().size();
    switch (c.event) {
        case Event::UserStop:
        case Event::StopThenStart:
            if (c.waiting == Waiting::HealthProbe) {
                // The probe's "no" comes while the engine is still stopping the tunnel.
                engine.hold(kDisconnect);
                s.connection()->toggleVpn();
                ASSERT_TRUE(waitFor([&] { return engine.waiting(kDisconnect); }));
                server.release(kProbe, ScriptedResponse{500, {}, "down"});
                // The answer has been taken: the check ended, or (wrongly) a recovery began.
                ASSERT_TRUE(waitFor([&] {
                    return !s.connection()->checkingHealth() ||
                           s.connection()->statusText() == "正在重新连接…";
                }));
                engine.release(kDisconnect);
            } else {
                s.connection()->toggleVpn();
            }
            ASSERT_TRUE(
                waitFor([&] { return !s.connection()->busy() && !s.connection()->connected(); }));
            if (c.waiting == Waiting::SessionClose) {
                // Stopped on screen while the service has not answered the close.
                ASSERT_TRUE(waitFor([&] { return server.heldCount("/api/session/disconnect"); }));
                EXPECT_FALSE(s.connection()->connected());
                EXPECT_FALSE(s.connection()->busy());
                EXPECT_EQ(s.connection()->statusText(), "未启动服务");
            }
            if (c.event == Event::StopThenStart) {
                server.respond(kProbe, ScriptedResponse{204, {}, {}});  // the new tunnel is fine
                const qsizetype registrations = requests("/api/session/register");
                // The stop's own location lookup is over before the new connection's starts.
                ASSERT_TRUE(waitFor([&] { return !s.figures()->locationLoading(); }));
                const qsizetype lookups = requests("/geo");
                ASSERT_TRUE(connectNow());
                if (c.waiting == Waiting::SessionClose) {
                    // The new connection asks for its registration before its location lookup.
                    ASSERT_TRUE(waitFor([&] { return requests("/geo") > lookups; }));
                    EXPECT_EQ(requests("/api/session/register"), registrations)
                        << "registered before the previous session's close was answered";
                }
            }
            break;
        case Event::ForcedDisconnect:
            server.respond("/api/session/heartbeat",
                           ScriptedResponse::json(200, R"({"disconnect":true})"));
            ASSERT_TRUE(waitFor([&, asked = engine.receivedCount(kDisconnect)] {
                return engine.receivedCount(kDisconnect) > asked;
            }));
            break;
        case Event::Expiry:
            server.respond("/api/status", ScriptedResponse::json(200, R"({"is_expired":true})"));
            ASSERT_TRUE(waitFor([&] { return s.connection()->statusText() == "账号已过期"; }));
            break;
        case Event::ConnectDuringStartUp:
            break;  // the connect above came during start-up
    }

    // Release what waited, and let everything settle.
    switch (c.waiting) {
        case Waiting::HealthProbe:
            server.release(kProbe, ScriptedResponse{500, {}, "down"});  // unless already
            break;
        case Waiting::RecoveryRedial:
            engine.release(kConnect);
            // The held redial runs now, behind whatever the event asked of the engine.
            ASSERT_TRUE(waitFor([&] { return engine.ranSince(0, kConnect) == 2; }));
            break;
        case Waiting::RestoreConfig:
            server.release("/api/config",
                           ScriptedResponse::json(200, R"({"vless_url":"vless://u@h:1",
                                                       "wireguard":{"mtu":1200}})"));
            break;
        case Waiting::SessionClose:
            server.release("/api/session/disconnect", ScriptedResponse::json(200, "{}"));
            break;
        case Waiting::RecoveryPause:
            break;
    }
    // The event's own ending and the new connection's registration may still be on their way.
    ASSERT_TRUE(
        waitFor([&] { return !s.connection()->busy() && !s.connection()->checkingHealth(); }));
    const qsizetype connects =
        engine.ranSince(0, kConnect) - (c.waiting == Waiting::RecoveryRedial ? 1 : 0);
    // A registration for each connect made once the device id was known, that is all but a
    // connect during start-up.
    const qsizetype registrations = c.waiting == Waiting::RestoreConfig ? 0 : connects;
    waitFor([&] {
        return engine.idle() && s.connection()->statusText() == c.statusText &&
               requests("/api/session/register") == registrations;
    });

    const qsizetype userConnects = c.event == Event::StopThenStart ? 1 : 0;
    EXPECT_EQ(engine.ranSince(before, kConnect) -
                  (c.waiting == Waiting::RecoveryRedial ? 1 : 0),  // the held redial itself
              userConnects);
    EXPECT_EQ(engine.tunnelUp(), c.connectedAtEnd);
    EXPECT_EQ(s.connection()->connected(), c.connectedAtEnd);
    EXPECT_EQ(s.connection()->statusText(), c.statusText);
    EXPECT_EQ(s.connection()->channelText(), c.channelText);
    for (const char* entry : c.entriesPresent)
        EXPECT_TRUE(hasEntry(entry)) << entry;
    for (const char* entry : c.entriesAbsent)
        EXPECT_FALSE(hasEntry(entry)) << entry;
    // One configuration query for each connect.
    EXPECT_EQ(requests("/api/config"), connects);
    EXPECT_EQ(requests("/api/session/register"), registrations);
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, LateAnswersTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.id; });

// A tunnel that stays dead is tried again and again, with growing pauses, and the window says
// so the whole time; the user's stop ends it at once and nothing redials after it.
TEST_F(LateAnswersTest, AReconnectionKeepsTryingUntilTheUsersStop) {
    ClientTimings t = timings();
    t.firstHealthCheck = 50ms;
    t.reconnect = {20ms, 80ms, 1s};
    server.respond(kProbe, ScriptedResponse{500, {}, "down"});
    State& s = start(t);
    ASSERT_TRUE(waitFor([&] { return !s.session()->deviceId().isEmpty(); }));
    QList<QString> statusTexts;
    QObject::connect(s.connection(), &ConnectionController::statusTextChanged,
                     [&] { statusTexts.append(s.connection()->statusText()); });
    ASSERT_TRUE(connectNow());
    // The user's connect and four attempts: the reconnection did not give up after one.
    ASSERT_TRUE(waitFor([&] { return engine.ranSince(0, kConnect) >= 5; }));
    EXPECT_TRUE(s.connection()->reconnecting());
    EXPECT_TRUE(s.connection()->active());
    EXPECT_FALSE(s.connection()->connected());
    EXPECT_FALSE(s.connection()->busy());  // the stop stays within reach
    EXPECT_EQ(s.connection()->statusText(), "正在重新连接…");
    EXPECT_EQ(s.connection()->channelText(), "服务器无响应，正在自动重连");
    EXPECT_EQ(statusTexts, (QList<QString>{"已连接", "正在重新连接…"}));
    EXPECT_TRUE(hasEntry("连接中断：服务器无响应，正在自动重连"));
    EXPECT_TRUE(hasEntry("正在重新连接（第 2 次）"));
    EXPECT_EQ(requests("/api/session/disconnect"), 0);  // the session is kept meanwhile

    s.connection()->toggleVpn();
    EXPECT_FALSE(s.connection()->active());  // at once, not after the engine has answered
    EXPECT_EQ(s.connection()->statusText(), "未启动服务");
    ASSERT_TRUE(waitFor([&] { return engine.idle() && !engine.tunnelUp(); }));
    const std::size_t stopped = engine.ran().size();
    // Three account heartbeats later (100 ms apart), well past the longest pause.
    const qsizetype statusCalls = requests("/api/status");
    ASSERT_TRUE(waitFor([&] { return requests("/api/status") >= statusCalls + 3; }));
    EXPECT_EQ(engine.ranSince(stopped, kConnect), 0);
    EXPECT_TRUE(hasEntry("安全通道已停止"));
    EXPECT_FALSE(hasEntry("安全通道已自动恢复"));
    EXPECT_TRUE(waitFor([&] { return requests("/api/session/disconnect") == 1; }));
}

// A connection lost at its first check whose first redial fails too; the pause after it
// outlasts every case, so only the pause's own probes can bring the tunnel back in time. True
// once those probes have begun.
bool LateAnswersTest::enterLongPause() {
    ClientTimings t = timings();
    t.firstHealthCheck = 50ms;
    t.reconnect = {60s, 60s, 60s};
    server.respond(kProbe, ScriptedResponse{500, {}, "down"});
    State& s = start(t);
    if (!waitFor([&] { return !s.session()->deviceId().isEmpty(); }) || !connectNow()) return false;
    // The loss's first redial; its settling allows a few probes, the pause many more.
    if (!waitFor([&] { return engine.ranSince(0, kConnect) == 2; })) return false;
    const qsizetype probesBefore = requests(kProbe);
    return waitFor([&] { return requests(kProbe) >= probesBefore + 8; }) &&
           s.connection()->reconnecting();
}

TEST_F(LateAnswersTest, ATunnelThatComesBackDuringAPauseIsTakenWithoutAnotherRedial) {
    ASSERT_TRUE(enterLongPause());
    State& s = *state;

    server.respond(kProbe, ScriptedResponse{204, {}, {}});
    ASSERT_TRUE(waitFor([&] { return s.connection()->connected(); }));
    EXPECT_EQ(s.connection()->channelText(), "安全通道已恢复");
    EXPECT_TRUE(hasEntry("安全通道已自动恢复"));
    EXPECT_EQ(engine.ranSince(0, kConnect), 2);  // the first redial's tunnel, kept
    EXPECT_EQ(engine.ranSince(0, kDisconnect), 1);
}

TEST_F(LateAnswersTest, APauseProbeAnsweredAfterTheUsersStopBringsNothingBack) {
    ASSERT_TRUE(enterLongPause());
    State& s = *state;
    // A pause probe waits for its answer while the user stops.
    server.respond(kProbe, ScriptedResponse::heldBack());
    ASSERT_TRUE(waitFor([&] { return server.heldCount(kProbe) == 1; }));
    s.connection()->toggleVpn();
    ASSERT_TRUE(waitFor([&] { return !s.connection()->active() && engine.idle(); }));
    const std::size_t stopped = engine.ran().size();

    server.release(kProbe, ScriptedResponse{204, {}, {}});
    // Three account heartbeats later (100 ms apart) the answer has long been taken.
    const qsizetype statusCalls = requests("/api/status");
    ASSERT_TRUE(waitFor([&] { return requests("/api/status") >= statusCalls + 3; }));
    EXPECT_EQ(s.connection()->statusText(), "未启动服务");
    EXPECT_FALSE(hasEntry("安全通道已自动恢复"));
    EXPECT_EQ(engine.ranSince(stopped, kConnect), 0);
}

// A service that is away hears from the device soon after it is back, not a period later; an
// answered heartbeat keeps the period again.
TEST_F(LateAnswersTest, AFailingHeartbeatIsTriedAgainSoonAndThenKeepsItsPeriod) {
    ClientTimings t = timings();
    t.sessionHeartbeat = 4s;  // five beats at this period would outlast the case's wait
    t.sessionHeartbeatRetry = 50ms;
    const QByteArray beat = "/api/session/heartbeat";
    // The connection ends mid-answer: the heartbeat fails as with a service that went away.
    ScriptedResponse away = ScriptedResponse::json(200, R"({"disconnect":false})");
    away.bodyEnd = ScriptedResponse::BodyEnd::ClosesHalfway;
    server.respond(beat, away);
    State& s = start(t);
    ASSERT_TRUE(waitFor([&] { return !s.session()->deviceId().isEmpty(); }));
    ASSERT_TRUE(connectNow());
    ASSERT_TRUE(waitFor([&] { return requests(beat) >= 5; }));

    server.respond(beat, ScriptedResponse::json(200, "{}"));
    const qsizetype answered = requests(beat) + 1;
    ASSERT_TRUE(waitFor([&] { return requests(beat) >= answered; }));
    // Five account heartbeats later (100 ms apart) no further beat has come.
    const qsizetype statusCalls = requests("/api/status");
    ASSERT_TRUE(waitFor([&] { return requests("/api/status") >= statusCalls + 5; }));
    EXPECT_LE(requests(beat), answered + 1);  // one in flight at the switch, at most
    EXPECT_TRUE(s.connection()->connected());
}

TEST_F(LateAnswersTest, TrafficAnsweredAfterTheTunnelWentDownStaysOffTheScreen) {
    ClientTimings t = timings();
    t.statsPeriod = 50ms;
    t.redialPause = 60s;  // the reconnection stays in its first redial
    State& s = start(t);
    // Start-up has looked for a running tunnel before the connect.
    ASSERT_TRUE(waitFor([&] { return engine.ranSince(0, kIsConnected) == 1; }));
    engine.setCounters(4096);
    ASSERT_TRUE(connectNow());
    ASSERT_TRUE(waitFor([&] { return s.figures()->downlinkTotal() == 4096; }));
    // The next samples wait in the engine while the tunnel goes down.
    engine.hold(kGetStats);
    ASSERT_TRUE(waitFor([&] { return engine.waiting(kGetStats); }));
    engine.setCounters(8192);
    notifyTunnelDown();
    ASSERT_TRUE(waitFor([&] { return !s.connection()->connected(); }));
    const std::size_t asked = engine.ran().size();
    engine.release(kGetStats);
    ASSERT_TRUE(waitFor([&] { return engine.ranSince(asked, kGetStats) >= 1 && engine.idle(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(s.figures()->downlinkTotal(), 0);
    EXPECT_EQ(s.figures()->downloadRate(), 0);
    EXPECT_EQ(s.connection()->statusText(), "正在重新连接…");
    EXPECT_EQ(s.connection()->channelText(), "服务意外退出，正在自动重连");
}

// The health check asks the engine before the probes. An answer that arrives after the user's
// stop belongs to a connection that has ended: whatever it says, no probe goes out and nothing
// is redialled.
TEST_F(LateAnswersTest, AnEngineCheckAnsweredAfterTheUsersStopActsOnNothing) {
    for (const bool coreGone : {true, false}) {
        SCOPED_TRACE(coreGone ? "the engine says no" : "the engine says yes");
        ClientTimings t = timings();
        t.firstHealthCheck = 50ms;
        const std::size_t from = engine.ran().size();
        const qsizetype probes = requests(kProbe);
        State& s = start(t);
        ASSERT_TRUE(waitFor([&] { return engine.ranSince(from, kIsConnected) == 1; }));
        engine.hold(kIsConnected);
        ASSERT_TRUE(connectNow());
        ASSERT_TRUE(waitFor(
            [&] { return engine.waiting(kIsConnected) && s.connection()->checkingHealth(); }));
        if (coreGone) engine.loseTunnel();
        const qsizetype disconnects = engine.receivedCount(kDisconnect);
        s.connection()->toggleVpn();  // its disconnect waits behind the check's question
        ASSERT_TRUE(waitFor([&] { return engine.receivedCount(kDisconnect) == disconnects + 1; }));
        engine.release(kIsConnected);
        ASSERT_TRUE(waitFor([&] {
            return !s.connection()->busy() && !s.connection()->checkingHealth() && engine.idle();
        }));
        EXPECT_EQ(s.connection()->statusText(), "未启动服务");
        EXPECT_EQ(engine.ranSince(from, kConnect), 1);
        EXPECT_FALSE(hasEntry("连接中断：服务器无响应，正在自动重连"));
        EXPECT_EQ(requests(kProbe), probes);
    }
}

}  // namespace
}  // namespace vantrel::app
