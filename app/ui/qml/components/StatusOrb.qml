import QtQuick
import Vantrel.App

// Rings behind a disc: accent with a check mark when connected, grey with a cross otherwise.
Item {
    id: orb
    property bool connected: false
    implicitWidth: 148
    implicitHeight: 148
    Accessible.ignored: true
    RingPainter {
        anchors.fill: parent
        ringColor: orb.connected ? AppPalette.accent : AppPalette.secondaryText
        active: orb.connected
        dark: ThemeMode.dark
    }
    Rectangle {
        anchors.centerIn: parent
        width: 76
        height: 76
        radius: 38
        color: orb.connected ? AppPalette.accent
                             : AppPalette.withOpacity(AppPalette.secondaryText, 0.45)
        Glyph {
            anchors.centerIn: parent
            name: orb.connected ? "check" : "close"
            color: orb.connected ? "#FFFFFF" : AppPalette.contentBackground
            font.pixelSize: 40
        }
    }
}
