/*
 * Exports the log it is pointed at to a text file. A choice in the save dialog runs through
 * save(), which hands all entries to writeLogFile and turns its result into one saved() or
 * failed() signal.
 */
#include "app/ui/log_exporter.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include "app/client/log_file_export.h"
#include "app/ui/text_file_name.h"

namespace vantrel::app {

void LogExporter::setLog(LogModel* log) {
    if (log == log_) return;
    // The old log must be let go first, or its count changes would still reach availableChanged.
    // On the first call the handle is empty and this does nothing.
    disconnect(countWatch_);
    log_ = log;
    if (log_)
        countWatch_ = connect(log_, &LogModel::countChanged, this, &LogExporter::availableChanged);
    emit logChanged();
    emit availableChanged();
}

QUrl LogExporter::suggestedFile() const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder can be unset or not yet created; the home folder then stands in.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    const QString name =
        QStringLiteral("vantrel-log-%1.txt")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    return QUrl::fromLocalFile(QDir(folder).filePath(name));
}

void LogExporter::chooseFileAndSave(QWindow* window) {
    const bool shown = dialog_.ask(
        window, tr("导出日志"), suggestedFile().toLocalFile(),
        {tr("文本文件 (*.txt)"), tr("所有文件 (*)")}, QStringLiteral("txt"), withTextSuffix,
        [this](const QString& path) { save(QUrl::fromLocalFile(path)); });
    if (!shown) emit failed(tr("无法打开保存对话框"));
}

void LogExporter::save(const QUrl& file) {
    // log_ becomes null by itself when the log is destroyed, so this also covers a log that went
    // away while the dialog was open.
    if (!log_ || !file.isLocalFile()) {
        emit failed(fileWriteErrorText(FileWriteError::Other));
        return;
    }
    const FileWriteError error = writeLogFile(log_->entries(), file.toLocalFile());
    if (error == FileWriteError::None)
        emit saved(tr("日志已导出"));
    else
        emit failed(fileWriteErrorText(error));
}

}  // namespace vantrel::app
