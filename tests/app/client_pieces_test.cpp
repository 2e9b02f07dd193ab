// The controller's pure pieces: user messages, the device identifier, traffic rates, the
// latency rule, connection parameters, the connection state's texts and the notice queue.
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
#include "app/client/traffic_sample.h"
#include "app/client/user_messages.h"
#include "tests/support/run_task.h"

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;

// What the home page says is derived from the state alone: while a start is under way the line
// keeps saying how the last connection ended, while a stop is under way the tunnel still counts.
TEST(ConnectionStateTest, EachPhaseAndEndingShowsItsTexts) {
    using Phase = ConnectionState::Phase;
    using Ending = ConnectionState::Ending;
    const struct {
        ConnectionState state;
        const char* status;
        const char* channel;
        bool connected;
        bool busy;
    } cases[] = {
        {{}, "未启动服务", "安全通道未建立", false, false},
        {{Phase::Connecting, Ending::None}, "未启动服务", "安全通道未建立", false, true},
        {{Phase::Connected, Ending::None}, "已连接", "安全通道已建立", true, false},
        {{Phase::Connected, Ending::Forced, true}, "已连接", "安全通道已恢复", true, false},
        {{Phase::Recovering, Ending::None},
         "正在恢复通道",
         "检测到通道不可用，正在自动重拨一次",
         true,
         true},
        {{Phase::Stopping, Ending::None}, "已连接", "安全通道已建立", true, true},
        {{Phase::Stopping, Ending::None, true}, "已连接", "安全通道已恢复", true, true},
        {ConnectionState::stopped(Ending::UserStop), "未启动服务", "安全通道未建立", false, false},
        {ConnectionState::stopped(Ending::CoreEnded), "服务已断开", "安全通道未建立", false, false},
        {ConnectionState::stopped(Ending::ChannelUnusable), "通道不可用，已断开", "安全通道未建立",
         false, false},
        {ConnectionState::stopped(Ending::Expired), "账号已过期", "安全通道未建立", false, false},
        {ConnectionState::stopped(Ending::Forced), "已被管理员强制断开", "安全通道未建立", false,
         false},
        {{Phase::Connecting, Ending::Expired}, "账号已过期", "安全通道未建立", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(statusText(c.state), QString::fromUtf8(c.status));
        EXPECT_EQ(channelText(c.state), QString::fromUtf8(c.channel));
        EXPECT_EQ(c.state.connected(), c.connected);
        EXPECT_EQ(c.state.busy(), c.busy);
    }
}

TEST(ConnectionStateTest, OnlyEndingsTheUserDidNotAskForAreToldOutsideTheWindow) {
    using Ending = ConnectionState::Ending;
    for (const Ending told :
         {Ending::CoreEnded, Ending::ChannelUnusable, Ending::Expired, Ending::Forced}) {
        EXPECT_TRUE(endingChangesProtection(told));
        EXPECT_EQ(endingLogText(told), statusText(ConnectionState::stopped(told)));
    }
    EXPECT_FALSE(endingChangesProtection(Ending::UserStop));
    EXPECT_EQ(endingLogText(Ending::UserStop), "安全通道已停止");
}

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
    EXPECT_EQ(refusedConnectMessage(u"first\nFailed to start: port in use\r\n\n  \n"),
              "VPN 连接未建立：Failed to start: port in use");
    EXPECT_EQ(refusedConnectMessage(u" \n\r\n"), "VPN 连接未建立");
    EXPECT_EQ(refusedConnectMessage(u""), "VPN 连接未建立");
}

TEST(DeviceIdTest, CreatedOnceAsThirtyTwoHexDigitsAndAnEmptyStoredTextIsReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    QString first;
    {
        QSettings settings(path, QSettings::IniFormat);
        first = loadOrCreateDeviceId(settings).value_or("");
    }
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(first).hasMatch())
        << first.toStdString();
    {
        QSettings settings(path, QSettings::IniFormat);
        EXPECT_EQ(settings.value("device_id").toString(), first);
        EXPECT_EQ(loadOrCreateDeviceId(settings), first);
        settings.setValue("device_id", "");
        const QString replaced = loadOrCreateDeviceId(settings).value_or("");
        EXPECT_EQ(replaced.size(), 32);
        EXPECT_NE(replaced, first);
    }
}

TEST(TrafficRatesTest, KibPerSecondNeverNegativeAndZeroWithoutElapsedTime) {
    const QDateTime t0 = QDateTime::currentDateTime();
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
    for (auto [ms, warns] : {std::pair{150, false}, {151, true}, {-1, false}, {0, false}})
        EXPECT_EQ(latencyNeedsWarning(ms), warns) << ms;
}

TEST(ConnectionConfigTest, MembersOfTheWrongTypeCountAsAbsent) {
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
        const auto config =
            ConnectionConfig::fromServiceAnswer(QJsonDocument::fromJson(c.answer).object());
        EXPECT_EQ(config.complete(), c.complete) << c.answer;
        EXPECT_EQ(config.routePolicyArgument().has_value(), c.hasRoutePolicy) << c.answer;
    }
}

TEST(NoticeQueueTest, EachMessageShowsForItsTimeInTurnThenTheBarEmpties) {
    NoticeQueue notices(150ms);
    QList<QPair<QString, qint64>> shown;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&notices, &NoticeQueue::currentChanged, [&] {
        shown.append({notices.current(), clock.elapsed()});
    });
    notices.show("first");
    notices.show("second");
    notices.show("second");
    EXPECT_EQ(notices.current(), "first");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 4; }, 5000));
    EXPECT_EQ(shown[0].first, "first");
    EXPECT_EQ(shown[1].first, "second");
    EXPECT_EQ(shown[2].first, "second");
    EXPECT_EQ(shown[3].first, "");
    for (int i = 1; i < 4; ++i)
        EXPECT_GE(shown[i].second - shown[i - 1].second, 150) << i;
}

}  // namespace
}  // namespace vantrel::app
