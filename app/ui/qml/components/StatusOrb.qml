// The home page's connection picture beside the status text.
import QtQuick
import Vantrel.App

// Rings behind a disc: accent with a check mark when connected, a faded accent with a turning
// arrow while the tunnel is coming back, grey with a cross otherwise.
Item {
    id: orb
    property bool connected: false
    property bool reconnecting: false
    implicitWidth: 148
    implicitHeight: 148
    Accessible.ignored: true
    RingPainter {
        anchors.fill: parent
        ringColor: orb.connected || orb.reconnecting ? AppPalette.accent : AppPalette.secondaryText
        active: orb.connected
        dark: ThemeMode.dark
    }
    Rectangle {
        anchors.centerIn: parent
        width: 76
        height: 76
        radius: 38
        color: orb.connected ? AppPalette.accent
                             : (orb.reconnecting ? AppPalette.withOpacity(AppPalette.accent, 0.55)
                                                 : AppPalette.withOpacity(AppPalette.secondaryText, 0.45))
        Glyph {
            anchors.centerIn: parent
            name: orb.connected ? "check" : (orb.reconnecting ? "sync" : "close")
            color: orb.connected || orb.reconnecting ? "#FFFFFF" : AppPalette.contentBackground
            font.pixelSize: 40
        }
    }
}
