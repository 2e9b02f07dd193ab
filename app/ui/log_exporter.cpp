#include "app/ui/log_exporter.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include "app/client/log_file_export.h"

namespace vantrel::app {

void LogExporter::setLog(WindowsLogModel* log) {
    if (log == log_) return;
    disconnect(countWatch_);
    log_ = log;
    if (log_)
        countWatch_ =
            connect(log_, &WindowsLogModel::countChanged, this, &LogExporter::availableChanged);
    emit logChanged();
    emit availableChanged();
}

QUrl LogExporter::suggestedFile() const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    const QString name =
        QStringLiteral("vantrel-log-%1.txt")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    return QUrl::fromLocalFile(QDir(folder).filePath(name));
}

QString LogExporter::save(const QUrl& file) const {
    const bool written =
        log_ && file.isLocalFile() && writeLogFile(log_->entries(), file.toLocalFile());
    return written ? QStringLiteral("日志已导出") : QStringLiteral("导出日志失败");
}

}  // namespace vantrel::app
