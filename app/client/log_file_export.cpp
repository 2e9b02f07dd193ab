/*
 * Turns the activity log into tab-separated UTF-8 text and hands it to writePrivateFile, then puts
 * that call's result into words for the user. Entries pass through levelText and readableText on
 * the way, the whole text is built in memory first, and only then is the path converted and the
 * write made.
 */
#include "app/client/log_file_export.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "app/client/readable_text.h"

namespace vantrel::app {
namespace {

std::filesystem::path nativePath(const QString& path) {
#ifdef Q_OS_WIN
    // The wide string keeps characters that a narrow Windows code page could not hold.
    return QDir::toNativeSeparators(path).toStdWString();
#else
    // encodeName gives the bytes Qt itself uses for file names on this platform, so the path
    // reaches the same file a QFile would.
    const QByteArray encoded = QFile::encodeName(path);
    return std::string(encoded.constData(), size_t(encoded.size()));
#endif
}

}  // namespace

QByteArray logFileText(const QList<LogEntry>& entries) {
    QString text;
    // The log is kept oldest first, so walking it backwards puts the newest line on top. The tabs
    // and line feeds added here are the only ones in the output: a tab inside a message arrives as
    // a backslash and a "t".
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        text += formatLogTime(entry->time) + u'\t' + readableText(levelText(entry->level)) + u'\t' +
                readableText(entry->message) + u'\n';
    }
    return text.toUtf8();
}

FileWriteError writeLogFile(const QList<LogEntry>& entries, const QString& path) {
    const QByteArray text = logFileText(entries);
    // The view points into `text`, which therefore has to stay alive until the write returns.
    return writePrivateFile(nativePath(path),
                            std::string_view(text.constData(), size_t(text.size())));
}

QString fileWriteErrorText(FileWriteError error) {
    switch (error) {
        case FileWriteError::None:
            return {};
        case FileWriteError::NoPermission:
            return QCoreApplication::translate("LogFileExport", "没有写入权限");
        case FileWriteError::ReadOnlyDisk:
            return QCoreApplication::translate("LogFileExport", "磁盘是只读的");
        case FileWriteError::DiskFull:
            return QCoreApplication::translate("LogFileExport", "磁盘已满");
        case FileWriteError::NoFolder:
            return QCoreApplication::translate("LogFileExport", "文件夹不存在");
        case FileWriteError::IsFolder:
            return QCoreApplication::translate("LogFileExport", "所选位置是一个文件夹");
        case FileWriteError::NotAFile:
            return QCoreApplication::translate("LogFileExport", "所选位置不是普通文件");
        case FileWriteError::SymbolicLink:
            return QCoreApplication::translate("LogFileExport",
                                               "所选位置是一个符号链接，为安全起见不会写入");
        case FileWriteError::NameTooLong:
            return QCoreApplication::translate("LogFileExport", "文件名过长");
        case FileWriteError::Other:
            break;
    }
    // Reached by Other through its break, and by a value outside the enumerators. Without a
    // default case, a compiler that checks switches can point out a newly added enumerator.
    return QCoreApplication::translate("LogFileExport", "无法写入文件");
}

}  // namespace vantrel::app
