// The main window's notice bar, shown over the footer.
import QtQuick
import Vantrel.App

// One line along the bottom while the controller has a notice to show.
Rectangle {
    id: bar
    objectName: "messageBar"
    property string text
    visible: text.length > 0
    implicitHeight: label.implicitHeight + 20
    radius: 8
    color: ThemeMode.dark ? "#EAF0F6" : "#1F2937"
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text
    // Without a notice there is no alert to read.
    Accessible.ignored: !visible
    ScreenText {
        id: label
        objectName: "messageBarText"
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        verticalAlignment: Text.AlignVCenter
        text: bar.text
        elide: Text.ElideRight
        color: ThemeMode.dark ? "#101827" : "#FFFFFF"
    }
    // The bar holds one line; a longer notice (an engine's last line) reads whole on hover, and
    // stays in the activity log.
    HoverHandler {
        id: hover
    }
    ThemedToolTip {
        objectName: "messageBarToolTip"
        visible: bar.visible && hover.hovered && label.truncated
        text: bar.text
    }
}
