// The modal box that reports a failed log export.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel.App

// Why the log could not be exported. Stays until the user dismisses it ("确定" or Escape), then
// gives the focus back to where it was.
Popup {
    id: box
    objectName: "exportFailureBox"
    property string reason
    // Takes the focus back once the box is dismissed.
    property Item returnFocusTo

    function show(why: string) {
        reason = why;
        open();
    }

    // The popup's own window on the accessibility bus takes this name. Qt 6.4 warns that
    // Accessible belongs on an Item, yet reads a popup's name from here (later versions too).
    Accessible.name: qsTr("导出日志失败")
    // Over the whole window, not the small button that declares it.
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(400, (parent ? parent.width : 440) - 40)
    padding: 20
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    Overlay.modal: Rectangle {
        color: AppPalette.withOpacity("#000000", ThemeMode.dark ? 0.4 : 0.18)
    }
    background: PopupSurface {
        radius: 12
    }
    onClosed: if (returnFocusTo) returnFocusTo.forceActiveFocus(Qt.TabFocusReason)

    contentItem: ColumnLayout {
        spacing: 12
        Accessible.role: Accessible.AlertMessage
        Accessible.name: qsTr("导出日志失败：%1").arg(box.reason)
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Glyph {
                name: "error_outline"
                color: AppPalette.errorText
                font.pixelSize: 22
            }
            ScreenText {
                objectName: "exportFailureTitle"
                Layout.fillWidth: true
                text: qsTr("导出日志失败")
                font.pixelSize: 15
                font.bold: true
            }
        }
        ScreenText {
            objectName: "exportFailureReason"
            Layout.fillWidth: true
            text: box.reason
            color: AppPalette.secondaryText
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        PrimaryActionButton {
            objectName: "exportFailureOk"
            // Takes the focus as the box opens: Enter, Space or Escape dismisses it.
            focus: true
            Layout.fillWidth: false
            Layout.alignment: Qt.AlignRight
            implicitWidth: 96
            implicitHeight: 38
            text: qsTr("确定")
            onClicked: box.close()
        }
    }
}
