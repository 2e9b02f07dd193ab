// The button that switches the interface language.
import QtQuick
import QtQuick.Controls
import Vantrel.App

// Small raised button beside the theme toggle: names the other language, in that language.
AbstractButton {
    id: button
    objectName: "languageToggle"
    implicitWidth: 36
    implicitHeight: 36
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    text: AppLanguage.toggleName
    Accessible.role: Accessible.Button
    Accessible.name: AppLanguage.toggleName
    Accessible.description: qsTr("切换界面语言")
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    onClicked: AppLanguage.toggleLanguage()

    ThemedToolTip {
        objectName: "languageToggleToolTip"
        visible: button.hovered || button.visualFocus
        text: qsTr("切换界面语言：%1").arg(AppLanguage.toggleName)
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: -1
            radius: 10
            color: AppPalette.panelShadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: AppPalette.surface
            border.color: button.visualFocus ? AppPalette.accent : AppPalette.hairline
        }
    }
    contentItem: Text {
        text: AppLanguage.toggleLabel
        color: AppPalette.accent
        font.pixelSize: 13
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }
}
