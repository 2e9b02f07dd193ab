import QtQuick
import QtQuick.Layouts
import Vantrel.App

Rectangle {
    id: pill
    property bool connected: false
    property string text
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 30
    radius: 15
    color: AppPalette.surface
    border.color: AppPalette.hairline
    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Glyph {
            name: "location_on"
            color: AppPalette.secondaryText
            font.pixelSize: 16
        }
        ScreenText {
            objectName: "locationText"
            text: pill.text
            color: AppPalette.primaryText
            font.pixelSize: 12
            elide: Text.ElideRight
            Layout.maximumWidth: 200
        }
        Glyph {
            name: "signal_cellular_alt"
            color: pill.connected ? AppPalette.successGreen : AppPalette.muted
            font.pixelSize: 16
        }
    }
}
