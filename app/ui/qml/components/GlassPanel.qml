// The rounded panel that groups the pages' content.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

// A rounded panel on the surface colour with a hairline border and a soft shadow.
Item {
    id: panel
    default property alias content: column.data
    property int spacing: 16
    property int padding: spacing
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 2 * padding

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: 14
        color: AppPalette.panelShadow
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: AppPalette.surface
        border.color: AppPalette.hairline
        border.width: 1
    }
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: panel.padding
        spacing: panel.spacing > 0 ? 10 : 0
    }
}
