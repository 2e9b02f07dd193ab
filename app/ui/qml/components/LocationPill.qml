// The home page's exit-location capsule under the status text.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

// Pin, exit location and signal bars in a capsule that grows with its text. When the layout
// gives it less than that, the text is cut with an ellipsis and shown whole on hover; the
// glyphs keep their room inside the rim.
Rectangle {
    id: pill
    objectName: "locationPill"
    property bool connected: false
    property string text
    // Summed here: a row layout reports the width its text last had, not the text's own.
    implicitWidth: row.anchors.leftMargin + pin.width + Math.ceil(label.implicitWidth)
                   + signal.width + 2 * row.spacing + row.anchors.rightMargin
    implicitHeight: 30
    radius: 15
    color: AppPalette.surface
    border.color: AppPalette.hairline
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 12
        spacing: 6
        Glyph {
            id: pin
            objectName: "locationPin"
            name: "location_on"
            color: AppPalette.secondaryText
            font.pixelSize: 16
        }
        ScreenText {
            id: label
            objectName: "locationText"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: pill.text
            color: AppPalette.primaryText
            font.pixelSize: 12
            elide: Text.ElideRight
        }
        Glyph {
            id: signal
            objectName: "locationSignal"
            name: "signal_cellular_alt"
            color: pill.connected ? AppPalette.successGreen : AppPalette.muted
            font.pixelSize: 16
        }
    }
    HoverHandler {
        id: hover
    }
    ThemedToolTip {
        visible: hover.hovered && label.truncated
        text: pill.text
    }
}
