// One activity log entry, the level rule for engine lines and the log page's time format.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

namespace vantrel::app {

namespace log_level {
// Stored values, also in exported files; shown through the "LogLevel" translations.
inline const QString kInfo = QStringLiteral(QT_TRANSLATE_NOOP("LogLevel", "信息"));
inline const QString kWarning = QStringLiteral(QT_TRANSLATE_NOOP("LogLevel", "警告"));
inline const QString kDebug = QStringLiteral(QT_TRANSLATE_NOOP("LogLevel", "调试"));
}  // namespace log_level

// A stored level as the program's language names it.
QString levelText(const QString& level);

struct LogEntry {
    QDateTime time;
    QString level;
    QString message;
};

// The level of an engine line, by keyword, ignoring case; the core's own announcement that it
// is stopping is information, whatever level the core gave it.
QString levelForLine(QStringView line);

// "2026-07-27 09:05:03"
QString formatLogTime(const QDateTime& time);

// The trimmed, non-empty lines of an engine text, in order. When `keepLast` is given, only that
// many of the last lines are returned: older ones would be trimmed from the log at once.
QList<QStringView> engineLines(QStringView text, qsizetype keepLast = -1);

// The entries a poll of the engine's text adds, all made at `time`, at most `keepLast` of them
// (the newest).
QList<LogEntry> entriesFromEngineText(QStringView text, const QDateTime& time, qsizetype keepLast);

}  // namespace vantrel::app
