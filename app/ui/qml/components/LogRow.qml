// One row of the log table: fixed time and level columns, and the arrow keys between rows.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

// One entry: level dot and time, level chip, message. The time and level columns keep their
// width whatever the message holds, so every row lines up under the table header; only the
// message is cut with an ellipsis, and then shown whole in a tooltip on hover (and in the
// page's detail view on a click, Enter or Space).
// The table is one stop in the Tab order: only its current row takes the focus by Tab, the
// arrows move between rows.
Item {
    id: row
    required property int index
    required property string timeText
    required property string level
    required property string message
    // The row that Tab reaches in the table.
    property bool current: false
    objectName: "logRow_" + index
    // A click, Enter or Space asks for the entry whole.
    signal opened()
    // An arrow key asks for the row `step` rows away (-1 above, +1 below).
    signal moveRequested(int step)
    activeFocusOnTab: current
    Keys.onUpPressed: row.moveRequested(-1)
    Keys.onDownPressed: row.moveRequested(1)
    Keys.onReturnPressed: row.opened()
    Keys.onEnterPressed: row.opened()
    Keys.onSpacePressed: row.opened()
    // The table header uses the same widths; the page sets the level column's for the
    // current language.
    readonly property int timeColumnWidth: 148
    property int levelColumnWidth: 48
    Layout.fillWidth: true
    implicitHeight: 40
    Accessible.role: Accessible.Row
    Accessible.name: timeText + " " + qsTranslate("LogLevel", level) + " " + message
    Accessible.focusable: true
    Accessible.onPressAction: row.opened()
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: AppPalette.hairline
    }
    Rectangle {
        objectName: "logRowFocusRing"
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        radius: 6
        color: "transparent"
        border.color: AppPalette.accent
        border.width: 2
        visible: row.activeFocus && FocusVisibility.keyboard
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8
        RowLayout {
            objectName: "logTimeColumn"
            Layout.preferredWidth: row.timeColumnWidth
            Layout.minimumWidth: row.timeColumnWidth
            Layout.maximumWidth: row.timeColumnWidth
            spacing: 6
            Rectangle {
                implicitWidth: 6
                implicitHeight: 6
                radius: 3
                color: AppPalette.levelColor(row.level)
            }
            ScreenText {
                objectName: "logTimeText"
                Layout.fillWidth: true
                text: row.timeText
                color: AppPalette.secondaryText
                font.pixelSize: 12
                elide: Text.ElideRight
            }
        }
        Item {
            objectName: "logLevelColumn"
            Layout.preferredWidth: row.levelColumnWidth
            Layout.minimumWidth: row.levelColumnWidth
            Layout.maximumWidth: row.levelColumnWidth
            implicitHeight: 20
            LevelChip {
                anchors.verticalCenter: parent.verticalCenter
                level: row.level
            }
        }
        ScreenText {
            id: messageText
            objectName: "logMessageText"
            // Takes what is left, never more: a long message must not push the columns.
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            Layout.minimumWidth: 0
            text: row.message
            font.pixelSize: 12
            elide: Text.ElideRight
        }
    }
    HoverHandler {
        id: hover
    }
    TapHandler {
        onTapped: row.opened()
    }
    ThemedToolTip {
        objectName: "logMessageToolTip"
        visible: hover.hovered && messageText.truncated
        text: row.message
    }
}
