// The sign-in screen: account and password fields, the remember box, the error banner and
// the sign-in button.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel.App

// The sign-in screen in the main window's frame, with the sidebar disabled.
WindowFrame {
    id: screen
    objectName: "loginScreen"
    required property LoginScreenState loginState
    sidebarEnabled: false
    currentPage: 0

    // The keyboard starts in the first field to fill; a remembered account that arrives while
    // the account field still holds the focus (the window may not be active yet) moves it on to
    // the password.
    function focusFirstField() {
        (screen.loginState.passwordFieldFirst ? passwordField : accountField).forceActiveFocus();
    }
    StackView.onActivated: screen.focusFirstField()
    Connections {
        target: screen.loginState
        function onPasswordFieldFirstChanged() {
            if (accountField.focus)
                screen.focusFirstField();
        }
    }

    // The fields and the button form one centred column; where the window is too short for it,
    // the fields scroll and the button stays below them, on the screen.
    Item {
        id: area
        anchors.fill: parent
        readonly property int buttonGap: 16
        readonly property int bottomRoom: 12

        RevealingFlickable {
            id: scroller
            width: area.width
            contentHeight: column.implicitHeight + 24
            height: Math.max(0, Math.min(contentHeight, area.height - signInButton.height
                                         - area.buttonGap - area.bottomRoom))
            y: Math.max(0, (area.height - height - area.buttonGap - signInButton.height) / 2)

            ColumnLayout {
                id: column
                width: Math.min(340, scroller.width - 48)
                x: (scroller.width - width) / 2
                y: 12
                spacing: 10

                LoginAvatar {
                    Layout.alignment: Qt.AlignHCenter
                }
                ScreenText {
                    objectName: "loginTitle"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    text: qsTr("未登录")
                    font.pixelSize: 24
                    font.bold: true
                }
                ScreenText {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 10
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("身份验证未完成，请登录后使用服务")
                    color: AppPalette.secondaryText
                }
                InputLabel {
                    text: qsTr("账号")
                }
                LoginTextField {
                    id: accountField
                    objectName: "accountField"
                    label: qsTr("账号")
                    placeholderText: qsTr("请输入您的账号")
                    glyph: "person_outline"
                    text: screen.loginState.account
                    onTextEdited: screen.loginState.account = text
                }
                InputLabel {
                    Layout.topMargin: 4
                    text: qsTr("密码")
                }
                LoginTextField {
                    id: passwordField
                    objectName: "passwordField"
                    // Read by the app's own accessible object for password fields.
                    property string accessibleLabel: label
                    label: qsTr("密码")
                    placeholderText: qsTr("请输入密码")
                    glyph: "lock_outline"
                    hideCharacters: !screen.loginState.showPassword
                    // Enter goes on to the sign-in, never to the eye button: a second Enter must
                    // sign in, not show the password to whoever stands behind.
                    enterTarget: signInButton
                    text: screen.loginState.password
                    onTextEdited: screen.loginState.password = text

                    IconButton {
                        objectName: "eyeButton"
                        anchors.centerIn: parent
                        glyph: screen.loginState.eyeGlyph
                        tooltip: screen.loginState.eyeTooltip
                        onClicked: screen.loginState.toggleShowPassword()
                    }
                }
                CheckBox {
                    id: rememberBox
                    objectName: "rememberCheckBox"
                    Layout.leftMargin: -8
                    text: qsTr("记住密码")
                    font.pixelSize: 13
                    onToggled: screen.loginState.rememberPassword = checked
                    Binding on checked {
                        value: screen.loginState.rememberPassword
                    }
                    Accessible.name: text
                    Accessible.onPressAction: screen.loginState.toggleRememberPassword()
                    Accessible.onToggleAction: screen.loginState.toggleRememberPassword()
                    Keys.onReturnPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onEnterPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                }
                ErrorBanner {
                    id: errorBanner
                    objectName: "errorBanner"
                    visible: screen.loginState.errorMessage.length > 0
                    message: screen.loginState.errorMessage
                    // Just above the button: a short window scrolls to show why the sign-in failed.
                    onVisibleChanged: if (visible) scroller.revealSoon(errorBanner)
                }
            }
        }

        PrimaryActionButton {
            id: signInButton
            objectName: "signInButton"
            x: column.x
            y: scroller.y + scroller.height + area.buttonGap
            width: column.width
            glyph: "power_settings_new"
            text: screen.loginState.signInLabel
            busy: screen.loginState.busy
            enabled: !screen.loginState.busy
            onClicked: screen.loginState.login()
        }
    }
}
