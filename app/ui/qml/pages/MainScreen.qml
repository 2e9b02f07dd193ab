// The screen after sign-in: the frame around the home, security and log pages.
import QtQuick
import QtQuick.Controls
import Vantrel.App

// The main window: enabled sidebar, the selected page, and the message bar for notices.
WindowFrame {
    id: shell
    objectName: "mainScreen"
    required property ClientController controller
    sidebarEnabled: true
    currentPage: controller.selectedPage
    onPageSelected: page => shell.controller.selectedPage = page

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
        sourceComponent: shell.controller.selectedPage === ClientController.Log
                         ? logPage
                         : (shell.controller.selectedPage === ClientController.Security
                            ? securityPage : homePage)
    }
    // Qt 6.4's qmllint treats a Component or delegate as a context of its own and flags
    // the file's ids inside it, though at run time they resolve through the enclosing
    // context; 6.4 has no way to declare that (ComponentBehavior came in 6.5).
    // qmllint disable unqualified
    Component {
        id: homePage
        HomePage {
            controller: shell.controller
        }
    }
    Component {
        id: securityPage
        SecurityPage {
            connected: shell.controller.connection.connected
        }
    }
    Component {
        id: logPage
        LogPage {
            logModel: shell.controller.log.model
            logPage: shell.controller.log.page
            onClearRequested: shell.controller.log.clear()
        }
    }
    // qmllint enable unqualified

    // Over the footer, not the page: the page's own button stays free to press.
    paneOverlay: MessageBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        text: shell.controller.notice
    }
}
