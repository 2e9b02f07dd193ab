import QtQuick
import QtQuick.Dialogs
import Vantrel.App

// "导出日志": saves the whole activity log to a file chosen in the platform's save dialog.
LogActionButton {
    id: button
    required property WindowsLogModel logModel
    objectName: "exportLogsButton"
    text: "导出日志"
    glyph: "file_download"
    enabled: exporter.available
    onClicked: {
        const proposed = exporter.suggestedFile()
        dialog.selectedFile = proposed
        dialog.open()
    }

    function report(message) {
        outcome.text = message
        outcome.open()
    }

    ThemedToolTip {
        id: outcome
        objectName: "exportOutcomeToolTip"
        timeout: 3000
    }

    LogExporter {
        id: exporter
        log: button.logModel
    }
    FileDialog {
        id: dialog
        objectName: "exportLogsDialog"
        title: "导出日志"
        fileMode: FileDialog.SaveFile
        defaultSuffix: "txt"
        nameFilters: ["文本文件 (*.txt)", "所有文件 (*)"]
        onAccepted: button.report(exporter.save(selectedFile))
    }
}
