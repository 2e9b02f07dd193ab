#include "tray_menu.h"

#include <QImage>
#include <QPixmap>

namespace vantrel::host {

QList<TrayMenuItem> trayMenuItems(bool connected, bool startsWithSession) {
    return {
        {false, TrayCommand::ShowWindow, QStringLiteral("显示窗口"), true},
        {true},
        {false, TrayCommand::ConnectVpn, QStringLiteral("连接 VPN"), !connected},
        {false, TrayCommand::Disconnect, QStringLiteral("断开连接"), connected},
        {true},
        {false, TrayCommand::StartWithSession, QStringLiteral("开机自动启动"), true, true,
         startsWithSession},
        {true},
        {false, TrayCommand::Exit, QStringLiteral("退出"), true},
    };
}

QString autostartFailureText(bool enabling) {
    return enabling ? QStringLiteral("无法设置开机自动启动")
                    : QStringLiteral("无法取消开机自动启动");
}

QString trayTip(bool connected) {
    return QStringLiteral("Vantrel VPN — ") +
           (connected ? QStringLiteral("已连接") : QStringLiteral("未启动服务"));
}

QIcon trayIcon(const QIcon& logo, bool connected) {
    if (connected) return logo;
    QIcon grey;
    for (const QSize& size : logo.availableSizes()) {
        QImage image = logo.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int level = qGray(line[x]);
                line[x] = qRgba(level, level, level, qAlpha(line[x]));
            }
        }
        grey.addPixmap(QPixmap::fromImage(image));
    }
    return grey;
}

}  // namespace vantrel::host
