// The item the host's view loads: the toolkit's theme, and the stack from the sign-in screen
// to the main screen.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantrel.App

// The root: theme of the toolkit's own controls, and the navigation stack that starts with
// the sign-in screen.
Rectangle {
    id: root
    objectName: "rootView"
    required property AppRoot appRoot

    Material.theme: ThemeMode.dark ? Material.Dark : Material.Light
    Material.accent: AppPalette.accent
    Material.primary: AppPalette.accent
    Material.background: AppPalette.surface
    Material.foreground: AppPalette.primaryText
    color: AppPalette.screenBackground
    Behavior on color {
        ColorAnimation { duration: 200 }
    }

    StackView {
        id: stack
        objectName: "navigationStack"
        anchors.fill: parent
        focus: true
        initialItem: loginScreen
    }

    Connections {
        target: root.appRoot
        // By its address, so that the main window's types load only after the sign-in: the
        // first frame needs the sign-in screen alone.
        function onControllerChanged() {
            // At once: during a transition the stack takes no input, and a click on the
            // main window's first button would be lost.
            stack.replace(null, Qt.resolvedUrl("MainScreen.qml"),
                          {controller: root.appRoot.controller}, StackView.Immediate);
        }
    }

    // Qt 6.4's qmllint treats a Component or delegate as a context of its own and flags
    // the file's ids inside it, though at run time they resolve through the enclosing
    // context; 6.4 has no way to declare that (ComponentBehavior came in 6.5).
    // qmllint disable unqualified
    Component {
        id: loginScreen
        LoginScreen {
            loginState: root.appRoot.loginState
            Component.onDestruction: root.appRoot.discardLoginScreen()
        }
    }
    // qmllint enable unqualified
}
