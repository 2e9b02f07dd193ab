// What the tray shows: its menu items for the engine's state, its tip and its icon.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>

namespace vantrel::host {

enum class TrayCommand {
    ShowWindow = 1001,
    ConnectVpn = 1002,
    Disconnect = 1003,
    Exit = 1004,
    StartWithSession = 1005,
};

// Where the tray says the connection is.
enum class TrayState {
    Stopped,
    Reconnecting,  // lost, and being brought back: the user's stop still applies
    Connected,
};

struct TrayMenuItem {
    bool separator = false;
    TrayCommand command = TrayCommand::ShowWindow;
    QString text;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
};

// Top to bottom. While connected or reconnecting "连接 VPN" is greyed, otherwise "断开连接".
// "开机自动启动" is ticked while the program starts with the session.
QList<TrayMenuItem> trayMenuItems(TrayState state, bool startsWithSession);

// Told to the user when the start entry could not be written (`enabling`) or removed.
QString autostartFailureText(bool enabling);

// The tip names the state, so the user sees it without opening the window.
QString trayTip(TrayState state);

// The logo in colour while connected, faded while reconnecting, in grey otherwise.
QIcon trayIcon(const QIcon& logo, TrayState state);

}  // namespace vantrel::host
