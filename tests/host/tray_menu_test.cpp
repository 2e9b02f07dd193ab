// The tray's menu, tip and icon for each state of the engine.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "host/tray_menu.h"

namespace vantrel::host {
namespace {

TEST(TrayMenuTest, ItemsInOrderWithTheOneThatDoesNotApplyGreyed) {
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        const QList<TrayMenuItem> items = trayMenuItems(connected);
        ASSERT_EQ(items.size(), 6);
        const struct {
            bool separator;
            TrayCommand command;
            const char* text;
            bool enabled;
        } expected[] = {
            {false, TrayCommand::ShowWindow, "显示窗口", true},
            {true, {}, "", true},
            {false, TrayCommand::ConnectVpn, "连接 VPN", !connected},
            {false, TrayCommand::Disconnect, "断开连接", connected},
            {true, {}, "", true},
            {false, TrayCommand::Exit, "退出", true},
        };
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(items[i].separator, expected[i].separator) << i;
            if (expected[i].separator) continue;
            EXPECT_EQ(items[i].command, expected[i].command) << i;
            EXPECT_EQ(items[i].text, QString::fromUtf8(expected[i].text)) << i;
            EXPECT_EQ(items[i].enabled, expected[i].enabled) << i;
        }
        EXPECT_EQ(static_cast<int>(TrayCommand::Exit), 1004);
    }
    EXPECT_EQ(trayTip(true), "Vantrel VPN — 已连接");
    EXPECT_EQ(trayTip(false), "Vantrel VPN — 未启动服务");
}

TEST(TrayMenuTest, TheIconIsTheLogoWhileConnectedAndGreyOtherwise) {
    QImage orange(16, 16, QImage::Format_ARGB32);
    orange.fill(QColor("#F57C00"));
    const QIcon logo(QPixmap::fromImage(orange));
    const QImage connected = trayIcon(logo, true).pixmap(16, 16).toImage();
    const QImage idle = trayIcon(logo, false).pixmap(16, 16).toImage();
    EXPECT_EQ(QColor(connected.pixel(8, 8)), QColor("#F57C00"));
    const QColor grey(idle.pixel(8, 8));
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    EXPECT_EQ(grey.alpha(), 255);
}

}  // namespace
}  // namespace vantrel::host
