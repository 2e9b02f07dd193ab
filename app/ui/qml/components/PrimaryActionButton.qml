// The main action button: signing in, starting and stopping the connection, confirming a box.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel.App

// The full-width accent button; a spinner replaces the glyph while busy.
Button {
    id: button
    property string glyph
    property bool busy: false
    Layout.fillWidth: true
    implicitHeight: 46
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    background: Rectangle {
        radius: 10
        color: AppPalette.accent
        opacity: button.enabled ? 1.0 : 0.55
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "#FFFFFF"
            opacity: button.pressed ? 0.16 : (button.hovered ? 0.08 : 0)
        }
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.color: AppPalette.accent
            border.width: 2
            opacity: 0.5
            // Kept when a press disables the button and Qt Quick hands the focus back later
            // without a keyboard reason.
            visible: button.visualFocus || (button.activeFocus && FocusVisibility.keyboard)
        }
    }
    contentItem: Item {
        implicitHeight: 24
        Row {
            anchors.centerIn: parent
            spacing: 8
            BusyIndicator {
                objectName: "busySpinner"
                visible: button.busy
                // Spins only where it can be seen: a connect started from the tray waits
                // without drawing.
                running: button.busy && button.Window.visibility !== Window.Hidden
                         && button.Window.visibility !== Window.Minimized
                width: 22
                height: 22
                anchors.verticalCenter: parent.verticalCenter
                Material.accent: "#FFFFFF"
                // The button's own text says it is busy.
                Accessible.ignored: true
            }
            Glyph {
                visible: !button.busy && button.glyph.length > 0
                name: button.glyph
                color: "#FFFFFF"
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: button.text
                color: "#FFFFFF"
                font.pixelSize: 15
                font.bold: true
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
            }
        }
    }
}
