// The shared background of the popups and tooltips.
import QtQuick
import Vantrel.App

// The background of the app's popups and tooltips: the theme's surface with a hairline rim,
// lifted off what lies under it as the panels are.
Item {
    property color color: AppPalette.surface
    property int radius: 8
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: parent.radius
        color: AppPalette.panelShadow
    }
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: parent.color
        border.color: AppPalette.hairline
    }
}
