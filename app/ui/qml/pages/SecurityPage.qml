// The security page: the protections and their states, and the security statement.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

ScrollPage {
    id: page
    objectName: "securityPage"
    property bool connected: false

    SecurityPagePresenter {
        id: presenter
        connected: page.connected
    }

    PageHeader {
        glyph: "verified_user"
        roundTile: true
        title: qsTr("安全中心")
        subtitle: qsTr("全面保护您的数字连接安全")
    }
    GlassPanel {
        spacing: 0
        Repeater {
            model: presenter.rows
            delegate: ColumnLayout {
                id: entry
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 0
                SecurityDivider {
                    visible: entry.index > 0
                }
                SecurityRow {
                    index: entry.index
                    glyph: entry.modelData.glyph
                    tint: entry.modelData.color
                    title: entry.modelData.title
                    description: entry.modelData.description
                    status: entry.modelData.status
                    active: entry.modelData.active
                }
            }
        }
    }
    GlassPanel {
        Layout.bottomMargin: 56
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 36
                implicitHeight: 36
                radius: 18
                color: presenter.statementActive ? AppPalette.successGreen : AppPalette.muted
                Glyph {
                    objectName: "statementMark"
                    anchors.centerIn: parent
                    name: presenter.statementActive ? "check" : "more_horiz"
                    color: "#FFFFFF"
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                ScreenText {
                    text: qsTr("安全声明")
                    font.pixelSize: 14
                    font.bold: true
                }
                WrappedText {
                    objectName: "statementFirstLine"
                    Layout.fillWidth: true
                    text: presenter.statementFirstLine
                    color: AppPalette.secondaryText
                }
                WrappedText {
                    objectName: "statementSecondLine"
                    Layout.fillWidth: true
                    text: presenter.statementSecondLine
                    color: AppPalette.secondaryText
                }
            }
        }
    }
}
