// What the pages show for the controller's values, and the sign-in error texts.
#include <gtest/gtest.h>

#include "app/ui/home_page_texts.h"
#include "app/ui/login_error_text.h"
#include "app/ui/ring_painter.h"
#include "app/ui/security_rows.h"

namespace vantrel::app {
namespace {

// Feeds plain values to the functions behind the pages and compares the texts they return, with no
// window or controller involved. Here each set of figures is copied from an earlier one and
// changed in a few fields, so a case differs just in what it tests. The stopped set carries a
// rate, a latency and a total on purpose: while connected is false they must not show.
TEST(HomePageTexts, FollowConnectionAndFigures) {
    HomePageFigures stopped;
    stopped.downloadRate = 55;
    stopped.latencyMs = 20;
    stopped.downlinkTotal = 4096;
    HomePageFigures connected = stopped;
    connected.connected = true;
    // Rates are rounded to one decimal: 99.95 becomes "100.0" and keeps its decimal.
    connected.uploadRate = 99.95;
    HomePageFigures noLatency = connected;
    // A negative latency means that none is known and shows as "--".
    noLatency.latencyMs = -1;
    HomePageFigures zeroLatency = connected;
    // Zero is a real measurement and must show as "0 ms", not as unknown.
    zeroLatency.latencyMs = 0;
    // With the download total at zero as well, there is nothing to add up and the totals line is
    // hidden.
    zeroLatency.downlinkTotal = 0;

    const struct {
        const char* name;
        HomePageFigures figures;
        const char* down;
        const char* up;
        const char* latency;
        const char* totals;  // "" when the line is hidden
    } cases[] = {
        // One form for every rate, also the zero of a stopped service.
        {"stopped", stopped, "0.0 KB/s", "0.0 KB/s", "-- ms", ""},
        {"connected", connected, "55.0 KB/s", "100.0 KB/s", "20 ms",
         "累计：下载 4.0 KB / 上传 0 KB"},
        {"no latency", noLatency, "55.0 KB/s", "100.0 KB/s", "-- ms",
         "累计：下载 4.0 KB / 上传 0 KB"},
        {"zero latency, no totals", zeroLatency, "55.0 KB/s", "100.0 KB/s", "0 ms", ""},
    };
    for (const auto& c : cases) {
        const HomePageTexts t = homePageTexts(c.figures);
        EXPECT_EQ(t.downloadText.toStdString(), c.down) << c.name;
        EXPECT_EQ(t.uploadText.toStdString(), c.up) << c.name;
        EXPECT_EQ(t.latencyText.toStdString(), c.latency) << c.name;
        EXPECT_EQ(t.totalsVisible, *c.totals != 0) << c.name;
        EXPECT_EQ(t.totalsText.toStdString(), c.totals) << c.name;
    }
}

TEST(HomePageTexts, ActionButtonHasThreeStates) {
    // Busy outranks connected: both busy rows expect the same label, no glyph and a disabled
    // button, whether the service is starting or stopping.
    const struct {
        bool connected;
        bool busy;
        const char* label;
        const char* glyph;
        bool enabled;
    } cases[] = {
        {false, false, "启动服务", "play_arrow", true},
        {true, false, "停止服务", "power_settings_new", true},
        {true, true, "操作中...", "", false},
        {false, true, "操作中...", "", false},
    };
    for (const auto& c : cases) {
        HomePageFigures f;
        f.connected = c.connected;
        f.busy = c.busy;
        const HomePageTexts t = homePageTexts(f);
        EXPECT_EQ(t.actionLabel.toStdString(), c.label);
        EXPECT_EQ(t.actionGlyph.toStdString(), c.glyph);
        EXPECT_EQ(t.actionEnabled, c.enabled);
    }
}

TEST(HomePageTexts, ExpiryBadgeAndLocationPill) {
    // Untouched figures stand for an account without a known expiry date: the date shows as "--"
    // and the badge still reads as valid.
    HomePageFigures f;
    HomePageTexts t = homePageTexts(f);
    EXPECT_EQ(t.expiryText, "--");
    EXPECT_EQ(t.badgeText, "有效");
    EXPECT_TRUE(t.badgePositive);
    EXPECT_EQ(t.locationText, "出口位置未知");

    f.expiryDate = "2026-08-01";
    // The badge follows the days remaining, not the date text, so -1 turns it to expired.
    f.daysRemaining = -1;
    // The place is shown on the strength of this flag together with the text, and the text is
    // passed through unchanged, double spaces included.
    f.hasOutletLocation = true;
    f.outletLocationText = "Tokyo  ·  JP";
    t = homePageTexts(f);
    EXPECT_EQ(t.expiryText, "2026-08-01");
    EXPECT_EQ(t.badgeText, "过期");
    EXPECT_FALSE(t.badgePositive);
    EXPECT_EQ(t.locationText, "Tokyo  ·  JP");

    f.locationLoading = true;  // a new lookup hides the known place
    EXPECT_EQ(homePageTexts(f).locationText, "正在获取出口位置");
}

TEST(SecurityRows, FollowTheConnectedFlag) {
    for (const bool connected : {false, true}) {
        const auto rows = securityRows(connected);
        // Asserted rather than expected, because the lines below index the rows directly.
        ASSERT_EQ(rows.size(), 4);
        EXPECT_EQ(rows[0].title, "连接加密");
        EXPECT_EQ(rows[1].title, "DNS 保护");
        EXPECT_EQ(rows[2].title, "流量保护");
        EXPECT_EQ(rows[3].title, "设备状态");
        // The first three rows share one pair of status words. The fourth, the device state, has
        // its own and is checked separately.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rows[i].status, connected ? "已启用" : "待启用");
            EXPECT_EQ(rows[i].active, connected);
        }
        EXPECT_EQ(rows[3].status, connected ? "正常" : "未连接");
        EXPECT_EQ(rows[3].description, connected ? "未检测到风险，您的设备当前状态良好。"
                                                 : "服务未启动，连接后将进行通道状态检查。");
    }
}

// Off, no row and no statement says a protection is on; on, the rows and the statement say so.
TEST(SecurityRows, DescriptionsAndStatementClaimNothingWhileDisconnected) {
    // The texts are written out for both states, so a wording that fits just one of them cannot
    // slip into the other. The fourth row is missing here because the test above covers its
    // description.
    const struct {
        bool connected;
        const char* encryption;
        const char* dns;
        const char* traffic;
        const char* statement;
    } cases[] = {
        {false, "连接后采用 VLESS + REALITY 安全协议，保障所有数据传输安全。",
         "连接后启用安全 DNS 路由，防止 DNS 劫持，保护您的隐私安全。",
         "连接后所有流量经过安全通道传输，防止数据泄露与监听。",
         "连接后，您的连接由 Vantrel 安全服务保护。"},
        {true, "采用 VLESS + REALITY 安全协议，保障所有数据传输安全。",
         "安全 DNS 路由已启用，防止 DNS 劫持，保护您的隐私安全。",
         "所有流量经过安全通道传输，防止数据泄露与监听。", "您的连接由 Vantrel 安全服务保护。"},
    };
    for (const auto& c : cases) {
        const auto rows = securityRows(c.connected);
        EXPECT_EQ(rows[0].description.toStdString(), c.encryption);
        EXPECT_EQ(rows[1].description.toStdString(), c.dns);
        EXPECT_EQ(rows[2].description.toStdString(), c.traffic);
        const SecurityStatement statement = securityStatement(c.connected);
        EXPECT_EQ(statement.firstLine.toStdString(), c.statement);
        // The second line is the same in both states; the first line and the active flag carry the
        // difference.
        EXPECT_EQ(statement.secondLine,
                  "我们采用多重安全机制，持续为您提供稳定可靠的安全连接体验。");
        EXPECT_EQ(statement.active, c.connected);
    }
}

TEST(FriendlyLoginError, ChoosesByTheFailureText) {
    // The cases cover three outcomes: a 401 or 403 in the text blames the name or password, a
    // connection or timeout text blames the network, and the rest, such as 500 or no text at all,
    // gets the general message. "SocketException 401" fits the first two, which fixes their order.
    const struct {
        const char* failure;
        const char* message;
    } cases[] = {
        {"登录失败: 401", "用户名或密码错误"},
        {"登录失败: 403", "用户名或密码错误"},
        {"SocketException: Connection refused", "无法连接服务器，请检查网络"},
        {"Connection refused", "无法连接服务器，请检查网络"},
        {"Network is unreachable", "无法连接服务器，请检查网络"},
        {"TimeoutException after 10 s", "无法连接服务器，请检查网络"},
        {"登录失败: 500", "登录失败，请稍后重试"},
        {"SocketException 401", "用户名或密码错误"},  // the status rules come first
        {"", "登录失败，请稍后重试"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(friendlyLoginError(c.failure).toStdString(), c.message) << c.failure;
}

TEST(RingsFor, ReplaceTheOpacityByThemeAndActivity) {
    // The first argument is the dark theme and the second the active state. Rings come from the
    // outside in, each radius 11 smaller than the one before: 72, 61, 50.
    const auto lightIdle = ringsFor(false, false);
    EXPECT_EQ(lightIdle[0].radius, 72);
    EXPECT_EQ(lightIdle[1].radius, 61);
    EXPECT_EQ(lightIdle[2].radius, 50);
    EXPECT_EQ(lightIdle[2].strokeWidth, 6);
    // Opacities are fractions, so they are compared with a tolerance for floating-point rounding,
    // unlike the radii above.
    EXPECT_DOUBLE_EQ(lightIdle[0].opacity, 0.12);
    EXPECT_DOUBLE_EQ(lightIdle[2].opacity, 0.82);
    const auto darkActive = ringsFor(true, true);
    EXPECT_DOUBLE_EQ(darkActive[1].opacity, 0.20);
    EXPECT_DOUBLE_EQ(darkActive[2].opacity, 0.96);
}

}  // namespace
}  // namespace vantrel::app
