// One protection on the security page: glyph, title, description and its status.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

RowLayout {
    id: row
    property string glyph
    property color tint
    property string title
    property string description
    property string status
    property bool active: false
    property int index: 0
    Layout.fillWidth: true
    Layout.margins: 16
    spacing: 12
    Rectangle {
        Layout.alignment: Qt.AlignTop
        implicitWidth: 40
        implicitHeight: 40
        radius: 10
        color: AppPalette.withOpacity(row.tint, 0.14)
        Glyph {
            anchors.centerIn: parent
            name: row.glyph
            color: row.tint
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 3
        ScreenText {
            text: row.title
            font.pixelSize: 14
            font.bold: true
        }
        WrappedText {
            objectName: "securityDescription_" + row.index
            Layout.fillWidth: true
            text: row.description
            color: AppPalette.secondaryText
            font.pixelSize: 12
        }
    }
    ScreenText {
        objectName: "securityStatus_" + row.index
        text: row.status
        font.pixelSize: 12
        font.bold: true
        color: row.active ? AppPalette.greenText : AppPalette.secondaryText
    }
    Rectangle {
        implicitWidth: 22
        implicitHeight: 22
        radius: 11
        color: row.active ? AppPalette.successGreen : AppPalette.muted
        Glyph {
            anchors.centerIn: parent
            name: row.active ? "check" : "more_horiz"
            color: "#FFFFFF"
            font.pixelSize: 15
        }
    }
}
