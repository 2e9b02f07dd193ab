// The window's frame around every screen's content.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

// Sidebar, divider and right pane (language and theme toggles, content, footer), shared by the sign-in
// screen and the main window.
Rectangle {
    id: frame
    default property alias content: contentArea.data
    // Drawn over the whole right pane, footer included (the message bar).
    property alias paneOverlay: paneOverlay.data
    property alias currentPage: sidebar.currentPage
    property alias sidebarEnabled: sidebar.sidebarEnabled
    signal pageSelected(int page)
    color: AppPalette.contentBackground

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Sidebar {
            id: sidebar
            objectName: "sidebar"
            onPageSelected: page => frame.pageSelected(page)
        }
        VerticalDivider {}
        ColumnLayout {
            id: rightPane
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            Row {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 14
                Layout.rightMargin: 16
                spacing: 8
                LanguageToggleButton {}
                ThemeToggleButton {}
            }
            Item {
                id: contentArea
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            WindowFooter {
                objectName: "windowFooter"
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.bottomMargin: 12
            }
        }
    }

    Item {
        id: paneOverlay
        x: rightPane.x
        width: rightPane.width
        height: frame.height
    }
}
