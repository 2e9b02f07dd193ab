// The button that switches between the light and the dark theme.
import QtQuick
import QtQuick.Controls
import Vantrel.App

// Small raised button: moon in the dark theme, sun in the light; the tooltip names the other.
AbstractButton {
    id: button
    objectName: "themeToggle"
    implicitWidth: 36
    implicitHeight: 36
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    text: ThemeMode.toggleTooltip
    Accessible.role: Accessible.Button
    Accessible.name: ThemeMode.toggleTooltip
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    onClicked: ThemeMode.toggleTheme()

    ThemedToolTip {
        objectName: "themeToggleToolTip"
        visible: button.hovered || button.visualFocus
        text: ThemeMode.toggleTooltip
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: -1
            radius: 10
            color: AppPalette.panelShadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: AppPalette.surface
            border.color: button.visualFocus ? AppPalette.accent : AppPalette.hairline
        }
    }
    contentItem: Glyph {
        name: ThemeMode.toggleGlyph
        color: ThemeMode.dark ? AppPalette.primaryText : AppPalette.accent
    }
}
