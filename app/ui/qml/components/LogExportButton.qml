// The log page's export button, with its outcome tooltip and its failure box.
import QtQuick
import Vantrel.App

// "导出日志": saves the whole activity log to a file chosen in the desktop's save dialog. A
// success shows briefly; a failure says why and stays until dismissed.
LogActionButton {
    id: button
    required property LogModel logModel
    objectName: "exportLogsButton"
    text: qsTr("导出日志")
    glyph: "file_download"
    enabled: exporter.available
    onClicked: exporter.chooseFileAndSave(button.Window.window)

    ThemedToolTip {
        id: outcome
        objectName: "exportOutcomeToolTip"
        timeout: 3000
    }
    ExportFailureBox {
        id: failure
        returnFocusTo: button
    }

    LogExporter {
        id: exporter
        log: button.logModel
        onSaved: text => {
            outcome.text = text;
            outcome.open();
        }
        onFailed: reason => failure.show(reason)
    }
}
