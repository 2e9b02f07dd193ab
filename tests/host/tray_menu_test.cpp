// The tray's menu, tip and icon for each state of the engine.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "host/tray_menu.h"

namespace vantrel::host {
namespace {

// Six menus are checked, three states times both settings of the start flag, against one table
// whose enabled and checked columns are computed from the loop variables. In Reconnecting, for
// example, connected is true, so the ConnectVpn row expects enabled false and the Disconnect row
// expects true.
TEST(TrayMenuTest, ItemsInOrderWithTheOneThatDoesNotApplyGreyed) {
    for (const TrayState state :
         {TrayState::Connected, TrayState::Reconnecting, TrayState::Stopped}) {
        // A connection coming back can be stopped like one that is up.
        const bool connected = state != TrayState::Stopped;
        for (const bool startsWithSession : {true, false}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(state) << startsWithSession);
            const QList<TrayMenuItem> items = trayMenuItems(state, startsWithSession);
            // Separator rows carry an empty command and placeholder flags; the loop leaves them
            // after comparing the separator flag, so those values are not compared.
            const struct {
                bool separator;
                TrayCommand command;
                const char* text;
                bool enabled;
                bool checkable;
                bool checked;
            } expected[] = {
                {false, TrayCommand::ShowWindow, "显示窗口", true, false, false},
                {true, {}, "", true, false, false},
                {false, TrayCommand::ConnectVpn, "连接 VPN", !connected, false, false},
                {false, TrayCommand::Disconnect, "断开连接", connected, false, false},
                {true, {}, "", true, false, false},
                {false, TrayCommand::StartWithSession, "开机自动启动", true, true,
                 startsWithSession},
                {true, {}, "", true, false, false},
                {false, TrayCommand::Exit, "退出", true, false, false},
            };
            // This has to be an ASSERT: the loop below runs to items.size() and indexes expected
            // with the same i, so a longer menu would read past the table.
            ASSERT_EQ(items.size(), std::size(expected));
            for (int i = 0; i < items.size(); ++i) {
                EXPECT_EQ(items[i].separator, expected[i].separator) << i;
                if (expected[i].separator) continue;
                EXPECT_EQ(items[i].command, expected[i].command) << i;
                EXPECT_EQ(items[i].text, QString::fromUtf8(expected[i].text)) << i;
                EXPECT_EQ(items[i].enabled, expected[i].enabled) << i;
                EXPECT_EQ(items[i].checkable, expected[i].checkable) << i;
                EXPECT_EQ(items[i].checked, expected[i].checked) << i;
            }
        }
    }
    // Pins the numeric value as well as the name, so reordering or renumbering the enum fails
    // here.
    EXPECT_EQ(static_cast<int>(TrayCommand::Exit), 1004);
    EXPECT_EQ(trayTip(TrayState::Connected), "Vantrel VPN — 已连接");
    EXPECT_EQ(trayTip(TrayState::Reconnecting), "Vantrel VPN — 正在重新连接…");
    EXPECT_EQ(trayTip(TrayState::Stopped), "Vantrel VPN — 未启动服务");
}

TEST(TrayMenuTest, TheIconIsTheLogoWhileConnectedFadedWhileReconnectingAndGreyOtherwise) {
    // One flat colour fills the logo, so the pixel at (8, 8) stands for the whole icon.
    QImage orange(16, 16, QImage::Format_ARGB32);
    orange.fill(QColor("#F57C00"));
    const QIcon logo(QPixmap::fromImage(orange));
    const QImage connected = trayIcon(logo, TrayState::Connected).pixmap(16, 16).toImage();
    const QImage coming = trayIcon(logo, TrayState::Reconnecting)
                              .pixmap(16, 16)
                              .toImage()
                              .convertToFormat(QImage::Format_ARGB32);
    const QImage idle = trayIcon(logo, TrayState::Stopped).pixmap(16, 16).toImage();
    EXPECT_EQ(QColor(connected.pixel(8, 8)), QColor("#F57C00"));
    // fromRgba keeps the pixel's alpha; building a QColor straight from the QRgb would set it to
    // 255 and the alpha checks below could not pass.
    const QColor faded = QColor::fromRgba(coming.pixel(8, 8));
    // The logo colour has red 245 and blue 0, while a grey has the two equal, so this tells fading
    // from greying.
    EXPECT_GT(faded.red(), faded.blue());  // still the logo's colour
    EXPECT_LT(faded.alpha(), 255);
    EXPECT_GT(faded.alpha(), 0);
    const QColor grey(idle.pixel(8, 8));
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    EXPECT_EQ(grey.alpha(), 255);
}

}  // namespace
}  // namespace vantrel::host
