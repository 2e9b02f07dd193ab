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
        text: row.label
        color: AppPalette.secondaryText
    }
    ScreenText {
        objectName: row.valueName
        Layout.fillWidth: true
        text: row.value
        font.pixelSize: 14
        font.bold: true
        elide: Text.ElideRight
    }
    StatusBadge {
        visible: row.badgeText.length > 0
        text: row.badgeText
        positive: row.badgePositive
    }
}
