// One figure of the home page's network panel: received, sent or latency.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

// Glyph on a tinted disc, label, and the value scaled down (never up) to fit.
ColumnLayout {
    id: tile
    property string glyph
    property string label
    property string value
    property string valueName
    property color tint
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    spacing: 6
    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 36
        implicitHeight: 36
        radius: 18
        color: AppPalette.withOpacity(tile.tint, 0.14)
        Glyph {
            anchors.centerIn: parent
            name: tile.glyph
            color: tile.tint
        }
    }
    ScreenText {
        Layout.alignment: Qt.AlignHCenter
        text: tile.label
        color: AppPalette.secondaryText
        font.pixelSize: 12
    }
    Item {
        Layout.fillWidth: true
        implicitHeight: valueText.implicitHeight
        ScreenText {
            id: valueText
            objectName: tile.valueName
            anchors.centerIn: parent
            text: tile.value
            font.pixelSize: 16
            font.bold: true
            scale: Math.min(1, parent.width / Math.max(1, implicitWidth))
        }
    }
}
