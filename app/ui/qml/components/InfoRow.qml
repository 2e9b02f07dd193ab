// A label and value row of the home page's account panel, with an optional status badge;
// a value cut short reads whole on hover.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

RowLayout {
    id: row
    property string label
    property string value
    property string valueName
    property string badgeText
    property bool badgePositive: true
    Layout.fillWidth: true
    spacing: 8
    ScreenText {
        Layout.preferredWidth: 76
        Layout.minimumWidth: 76
        Layout.maximumWidth: 76
        text: row.label
        color: AppPalette.secondaryText
    }
    ScreenText {
        id: valueText
        objectName: row.valueName
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        text: row.value
        font.pixelSize: 14
        font.bold: true
        elide: Text.ElideRight
        // A value cut short (a long account name) reads whole on hover.
        HoverHandler {
            id: hover
        }
        ThemedToolTip {
            visible: hover.hovered && valueText.truncated
            text: row.value
        }
    }
    StatusBadge {
        Layout.minimumWidth: implicitWidth
        visible: row.badgeText.length > 0
        text: row.badgeText
        positive: row.badgePositive
    }
}
