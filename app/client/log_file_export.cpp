#include "app/client/log_file_export.h"

#include <QSaveFile>

namespace vantrel::app {
namespace {

QString oneLine(QString text) {
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

}  // namespace

QByteArray logFileText(const QList<WindowsLogEntry>& entries) {
    QString text;
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        text += formatLogTime(entry->time) + u'\t' + entry->level + u'\t' +
                oneLine(entry->message) + u'\n';
    }
    return text.toUtf8();
}

bool writeLogFile(const QList<WindowsLogEntry>& entries, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray text = logFileText(entries);
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace vantrel::app
