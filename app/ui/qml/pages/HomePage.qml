// The home page: connection state, account and traffic figures, and the start/stop button.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

// Status, exit location, account, network figures and the start/stop button. The figures
// scroll; the button stays below them, on the page at any window height.
Item {
    id: page
    objectName: "homePage"
    required property ClientController controller

    HomePagePresenter {
        id: texts
        objectName: "homeFigures"
        // Connected or coming back: the button offers the stop.
        connected: page.controller.connection.active
        busy: page.controller.connection.busy
        downloadRate: page.controller.figures.downloadRate
        uploadRate: page.controller.figures.uploadRate
        latencyMs: page.controller.figures.latencyMs
        // The controller's byte totals are qint64, a type Qt 6.4's qmllint does not know
        // (its built-in types lack qlonglong); the engine hands them over as numbers.
        // qmllint disable type
        downlinkTotal: page.controller.figures.downlinkTotal
        uplinkTotal: page.controller.figures.uplinkTotal
        // qmllint enable type
        expiryDate: page.controller.account.expiryDate
        daysRemaining: page.controller.account.daysRemaining
        hasOutletLocation: page.controller.figures.hasOutletLocation
        outletLocationText: page.controller.figures.outletLocationText
        locationLoading: page.controller.figures.locationLoading
    }

    ScrollPage {
        id: scroller
        objectName: "homeScroller"
        width: page.width
        // As tall as the figures, but never so tall that the button leaves the page.
        height: Math.max(0, Math.min(contentHeight, page.height - actionArea.height))

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            StatusOrb {
                connected: page.controller.connection.connected
                reconnecting: page.controller.connection.reconnecting
            }
            ColumnLayout {
                // What is left beside the rings, however long a text inside is.
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                Layout.minimumWidth: 0
                spacing: 6
                ScreenText {
                    objectName: "statusTitle"
                    Layout.fillWidth: true
                    text: page.controller.connection.statusText
                    font.pixelSize: 22
                    font.bold: true
                    color: page.controller.connection.connected
                           ? AppPalette.accent
                           : (page.controller.connection.reconnecting
                              ? AppPalette.warningOrange
                              : AppPalette.withOpacity(AppPalette.primaryText, 0.66))
                    wrapMode: Text.Wrap
                }
                ScreenText {
                    objectName: "statusDetail"
                    Layout.fillWidth: true
                    text: page.controller.connection.channelText
                    color: AppPalette.secondaryText
                    wrapMode: Text.Wrap
                }
                // The pill is as wide as its content, up to the column's width.
                Item {
                    Layout.topMargin: 4
                    Layout.fillWidth: true
                    implicitHeight: pill.implicitHeight
                    LocationPill {
                        id: pill
                        width: Math.min(implicitWidth, parent.width)
                        height: parent.height
                        connected: page.controller.connection.connected
                        text: texts.locationText
                    }
                }
            }
        }

        GlassPanel {
            PanelTitle {
                glyph: "person"
                text: qsTr("账户信息")
            }
            InfoRow {
                label: qsTr("账户")
                value: page.controller.username
                valueName: "accountValue"
            }
            SoftDivider {}
            InfoRow {
                label: qsTr("服务方案")
                value: "Business Access"
            }
            SoftDivider {}
            InfoRow {
                label: qsTr("到期日期")
                value: texts.expiryText
                valueName: "expiryValue"
                badgeText: texts.badgeText
                badgePositive: texts.badgePositive
            }
        }

        GlassPanel {
            PanelTitle {
                glyph: "monitor_heart"
                text: qsTr("网络活动")
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 4
                MetricTile {
                    glyph: "arrow_downward"
                    tint: AppPalette.tileBlue
                    label: qsTr("接收流量")
                    value: texts.downloadText
                    valueName: "downloadValue"
                }
                MetricDivider {}
                MetricTile {
                    glyph: "arrow_upward"
                    tint: AppPalette.tileGreen
                    label: qsTr("发送流量")
                    value: texts.uploadText
                    valueName: "uploadValue"
                }
                MetricDivider {}
                MetricTile {
                    glyph: "schedule"
                    tint: AppPalette.tilePurple
                    label: qsTr("网络延迟")
                    value: texts.latencyText
                    valueName: "latencyValue"
                }
            }
            ScreenText {
                objectName: "totalsLine"
                Layout.alignment: Qt.AlignHCenter
                visible: texts.totalsVisible
                text: texts.totalsText
                color: AppPalette.secondaryText
                font.pixelSize: 12
            }
        }
    }

    Item {
        id: actionArea
        y: scroller.height
        width: page.width
        height: vpnButton.y + vpnButton.height + 14
        PrimaryActionButton {
            id: vpnButton
            objectName: "vpnButton"
            // Apart from figures that are cut off above it.
            y: 8
            x: 20
            width: parent.width - 40
            focus: true
            glyph: texts.actionGlyph
            text: texts.actionLabel
            busy: page.controller.connection.busy
            enabled: texts.actionEnabled
            onClicked: page.controller.connection.toggleVpn()
        }
    }
}
