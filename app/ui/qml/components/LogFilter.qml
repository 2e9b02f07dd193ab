// The log page's choice of which levels to show.
import QtQuick
import QtQuick.Controls
import Vantrel.App

// The level filter: a drop-down in a small bordered box. Its list is drawn in the app's theme
// (surface, primary text, accent for the choice in effect) rather than the toolkit's.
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
    Accessible.name: qsTr("日志级别")
    Accessible.onPressAction: popup.open()
    background: Rectangle {
        radius: 8
        color: AppPalette.fieldFill
        border.color: box.visualFocus || box.popup.visible ? AppPalette.accent : AppPalette.hairline
    }
    contentItem: Text {
        leftPadding: 10
        text: qsTranslate("LogLevel", box.displayText)
        font: box.font
        color: AppPalette.primaryText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    indicator: Glyph {
        x: box.width - width - 8
        y: (box.height - height) / 2
        name: box.popup.visible ? "expand_less" : "expand_more"
        color: AppPalette.secondaryText
        font.pixelSize: 18
    }
    rightPadding: 30

    // qmllint disable unqualified
    delegate: ItemDelegate {
        id: choice
        required property int index
        required property string modelData
        objectName: "logFilterChoice_" + index
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: 34
        highlighted: box.highlightedIndex === index
        text: qsTranslate("LogLevel", modelData)
        font: box.font
        contentItem: Text {
            leftPadding: 2
            text: choice.text
            font: choice.font
            color: box.currentIndex === choice.index ? AppPalette.accent : AppPalette.primaryText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        background: Rectangle {
            color: choice.highlighted || choice.hovered
                   ? AppPalette.withOpacity(AppPalette.secondaryText, 0.10) : "transparent"
        }
    }
    // qmllint enable unqualified

    popup: Popup {
        objectName: "logFilterPopup"
        y: box.height + 4
        width: box.width
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        padding: 4
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            // Qt 6.4 declares no QML type for the combo box's delegate model; qmllint cannot
            // see the property's type, the engine can.
            // qmllint disable type
            model: box.popup.visible ? box.delegateModel : null
            // qmllint enable type
            currentIndex: box.highlightedIndex
            highlightMoveDuration: 0
        }
        background: PopupSurface {
            objectName: "logFilterPopupBackground"
        }
    }
}
