// A log level as a capsule tinted in the level's colour, in the log rows and the entry detail.
import QtQuick
import Vantrel.App

Rectangle {
    id: chip
    property string level
    readonly property color tint: AppPalette.levelColor(level)
    implicitWidth: label.implicitWidth + 14
    implicitHeight: 20
    radius: 10
    color: AppPalette.withOpacity(tint, 0.13)
    ScreenText {
        id: label
        anchors.centerIn: parent
        text: qsTranslate("LogLevel", chip.level)
        color: chip.tint
        font.pixelSize: 11
        font.bold: true
    }
}
