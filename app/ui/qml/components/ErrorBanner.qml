// The sign-in screen's error banner: a warning glyph and the message in a red-rimmed box,
// read out as an alert.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

Rectangle {
    property alias message: messageText.text
    Layout.fillWidth: true
    implicitHeight: messageText.implicitHeight + 20
    radius: 10
    color: AppPalette.errorBackground
    border.color: AppPalette.errorText
    border.width: 1
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message
    Accessible.ignored: message.length === 0
    Row {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8
        Glyph {
            name: "error_outline"
            color: AppPalette.errorText
            font.pixelSize: 18
            anchors.verticalCenter: parent.verticalCenter
        }
        ScreenText {
            id: messageText
            objectName: "errorBannerText"
            width: parent.width - 26
            anchors.verticalCenter: parent.verticalCenter
            color: AppPalette.errorText
            wrapMode: Text.Wrap
        }
    }
}
