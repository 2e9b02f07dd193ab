// A small green or red capsule beside a value, such as the account's expiry.
import QtQuick
import Vantrel.App

Rectangle {
    id: badge
    property string text
    property bool positive: true
    implicitWidth: label.implicitWidth + 18
    implicitHeight: 22
    radius: 11
    color: positive ? AppPalette.badgeGreenBackground : AppPalette.badgeRedBackground
    ScreenText {
        id: label
        objectName: "statusBadgeText"
        anchors.centerIn: parent
        text: badge.text
        font.pixelSize: 11
        font.bold: true
        color: badge.positive ? AppPalette.badgeGreen : AppPalette.badgeRed
    }
}
