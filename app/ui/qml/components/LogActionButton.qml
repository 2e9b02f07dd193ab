// A button of the log list's header that drops its text where the header is short of room.
import QtQuick
import QtQuick.Controls
import Vantrel.App

// A quiet button of the log list's header: an icon and a short text. Compact, where the header
// lacks room for the text (a longer language, a narrow window), the icon alone, with the text in
// a tooltip and for screen readers.
AbstractButton {
    id: button
    property string glyph
    property bool compact: false
    // The width with its text, whether shown or not: what the header needs to show it.
    readonly property real fullWidth: 18 + 4 + Math.ceil(textMetrics.advanceWidth(text))
                                      + leftPadding + rightPadding
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    implicitHeight: 34
    horizontalPadding: 8
    verticalPadding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
    background: Rectangle {
        radius: 8
        color: button.hovered && button.enabled
               ? AppPalette.withOpacity(AppPalette.secondaryText, 0.08) : "transparent"
        border.color: button.visualFocus ? AppPalette.accent : "transparent"
    }
    contentItem: Row {
        spacing: 4
        opacity: button.enabled ? 1 : 0.5
        Glyph {
            name: button.glyph
            color: AppPalette.secondaryText
            font.pixelSize: 18
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            visible: !button.compact
            text: button.text
            color: AppPalette.secondaryText
            font.pixelSize: 12
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
    }

    FontMetrics {
        id: textMetrics
        font.pixelSize: 12
    }
    ThemedToolTip {
        visible: button.compact && (button.hovered || button.visualFocus)
        text: button.text
    }
}
