// The picture above the sign-in screen's title.
import QtQuick
import Vantrel.App

// Muted rings around an account glyph, a little fainter in the light theme.
Item {
    implicitWidth: 148
    implicitHeight: 148
    opacity: AppPalette.avatarOpacity
    Accessible.ignored: true
    RingPainter {
        anchors.fill: parent
        ringColor: AppPalette.muted
        active: false
        dark: ThemeMode.dark
    }
    Glyph {
        anchors.centerIn: parent
        name: "account_circle"
        color: AppPalette.muted
        font.pixelSize: 84
    }
}
