// A page entry of the sidebar.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel.App

// One navigation entry: glyph and label in one row; outline glyph, or filled, accent and tinted
// when selected.
AbstractButton {
    id: button
    property string glyph
    property string selectedGlyph
    property bool selected: false
    Layout.fillWidth: true
    implicitHeight: 42
    hoverEnabled: enabled
    focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
    Accessible.role: Accessible.PageTab
    // Kept by the app's accessible object: the button would reset the attached role to its own.
    readonly property int accessibleRole: Accessible.PageTab
    Accessible.name: text
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    readonly property color tint: selected ? AppPalette.accent
                                           : (enabled ? AppPalette.secondaryText : AppPalette.muted)

    background: Rectangle {
        radius: 12
        color: button.selected ? AppPalette.withOpacity(AppPalette.accent, AppPalette.accentTint)
                               : (button.hovered ? AppPalette.withOpacity(AppPalette.secondaryText, 0.08)
                                                 : "transparent")
        border.color: button.visualFocus ? AppPalette.accent : "transparent"
        border.width: 1
    }
    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight
        Row {
            anchors.centerIn: parent
            spacing: 6
            SidebarGlyph {
                objectName: "sidebarGlyph"
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                name: button.selected ? button.selectedGlyph : button.glyph
                color: button.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: button.tint
                font.pixelSize: 13
                font.bold: button.selected
                Accessible.ignored: true
            }
        }
    }
}
