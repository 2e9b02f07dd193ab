// The log page's detail box for one entry, opened from its row.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel.App

// One log entry whole: time, level and the full message, wrapped and selectable for copying.
// Opened by a click, Enter or Space on a row; Escape or a click outside closes it, and the
// focus goes back to the row it came from.
Popup {
    id: detail
    objectName: "logEntryDetail"
    property string timeText
    property string level
    property string message
    // The row that opened the box, given the focus back as it closes.
    property Item origin

    function show(time: string, entryLevel: string, text: string, from: Item) {
        timeText = time;
        level = entryLevel;
        message = text;
        origin = from;
        open();
    }

    onClosed: if (origin) origin.forceActiveFocus(Qt.TabFocusReason)

    // The popup's own window on the accessibility bus takes this name. Qt 6.4 warns that
    // Accessible belongs on an Item, yet reads a popup's name from here (later versions too).
    Accessible.name: qsTr("日志详情")
    anchors.centerIn: Overlay.overlay
    width: Math.min(480, (parent ? parent.width : 480) - 40)
    padding: 16
    focus: true
    modal: true
    // The page dims a little behind it, so the box stands apart in the light theme too.
    Overlay.modal: Rectangle {
        color: AppPalette.withOpacity("#000000", ThemeMode.dark ? 0.4 : 0.18)
    }
    background: PopupSurface {
        objectName: "logEntryDetailBackground"
        radius: 12
    }
    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            LevelChip {
                level: detail.level
            }
            ScreenText {
                Layout.fillWidth: true
                text: detail.timeText
                color: AppPalette.secondaryText
                font.pixelSize: 12
            }
            IconButton {
                objectName: "closeLogEntryDetail"
                glyph: "close"
                tooltip: qsTr("关闭")
                onClicked: detail.close()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppPalette.hairline
            Accessible.ignored: true
        }
        TextEdit {
            objectName: "logEntryDetailMessage"
            // Takes the focus as the box opens, for a screen reader to read and the keys to
            // select.
            focus: true
            Layout.fillWidth: true
            text: detail.message
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            // At word boundaries; inside a word only where one is longer than a line (core
            // lines hold long paths and addresses without spaces).
            wrapMode: TextEdit.Wrap
            activeFocusOnTab: true
            font.pixelSize: 13
            color: AppPalette.primaryText
            selectionColor: AppPalette.accent
            selectedTextColor: "#FFFFFF"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
