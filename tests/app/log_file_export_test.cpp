// The exported activity log: every entry of the log, newest first, one a line, UTF-8, written
// to a real file.
#include "app/client/log_file_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/client/windows_log_model.h"

namespace vantrel::app {
namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(LogFileExportTest, EveryEntryNewestFirstWithTheLogPagesTimeOneALine) {
    const QDate day(2026, 7, 27);
    const QList<WindowsLogEntry> entries{
        {QDateTime(day, QTime(9, 5, 3)), log_level::kInfo, QStringLiteral("客户端已登录")},
        {QDateTime(day, QTime(9, 5, 4)), log_level::kWarning,
         QStringLiteral("通道不可用，已断开\r\n第二行\u2028第三行")},
        {QDateTime(day, QTime(10, 0, 0)), log_level::kDebug, QStringLiteral("[Debug] tab\tinside")},
    };
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("日志 导出.txt"));
    ASSERT_TRUE(writeLogFile(entries, path));
    EXPECT_EQ(QString::fromUtf8(readFile(path)),
              QStringLiteral("2026-07-27 10:00:00\t调试\t[Debug] tab\tinside\n"
                             "2026-07-27 09:05:04\t警告\t通道不可用，已断开  第二行 第三行\n"
                             "2026-07-27 09:05:03\t信息\t客户端已登录\n"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"日志 导出.txt"});
}

TEST(LogFileExportTest, AFullLogIsWrittenWholeNotOnePage) {
    WindowsLogModel log;
    QList<WindowsLogEntry> entries;
    for (int i = 0; i < WindowsLogModel::kMaxEntries + 5; ++i)
        entries.append({QDateTime(QDate(2026, 1, 1), QTime(0, 0).addSecs(i)), log_level::kInfo,
                        QString::number(i)});
    log.append(entries);
    const QList<QByteArray> lines = logFileText(log.entries()).split('\n');
    ASSERT_EQ(lines.size(), WindowsLogModel::kMaxEntries + 1);  // the last line ends the file
    EXPECT_EQ(lines.front(), "2026-01-01 00:05:04\t信息\t304");
    EXPECT_EQ(lines[WindowsLogModel::kMaxEntries - 1], "2026-01-01 00:00:05\t信息\t5");
    EXPECT_EQ(lines.back(), "");
}

TEST(LogFileExportTest, AnotherWriteReplacesTheFileAndAnUnwritablePlaceFails) {
    QTemporaryDir folder;
    const QList<WindowsLogEntry> entries{
        {QDateTime(QDate(2026, 7, 27), QTime(9, 5, 3)), log_level::kInfo, QStringLiteral("x")}};
    const QString path = folder.filePath(QStringLiteral("log.txt"));
    ASSERT_TRUE(writeLogFile(entries, path));
    ASSERT_TRUE(writeLogFile({}, path));
    EXPECT_EQ(readFile(path), "");

    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("a folder")));
    for (const QString& name : {QStringLiteral("missing/log.txt"), QStringLiteral("a folder")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(writeLogFile(entries, folder.filePath(name)));
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"a folder", "log.txt"}));
}

}  // namespace
}  // namespace vantrel::app
