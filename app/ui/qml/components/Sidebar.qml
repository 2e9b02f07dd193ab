// The window's navigation sidebar.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

// The navigation column: logo, three page buttons, version text. Disabled beside the sign-in
// screen: no highlight, muted, presses ignored.
Rectangle {
    id: sidebar
    property int currentPage: 0
    property bool sidebarEnabled: true
    signal pageSelected(int page)
    Layout.fillHeight: true
    implicitWidth: 92
    color: AppPalette.sidebarBackground
    Accessible.role: Accessible.PageTabList
    Accessible.name: qsTr("导航")

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 20
        anchors.bottomMargin: 16
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 8

        Image {
            objectName: "appLogo"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 14
            source: "qrc:/qt/qml/Vantrel/App/assets/applogo.png"
            sourceSize.width: 48
            sourceSize.height: 48
            width: 48
            height: 48
            smooth: true
            mipmap: true
            Accessible.role: Accessible.Graphic
            Accessible.name: "Vantrel Connect"
        }
        Repeater {
            model: FrameTexts.sidebarItems
            // Qt 6.4's qmllint treats a Component or delegate as a context of its own and flags
            // the file's ids inside it, though at run time they resolve through the enclosing
            // context; 6.4 has no way to declare that (ComponentBehavior came in 6.5).
            // qmllint disable unqualified
            delegate: SidebarButton {
                required property var modelData
                required property int index
                objectName: "sidebarButton_" + modelData.page
                text: FrameTexts.sidebarLabels[index]
                glyph: modelData.icon
                selectedGlyph: modelData.activeIcon
                enabled: sidebar.sidebarEnabled
                selected: sidebar.sidebarEnabled && sidebar.currentPage === modelData.page
                onClicked: if (!selected) sidebar.pageSelected(modelData.page)
            }
            // qmllint enable unqualified
        }
        Item { Layout.fillHeight: true }
        ScreenText {
            objectName: "versionText"
            Layout.alignment: Qt.AlignHCenter
            text: FrameTexts.versionText
            font.pixelSize: 11
            color: sidebar.sidebarEnabled ? AppPalette.secondaryText : AppPalette.muted
        }
    }
}
