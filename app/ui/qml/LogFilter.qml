import QtQuick
import QtQuick.Controls
import Vantrel.App

// The level filter: a drop-down in a small bordered box.
ComboBox {
    id: box
    objectName: "logFilter"
    property string current
    signal chosen(string filter)
    implicitWidth: 118
    implicitHeight: 34
    font.pixelSize: 12
    currentIndex: Math.max(0, model.indexOf(current))
    onActivated: index => {
        const choice = box.model[index];
        if (choice && choice.length > 0) box.chosen(choice);
    }
    Accessible.name: "日志级别"
    Accessible.onPressAction: popup.open()
    background: Rectangle {
        radius: 8
        color: AppPalette.fieldFill
        border.color: box.visualFocus || box.popup.visible ? AppPalette.accent : AppPalette.hairline
    }
}
