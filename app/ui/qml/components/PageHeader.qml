// The heading of the security and log pages.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

// Glyph on an accent-tinted tile, then a title and a subtitle.
RowLayout {
    id: header
    property string glyph
    property string title
    property string subtitle
    property bool roundTile: false
    Layout.fillWidth: true
    spacing: 14
    Rectangle {
        implicitWidth: 48
        implicitHeight: 48
        radius: header.roundTile ? 24 : 12
        color: AppPalette.withOpacity(AppPalette.accent, AppPalette.accentTint)
        Glyph {
            anchors.centerIn: parent
            name: header.glyph
            color: AppPalette.accent
            font.pixelSize: 26
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        ScreenText {
            text: header.title
            font.pixelSize: 20
            font.bold: true
        }
        ScreenText {
            Layout.fillWidth: true
            text: header.subtitle
            color: AppPalette.secondaryText
            wrapMode: Text.Wrap
        }
    }
}
