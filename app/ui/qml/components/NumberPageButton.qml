// A numbered button of the log page's pagination bar; the current page's is filled with
// the accent.
import QtQuick
import QtQuick.Controls
import Vantrel.App

AbstractButton {
    id: button
    property bool selected: false
    implicitWidth: Math.max(30, implicitContentWidth + 14)
    implicitHeight: 30
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: qsTr("第 %1 页").arg(text)
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    background: Rectangle {
        radius: 8
        color: button.selected ? AppPalette.accent
                               : (button.hovered ? AppPalette.withOpacity(AppPalette.secondaryText, 0.08)
                                                 : "transparent")
        border.color: button.selected || button.visualFocus ? AppPalette.accent : AppPalette.hairline
    }
    contentItem: Text {
        text: button.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 12
        font.bold: true
        color: button.selected ? "#FFFFFF" : AppPalette.primaryText
        Accessible.ignored: true
    }
}
