#include "log_entry.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>

namespace vantrel::app {
namespace {

// The core's announcement that it is ending ("[Warning] core: Xray 1.8.24 stopping"). The core
// writes it at warning level after every stop, the user's own included; a stop that was not
// asked for is reported by the client's own warning, so the line itself is information.
bool isCoreStopAnnouncement(QStringView line) {
    static const QRegularExpression announcement(QStringLiteral("\\] core: Xray \\S+ stopping$"));
    return announcement.match(line).hasMatch();
}

}  // namespace

QString levelForLine(QStringView line) {
    if (isCoreStopAnnouncement(line)) return log_level::kInfo;
    struct Rule {
        QLatin1StringView keyword;
        const QString& level;
    };
    // Order matters: a line with both "warn" and "debug" is a warning, "debug" beats "error".
    const Rule rules[] = {
        {QLatin1StringView("warn"), log_level::kWarning},
        {QLatin1StringView("debug"), log_level::kDebug},
        {QLatin1StringView("error"), log_level::kWarning},
        {QLatin1StringView("fail"), log_level::kWarning},
        {QLatin1StringView("panic"), log_level::kWarning},
    };
    for (const Rule& rule : rules) {
        if (line.contains(rule.keyword, Qt::CaseInsensitive)) return rule.level;
    }
    return log_level::kInfo;
}

QString formatLogTime(const QDateTime& time) {
    const QDate date = time.date();
    const QTime clock = time.time();
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(clock.hour(), 2, 10, QLatin1Char('0'))
        .arg(clock.minute(), 2, 10, QLatin1Char('0'))
        .arg(clock.second(), 2, 10, QLatin1Char('0'));
}

QList<QStringView> engineLines(QStringView text, qsizetype keepLast) {
    QList<QStringView> lines;
    // Walk backwards so that a bounded result never looks at the lines it would drop.
    qsizetype end = text.size();
    while (end > 0 && (keepLast < 0 || lines.size() < keepLast)) {
        const qsizetype newline = text.lastIndexOf(QLatin1Char('\n'), end - 1);
        const QStringView line = text.mid(newline + 1, end - newline - 1).trimmed();
        if (!line.isEmpty()) lines.append(line);
        end = newline < 0 ? 0 : newline;
    }
    std::reverse(lines.begin(), lines.end());
    return lines;
}

QList<LogEntry> entriesFromEngineText(QStringView text, const QDateTime& time, qsizetype keepLast) {
    const QList<QStringView> lines = engineLines(text, keepLast);
    QList<LogEntry> entries;
    entries.reserve(lines.size());
    for (QStringView line : lines)
        entries.append(LogEntry{time, levelForLine(line), line.toString()});
    return entries;
}

QString levelText(const QString& level) {
    return QCoreApplication::translate("LogLevel", level.toUtf8().constData());
}

}  // namespace vantrel::app
