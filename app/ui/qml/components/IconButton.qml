// A glyph-only button with a themed tooltip of its own.
import QtQuick
import QtQuick.Controls
import Vantrel.App

// A small glyph-only button; its tooltip text is also its accessible name.
AbstractButton {
    id: button
    property string glyph
    property string tooltip
    property color glyphColor: AppPalette.secondaryText
    implicitWidth: 32
    implicitHeight: 32
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    text: tooltip
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
    // A tooltip of its own, in the theme: the shared one keeps the text it had when asked to
    // show, so a press during its delay left the old text up.
    ThemedToolTip {
        objectName: "iconButtonToolTip"
        visible: button.tooltip.length > 0 && (button.hovered || button.visualFocus)
        text: button.tooltip
    }

    background: Rectangle {
        radius: 8
        color: button.hovered ? AppPalette.withOpacity(AppPalette.secondaryText, 0.10) : "transparent"
        border.color: button.visualFocus ? AppPalette.accent : "transparent"
    }
    contentItem: Glyph {
        name: button.glyph
        color: button.glyphColor
    }
}
