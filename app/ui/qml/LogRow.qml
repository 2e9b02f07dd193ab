import QtQuick
import QtQuick.Layouts
import Vantrel.App

// One entry: level dot and time, level chip, message; one line each, cut with an ellipsis.
Item {
    id: row
    required property string timeText
    required property string level
    required property string message
    Layout.fillWidth: true
    implicitHeight: 40
    Accessible.role: Accessible.Row
    Accessible.name: timeText + " " + level + " " + message
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: AppPalette.hairline
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8
        RowLayout {
            Layout.preferredWidth: 148
            Layout.maximumWidth: 148
            spacing: 6
            Rectangle {
                implicitWidth: 6
                implicitHeight: 6
                radius: 3
                color: AppPalette.levelColor(row.level)
            }
            ScreenText {
                Layout.fillWidth: true
                text: row.timeText
                color: AppPalette.secondaryText
                font.pixelSize: 12
                elide: Text.ElideRight
            }
        }
        Item {
            Layout.preferredWidth: 48
            implicitHeight: 20
            LevelChip {
                anchors.verticalCenter: parent.verticalCenter
                level: row.level
            }
        }
        ScreenText {
            Layout.fillWidth: true
            text: row.message
            font.pixelSize: 12
            elide: Text.ElideRight
        }
    }
}
