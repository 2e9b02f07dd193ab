/*
 * Works out the tray's menu, texts and icon from the state passed in. Nothing is stored here, so a
 * change of state shows only once the caller asks again. In both switches Stopped breaks out to
 * the final return.
 */
#include "tray_menu.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>

namespace vantrel::host {
namespace {

// The other fields keep their defaults, so a separator also carries the ShowWindow command; check
// separator before acting on command.
TrayMenuItem separator() {
    TrayMenuItem item;
    item.separator = true;
    return item;
}

}  // namespace

QList<TrayMenuItem> trayMenuItems(TrayState state, bool startsWithSession) {
    const bool connected = state != TrayState::Stopped;
    // The values follow the field order of TrayMenuItem: separator, command, text, enabled,
    // checkable, checked. Items that end at enabled stay uncheckable by default.
    return {
        {false, TrayCommand::ShowWindow, QCoreApplication::translate("TrayMenu", "显示窗口"), true},
        separator(),
        {false, TrayCommand::ConnectVpn, QCoreApplication::translate("TrayMenu", "连接 VPN"),
         !connected},
        {false, TrayCommand::Disconnect, QCoreApplication::translate("TrayMenu", "断开连接"),
         connected},
        separator(),
        {false, TrayCommand::StartWithSession,
         QCoreApplication::translate("TrayMenu", "开机自动启动"), true, true, startsWithSession},
        separator(),
        {false, TrayCommand::Exit, QCoreApplication::translate("TrayMenu", "退出"), true},
    };
}

QString autostartFailureText(bool enabling) {
    return enabling ? QCoreApplication::translate("TrayMenu", "无法设置开机自动启动")
                    : QCoreApplication::translate("TrayMenu", "无法取消开机自动启动");
}

QString trayTip(TrayState state) {
    switch (state) {
        case TrayState::Connected:
            return QCoreApplication::translate("TrayMenu", "Vantrel VPN — 已连接");
        case TrayState::Reconnecting:
            return QCoreApplication::translate("TrayMenu", "Vantrel VPN — 正在重新连接…");
        case TrayState::Stopped:
            break;
    }
    return QCoreApplication::translate("TrayMenu", "Vantrel VPN — 未启动服务");
}

namespace {

// Each pixel through `change`, at every size the logo has.
template <typename Change>
QIcon recoloured(const QIcon& logo, Change change) {
    QIcon icon;
    // A logo that reports no sizes gives an empty icon.
    for (const QSize& size : logo.availableSizes()) {
        // This format keeps each pixel as an unpremultiplied 32-bit value, so a line can be read
        // as QRgb and alpha changed without adjusting the colours.
        QImage image = logo.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = change(line[x]);
        }
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace

QIcon trayIcon(const QIcon& logo, TrayState state) {
    switch (state) {
        case TrayState::Connected:
            return logo;
        case TrayState::Reconnecting:
            // Halving the alpha keeps the logo's shape: 255 becomes 127, and 0 stays 0.
            return recoloured(logo, [](QRgb pixel) {
                return qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel) / 2);
            });
        case TrayState::Stopped:
            break;
    }
    // Grey is a weighted mean, so pure red (255, 0, 0) becomes level 87; alpha is kept, so
    // transparent parts stay transparent.
    return recoloured(logo, [](QRgb pixel) {
        const int level = qGray(pixel);
        return qRgba(level, level, level, qAlpha(pixel));
    });
}

}  // namespace vantrel::host
