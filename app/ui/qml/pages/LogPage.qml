// The service log page: level filter, export and clear, the paged table and the entry detail.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

// The activity log as a table, ten entries a page, newest first.
ScrollPage {
    id: page
    objectName: "logPage"
    required property LogModel logModel
    required property LogPageState logPage
    signal clearRequested()
    // The level column of the header and the rows: room for the widest level chip in the
    // current language, and never less than the column's usual width.
    readonly property int levelColumnWidth: Math.max(48, Math.ceil(Math.max(
        levelFont.advanceWidth(qsTranslate("LogLevel", "信息")),
        levelFont.advanceWidth(qsTranslate("LogLevel", "警告")),
        levelFont.advanceWidth(qsTranslate("LogLevel", "调试")))) + 14)

    FontMetrics {
        id: levelFont
        font.pixelSize: 11
        font.bold: true
    }

    LogPagePresenter {
        id: presenter
        totalEntries: page.logModel.count
        filteredCount: page.logPage.filteredCount
        totalPages: page.logPage.totalPages
        pageIndex: page.logPage.pageIndex
    }

    PageHeader {
        glyph: "description"
        title: qsTr("服务日志")
        subtitle: qsTr("查看系统运行和网络服务日志")
    }
    GlassPanel {
        Layout.bottomMargin: 56
        spacing: 0
        RowLayout {
            id: listHeader
            objectName: "logListHeader"
            // The buttons drop their texts where the header has no room for them.
            readonly property bool compact: width < title.implicitWidth + filter.implicitWidth
                                                    + exportButton.fullWidth + clearButton.fullWidth
                                                    + 4 * spacing
            Layout.fillWidth: true
            Layout.margins: 12
            Layout.leftMargin: 16
            spacing: 8
            ScreenText {
                id: title
                text: qsTr("日志列表")
                font.pixelSize: 14
                font.bold: true
            }
            Item {
                Layout.fillWidth: true
            }
            LogFilter {
                id: filter
                model: page.logPage.filterOptions
                current: page.logPage.filter
                onChosen: filter => page.logPage.filter = filter
            }
            LogExportButton {
                id: exportButton
                compact: listHeader.compact
                logModel: page.logModel
            }
            LogActionButton {
                id: clearButton
                compact: listHeader.compact
                objectName: "clearLogsButton"
                text: qsTr("清空日志")
                glyph: "delete_outline"
                enabled: presenter.clearEnabled
                onClicked: page.clearRequested()
            }
        }
        SecurityDivider {}
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 8
            // The widths of LogRow's fixed columns.
            TableHeader {
                objectName: "logTimeHeader"
                Layout.preferredWidth: 148
                Layout.minimumWidth: 148
                Layout.maximumWidth: 148
                text: qsTr("时间")
            }
            TableHeader {
                objectName: "logLevelHeader"
                Layout.preferredWidth: page.levelColumnWidth
                Layout.minimumWidth: page.levelColumnWidth
                Layout.maximumWidth: page.levelColumnWidth
                text: qsTr("级别")
            }
            TableHeader {
                Layout.fillWidth: true
                text: qsTr("内容")
            }
        }
        // Keeps the room of a full page while paging, so the bar below does not move up on a
        // short last page.
        ColumnLayout {
            id: table
            objectName: "logTable"
            // The row that Tab reaches; the arrows move it. Another page or filter starts at
            // the top again.
            property int currentRow: 0
            readonly property int shownPage: page.logPage.pageIndex
            readonly property string shownFilter: page.logPage.filter
            onShownPageChanged: currentRow = 0
            onShownFilterChanged: currentRow = 0
            function focusRow(index: int) {
                const target = rows.itemAt(Math.max(0, Math.min(index, rows.count - 1)));
                if (target)
                    target.forceActiveFocus(Qt.TabFocusReason);
            }
            Layout.fillWidth: true
            Layout.minimumHeight: presenter.reservedRows * 40
            Layout.alignment: Qt.AlignTop
            spacing: 0
            Repeater {
                id: rows
                model: page.logPage
                // qmllint disable unqualified
                delegate: LogRow {
                    id: logRow
                    current: index === Math.min(table.currentRow, rows.count - 1)
                    levelColumnWidth: page.levelColumnWidth
                    onActiveFocusChanged: if (activeFocus) table.currentRow = index
                    onOpened: entryDetail.show(timeText, level, message, logRow)
                    onMoveRequested: step => table.focusRow(index + step)
                }
                // qmllint enable unqualified
            }
            Item {
                objectName: "emptyLog"
                visible: presenter.emptyVisible
                Layout.fillWidth: true
                Layout.fillHeight: true
                implicitHeight: 120
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    height: 1
                    color: AppPalette.hairline
                }
                ScreenText {
                    anchors.centerIn: parent
                    text: qsTr("暂无日志")
                    color: AppPalette.muted
                    font.pixelSize: 14
                }
            }
            Item {
                Layout.fillHeight: true
            }
        }
        SecurityDivider {}
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            Layout.leftMargin: 16
            spacing: 6
            PageButton {
                objectName: "previousPage"
                glyph: "chevron_left"
                tooltip: qsTr("上一页")
                enabled: presenter.previousEnabled
                onClicked: page.logPage.pageIndex = page.logPage.pageIndex - 1
            }
            Repeater {
                model: presenter.pageItems
                // Qt 6.4's qmllint treats a Component or delegate as a context of its own and flags
                // the file's ids inside it, though at run time they resolve through the enclosing
                // context; 6.4 has no way to declare that (ComponentBehavior came in 6.5).
                // qmllint disable unqualified
                delegate: Loader {
                    required property var modelData
                    sourceComponent: modelData.ellipsis ? ellipsis : numberButton
                    Component {
                        id: ellipsis
                        // The dots sit on the text's baseline; lifted to the middle of the
                        // neighbouring numbers.
                        ScreenText {
                            objectName: "pageEllipsis"
                            width: 22
                            height: 30
                            bottomPadding: 8
                            text: "..."
                            color: AppPalette.secondaryText
                            font.pixelSize: 12
                            font.bold: true
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                    Component {
                        id: numberButton
                        NumberPageButton {
                            objectName: "pageButton_" + modelData.label
                            text: modelData.label
                            selected: modelData.selected
                            onClicked: page.logPage.pageIndex = modelData.pageIndex
                        }
                    }
                }
                // qmllint enable unqualified
            }
            PageButton {
                objectName: "nextPage"
                glyph: "chevron_right"
                tooltip: qsTr("下一页")
                enabled: presenter.nextEnabled
                onClicked: page.logPage.pageIndex = page.logPage.pageIndex + 1
            }
            Item {
                Layout.fillWidth: true
            }
            ScreenText {
                objectName: "logCount"
                text: presenter.countText
                color: AppPalette.secondaryText
                font.pixelSize: 12
            }
        }
    }

    LogEntryDetail {
        id: entryDetail
    }
}
