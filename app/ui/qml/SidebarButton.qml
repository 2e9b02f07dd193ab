import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel.App

// One navigation entry: glyph over label; accent and tinted when selected.
AbstractButton {
    id: button
    property string glyph
    property string selectedGlyph
    property bool selected: false
    Layout.fillWidth: true
    implicitHeight: 64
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
    contentItem: Column {
        spacing: 2
        topPadding: 8
        Glyph {
            anchors.horizontalCenter: parent.horizontalCenter
            name: button.selected ? button.selectedGlyph : button.glyph
            color: button.tint
            font.pixelSize: 24
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: button.text
            color: button.tint
            font.pixelSize: 12
            font.bold: button.selected
            Accessible.ignored: true
        }
    }
}
