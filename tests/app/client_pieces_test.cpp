// The controller's pure pieces: user messages, the device identifier, traffic rates, the
// latency rule, connection parameters, the connection state's texts, the reconnection's
// schedule, the wake watch and the notice queue.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/client/connection_config.h"
#include "app/client/connection_state.h"
#include "app/client/device_id.h"
#include "app/client/notice_queue.h"
#include "app/client/reconnect_schedule.h"
#include "app/client/traffic_sample.h"
#include "app/client/user_messages.h"
#include "app/client/wake_watch.h"
#include "tests/support/run_task.h"

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;

// What the home page says is derived from the state alone: while a start is under way the line
// keeps saying how the last connection ended, while a stop is under way the tunnel still counts,
// and while a lost tunnel comes back the second line says why.
TEST(ConnectionStateTest, EachPhaseEndingAndLossShowsItsTexts) {
    using Phase = ConnectionState::Phase;
    using Ending = ConnectionState::Ending;
    using Loss = ConnectionState::Loss;
    // The third member of a state switches the channel text from established to restored.
    // Connected and Stopping count as connected; active adds Reconnecting to these two; busy holds
    // for Connecting and Stopping only. A reconnection is therefore active but not busy, and a
    // first connect is busy but not yet active.
    const struct {
        ConnectionState state;
        const char* status;
        const char* channel;
        bool connected;
        bool active;
        bool busy;
    } cases[] = {
        {{}, "未启动服务", "安全通道未建立", false, false, false},
        {{Phase::Connecting, Ending::None}, "未启动服务", "安全通道未建立", false, false, true},
        {{Phase::Connected, Ending::None}, "已连接", "安全通道已建立", true, true, false},
        {{Phase::Connected, Ending::Forced, true}, "已连接", "安全通道已恢复", true, true, false},
        {{Phase::Stopping, Ending::None}, "已连接", "安全通道已建立", true, true, true},
        {{Phase::Stopping, Ending::None, true}, "已连接", "安全通道已恢复", true, true, true},
        {{Phase::Reconnecting, Ending::None, false, Loss::ServerNotAnswering},
         "正在重新连接…",
         "服务器无响应，正在自动重连",
         false,
         true,
         false},
        {{Phase::Reconnecting, Ending::None, false, Loss::CoreEnded},
         "正在重新连接…",
         "服务意外退出，正在自动重连",
         false,
         true,
         false},
        {{Phase::Reconnecting, Ending::None, false, Loss::CoreKeepsEnding},
         "正在重新连接…",
         "服务多次意外退出，稍后自动重连",
         false,
         true,
         false},
        {{Phase::Reconnecting, Ending::None, false, Loss::NetworkLost},
         "正在重新连接…",
         "网络已断开，网络恢复后自动重连",
         false,
         true,
         false},
        {{Phase::Reconnecting, Ending::None, false, Loss::WakingUp},
         "正在重新连接…",
         "系统已唤醒，正在恢复连接",
         false,
         true,
         false},
        {ConnectionState::stopped(Ending::UserStop), "未启动服务", "安全通道未建立", false, false,
         false},
        {ConnectionState::stopped(Ending::CoreEnded), "服务已断开", "安全通道未建立", false, false,
         false},
        {ConnectionState::stopped(Ending::ChannelUnusable), "通道不可用，已断开", "安全通道未建立",
         false, false, false},
        {ConnectionState::stopped(Ending::Expired), "账号已过期", "安全通道未建立", false, false,
         false},
        {ConnectionState::stopped(Ending::Forced), "已被管理员强制断开", "安全通道未建立", false,
         false, false},
        {{Phase::Connecting, Ending::Expired}, "账号已过期", "安全通道未建立", false, false, true},
    };
    for (const auto& c : cases) {
        // Five checks share each row, so the trace names the row that failed.
        SCOPED_TRACE(std::string(c.status) + " / " + c.channel);
        EXPECT_EQ(statusText(c.state), QString::fromUtf8(c.status));
        EXPECT_EQ(channelText(c.state), QString::fromUtf8(c.channel));
        EXPECT_EQ(c.state.connected(), c.connected);
        EXPECT_EQ(c.state.active(), c.active);
        EXPECT_EQ(c.state.busy(), c.busy);
    }
}

TEST(ConnectionStateTest, OnlyEndingsTheUserDidNotAskForAreToldOutsideTheWindow) {
    using Ending = ConnectionState::Ending;
    // These four endings reuse the status line as their log text, so changing one text changes
    // both places. The user's own stop has a log text of its own, because its status line is the
    // same as that of a client that never connected.
    for (const Ending told :
         {Ending::CoreEnded, Ending::ChannelUnusable, Ending::Expired, Ending::Forced}) {
        EXPECT_TRUE(endingChangesProtection(told));
        EXPECT_EQ(endingLogText(told), statusText(ConnectionState::stopped(told)));
    }
    EXPECT_FALSE(endingChangesProtection(Ending::UserStop));
    EXPECT_EQ(endingLogText(Ending::UserStop), "安全通道已停止");
}

// The first attempt is at once; then 1, 2, 4, 8 and 15 s for ever; a core that keeps ending
// waits the long pause every time.
TEST(ReconnectScheduleTest, PausesGrowToTheLongestAndNeverEnd) {
    // Default-constructed on purpose: the table pins the default pauses, and changing a default
    // must change it too.
    const ReconnectPauses pauses;  // the product's
    // Being held back overrides the attempt number, even for attempt 0, which would otherwise not
    // wait at all. Attempt 1000 checks that the doubling stops at its limit and does not overflow.
    const struct {
        int attempt;
        bool heldBack;
        std::chrono::milliseconds pause;
    } cases[] = {
        {0, false, 0ms},    {1, false, 1000ms},  {2, false, 2000ms},  {3, false, 4000ms},
        {4, false, 8000ms}, {5, false, 10000ms}, {6, false, 10000ms}, {1000, false, 10000ms},
        {0, true, 60000ms}, {1, true, 60000ms},  {7, true, 60000ms},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pauseBefore(c.attempt, c.heldBack, pauses), c.pause)
            << c.attempt << (c.heldBack ? " held back" : "");
    }
}

TEST(ReconnectScheduleTest, FiveCoreEndsWithinTwoMinutesHoldTheAttemptsBack) {
    using Clock = std::chrono::steady_clock;
    // Times are passed in as arguments, so the test covers minutes without waiting; only the
    // distances from this start matter.
    const Clock::time_point t0;
    // Five ends in a row span four gaps, 4 x 31 s = 124 s, just over the 120 s window.
    CoreEndHistory spread;
    // One end every 31 s: never five within two minutes.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(spread.recordEnd(t0 + i * 31s)) << i;

    // Ends at 0, 10, 20 and 30 s are still one too few. The fifth, at 40 s, counts itself and tips
    // the answer to true.
    CoreEndHistory quick;
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(quick.recordEnd(t0 + i * 10s)) << i;
    EXPECT_TRUE(quick.recordEnd(t0 + 40s));
    // Once the window has passed the old ends no longer count.
    EXPECT_FALSE(quick.recordEnd(t0 + 200s));
}

// A sleep shows as the wall clock running ahead of the steady one; a frozen program, where both
// ran on, or a wall clock set back is none.
TEST(WakeWatchTest, AJumpOfTheWallClockAheadOfTheSteadyOneIsAWake) {
    // The watch reads both clocks through the lambdas below, so changing these variables moves
    // time. The starting values are arbitrary, as only differences count.
    std::chrono::milliseconds wall{1'000'000};
    std::chrono::milliseconds steady{5'000};
    // The hour-long period keeps the watch's own timer out of the test, which calls check()
    // itself; 10 s is the tolerance.
    WakeWatch watch(
        1h, 10s, [&] { return wall; }, [&] { return steady; });
    int wakes = 0;
    QObject::connect(&watch, &WakeWatch::woke, [&] { ++wakes; });
    watch.start();
    // The expected count is a running total. What decides is the wall step minus the steady step:
    // 65 - 5 = 60 s exceeds the tolerance, 14 - 5 = 9 s does not. Each check compares with the one
    // before it, otherwise the minute asleep would be counted again in the next row.
    const struct {
        std::chrono::milliseconds wallStep;
        std::chrono::milliseconds steadyStep;
        int wakes;
    } steps[] = {
        {5s, 5s, 0},     // an ordinary tick
        {65s, 5s, 1},    // a minute asleep
        {60s, 60s, 1},   // frozen for a minute: both clocks ran
        {-30s, 5s, 1},   // the wall clock set back
        {14s, 5s, 1},    // within the tolerance
        {3600s, 1s, 2},  // an hour asleep
    };
    for (const auto& step : steps) {
        // Both clocks move before the check, so it sees them as one step.
        wall += step.wallStep;
        steady += step.steadyStep;
        watch.check();
        EXPECT_EQ(wakes, step.wakes) << step.wallStep.count();
    }
}

// Network errors are looked for first: the first row also contains the configuration text and
// still gets the network message. Matching is case-sensitive, so "socketexception" and "Config"
// fall through to the general text, as does anything unknown.
TEST(UserMessagesTest, FailuresMapToTheFourFriendlyTexts) {
    const QString network = "网络连接失败，请检查网络后重试";
    const QString config = "获取配置失败，请联系管理员";
    const QString other = "操作失败，请稍后重试";
    const struct {
        const char* error;
        QString message;
    } cases[] = {
        {"SocketException: Connection refused (获取配置失败)", network},
        {"TimeoutException: no answer", network},
        {"获取配置失败: 401", config},
        {"bad config", config},
        {"Config", other},  // case-sensitive
        {"未登录", other},
        {"VPN channel: no handler answered connect", other},
        {"socketexception", other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(friendlyOperationError(QString::fromUtf8(c.error)), c.message) << c.error;
}

TEST(UserMessagesTest, RefusedConnectCarriesTheEngineLogsLastNonEmptyLine) {
    // The last line with visible text is used, trimmed of its carriage return; the blank lines
    // after it are skipped.
    EXPECT_EQ(refusedConnectMessage(u"first\nFailed to start: port in use\r\n\n  \n"),
              "VPN 连接未建立：Failed to start: port in use");
    // Without such a line the colon is left out too, so the message never ends in an empty reason.
    EXPECT_EQ(refusedConnectMessage(u" \n\r\n"), "VPN 连接未建立");
    EXPECT_EQ(refusedConnectMessage(u""), "VPN 连接未建立");
}

TEST(DeviceIdTest, CreatedOnceAsThirtyTwoHexDigitsAndAnEmptyStoredTextIsReplaced) {
    // Keeps the test off the user's real settings and is deleted with its contents at the end.
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    QString first;
    {
        // Each block has its own QSettings, whose destructor writes pending changes to the file
        // before the next block opens the same path.
        QSettings settings(path, QSettings::IniFormat);
        // The result is optional; a missing identifier becomes an empty text, which the pattern
        // below rejects.
        first = loadOrCreateDeviceId(settings).value_or("");
    }
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(first).hasMatch())
        << first.toStdString();
    {
        QSettings settings(path, QSettings::IniFormat);
        // The identifier must have been stored under this key, or the next start would create
        // another one.
        EXPECT_EQ(settings.value("device_id").toString(), first);
        EXPECT_EQ(loadOrCreateDeviceId(settings), first);
        // An empty stored text counts as no identifier, so a new one is made rather than an empty
        // one returned.
        settings.setValue("device_id", "");
        const QString replaced = loadOrCreateDeviceId(settings).value_or("");
        EXPECT_EQ(replaced.size(), 32);
        EXPECT_NE(replaced, first);
    }
}

TEST(TrafficRatesTest, KibPerSecondNeverNegativeAndZeroWithoutElapsedTime) {
    const QDateTime t0 = QDateTime::currentDateTime();
    // Samples hold the time, then the downloaded and the uploaded bytes. 4096 bytes in 2 s are
    // 4096 / 1024 / 2 = 2 KiB/s. A counter that falls, 9000 to 10, gives 0 for that direction
    // only, while the other still counts 1124 - 100 = 1024 bytes as 1 KiB/s. Without an earlier
    // sample, or with no time or negative time between the two, both rates are 0.
    const struct {
        std::optional<TrafficSample> previous;
        TrafficSample current;
        double download, upload;
    } cases[] = {
        {std::nullopt, {t0, 5000, 5000}, 0, 0},
        {TrafficSample{t0, 0, 0}, {t0.addMSecs(2000), 4096, 2048}, 2, 1},
        {TrafficSample{t0, 0, 0}, {t0.addMSecs(500), 1024, 0}, 2, 0},
        {TrafficSample{t0, 9000, 100}, {t0.addMSecs(1000), 10, 1124}, 0, 1},
        {TrafficSample{t0, 0, 0}, {t0, 4096, 4096}, 0, 0},
        {TrafficSample{t0, 0, 0}, {t0.addMSecs(-1000), 4096, 4096}, 0, 0},
    };
    for (const auto& c : cases) {
        const TrafficRates rates = trafficRates(c.previous, c.current);
        EXPECT_DOUBLE_EQ(rates.download, c.download);
        EXPECT_DOUBLE_EQ(rates.upload, c.upload);
    }
}

TEST(LatencyRuleTest, WarnsAboveOneHundredFiftyOnly) {
    // The limit itself does not warn: 150 ms is still fine and 151 ms is not. Zero and negative
    // values never warn.
    for (auto [ms, warns] : {std::pair{150, false}, {151, true}, {-1, false}, {0, false}})
        EXPECT_EQ(latencyNeedsWarning(ms), warns) << ms;
}

TEST(ConnectionConfigTest, MembersOfTheWrongTypeCountAsAbsent) {
    // A complete configuration needs a text as vless_url and a non-empty object as wireguard. The
    // route policy is optional: an empty object or an array counts as none and leaves the rest
    // complete.
    const struct {
        const char* answer;
        bool complete;
        bool hasRoutePolicy;
    } cases[] = {
        {R"({"vless_url":"vless://u@h:1","wireguard":{"mtu":1200},"route_policy":{"a":1}})", true,
         true},
        {R"({"vless_url":"vless://u@h:1","wireguard":{"mtu":1200},"route_policy":{}})", true,
         false},
        {R"({"vless_url":"vless://u@h:1","wireguard":{}})", false, false},
        {R"({"vless_url":"vless://u@h:1","wireguard":"text"})", false, false},
        {R"({"vless_url":"vless://u@h:1"})", false, false},
        {R"({"vless_url":7,"wireguard":{"mtu":1200}})", false, false},
        {R"({"vless_url":"vless://u@h:1","wireguard":{"mtu":1}, "route_policy":[1]})", true, false},
    };
    for (const auto& c : cases) {
        // Text that does not parse would give an empty object here, and so an incomplete
        // configuration rather than an error.
        const auto config =
            ConnectionConfig::fromServiceAnswer(QJsonDocument::fromJson(c.answer).object());
        EXPECT_EQ(config.complete(), c.complete) << c.answer;
        EXPECT_EQ(config.routePolicyArgument().has_value(), c.hasRoutePolicy) << c.answer;
    }
}

TEST(NoticeQueueTest, EachMessageShowsForItsTimeInTurnThenTheBarEmpties) {
    NoticeQueue notices(150ms);
    // Each change of the shown text with the time it came, for the order and the gaps checked
    // below.
    QList<QPair<QString, qint64>> shown;
    QElapsedTimer clock;
    clock.start();
    // Connected before the first show(), which puts its message up at once; a later connection
    // would miss that change.
    QObject::connect(&notices, &NoticeQueue::currentChanged, [&] {
        shown.append({notices.current(), clock.elapsed()});
    });
    notices.show("first");
    notices.show("second");
    // A repeated message gets its own turn. The change must be signalled even though the text
    // stays the same, or only three entries would be recorded.
    notices.show("second");
    // Messages that arrive later wait and do not replace the one on show.
    EXPECT_EQ(notices.current(), "first");
    // Waiting runs the event loop that the queue's timing needs. It must succeed before entries 0
    // to 3 are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 4; }, 5000));
    EXPECT_EQ(shown[0].first, "first");
    EXPECT_EQ(shown[1].first, "second");
    EXPECT_EQ(shown[2].first, "second");
    EXPECT_EQ(shown[3].first, "");
    // Only a lower bound is checked, as a busy machine may keep a message up longer. The first
    // message has no earlier change to measure from.
    for (int i = 1; i < 4; ++i)
        EXPECT_GE(shown[i].second - shown[i - 1].second, 150) << i;
}

}  // namespace
}  // namespace vantrel::app
