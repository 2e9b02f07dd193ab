import QtQuick
import QtQuick.Controls
import Vantrel.App

// The main window: enabled sidebar, the selected page, and the message bar for notices.
WindowsFrame {
    id: shell
    objectName: "clientShell"
    required property WindowsClientShellState shellState
    sidebarEnabled: true
    currentPage: shellState.selectedPage
    onPageSelected: page => shell.shellState.selectedPage = page

    // After sign-in the keyboard starts on the page's main control, with its focus ring shown:
    // once the stack has let go of the sign-in screen, whose button still held the focus.
    StackView.onActivated: focusAfterSignIn.start()

    Timer {
        id: focusAfterSignIn
        interval: 0
        onTriggered: pageLoader.forceActiveFocus(Qt.TabFocusReason)
    }

    // A new page component for every switch, so the log page's view starts afresh.
    Loader {
        id: pageLoader
        anchors.fill: parent
        focus: true
        sourceComponent: shell.shellState.selectedPage === WindowsClientShellState.Log
                         ? logPage
                         : (shell.shellState.selectedPage === WindowsClientShellState.Security
                            ? securityPage : homePage)
    }
    // Qt 6.4's qmllint treats a Component or delegate as a context of its own and flags
    // the file's ids inside it, though at run time they resolve through the enclosing
    // context; 6.4 has no way to declare that (ComponentBehavior came in 6.5).
    // qmllint disable unqualified
    Component {
        id: homePage
        WindowsHomePage {
            shellState: shell.shellState
        }
    }
    Component {
        id: securityPage
        WindowsSecurityPage {
            connected: shell.shellState.connected
        }
    }
    Component {
        id: logPage
        WindowsLogPage {
            logModel: shell.shellState.logModel
            logPage: shell.shellState.logPage
            onClearRequested: shell.shellState.clearLogs()
        }
    }
    // qmllint enable unqualified

    MessageBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        text: shell.shellState.notice
    }
}
