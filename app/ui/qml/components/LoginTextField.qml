// A sign-in field, for the account or the password.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel.App

// Single-line field with a leading glyph and an optional trailing control; Enter moves the
// focus on instead of submitting: to `enterTarget` when given, otherwise to the next control.
TextField {
    id: field
    property string glyph
    property string label
    property bool hideCharacters: false
    property Item enterTarget: null
    default property alias trailing: trailingArea.data
    Layout.fillWidth: true
    implicitHeight: 44
    leftPadding: 40
    rightPadding: trailingArea.children.length > 0 ? 44 : 12
    topPadding: 0
    bottomPadding: 0
    verticalAlignment: TextInput.AlignVCenter
    font.pixelSize: 14
    color: AppPalette.primaryText
    placeholderTextColor: AppPalette.muted
    selectByMouse: true
    echoMode: hideCharacters ? TextInput.Password : TextInput.Normal
    passwordCharacter: "•"
    Accessible.name: label
    Accessible.description: placeholderText
    Keys.onReturnPressed: field.moveOn()
    Keys.onEnterPressed: field.moveOn()

    function moveOn() {
        (field.enterTarget ? field.enterTarget : field.nextItemInFocusChain(true))
            .forceActiveFocus(Qt.TabFocusReason);
    }

    background: Rectangle {
        radius: 10
        color: AppPalette.fieldFill
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? AppPalette.accent : AppPalette.hairline
        Glyph {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: field.glyph
            color: AppPalette.secondaryText
        }
    }
    // Above the text area, so that it gets its own presses.
    Item {
        id: trailingArea
        z: 2
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
    }
}
