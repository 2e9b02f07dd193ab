// The activity log as a text file: every entry, newest first as the log page shows them, one a
// line with time, level and text separated by tabs, in UTF-8. The log holds account names and
// addresses, so the file is the user's alone; and it holds the core's own lines, so no control
// character reaches the file as itself: `cat` of it cannot drive a terminal.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/client/atomic_file_write.h"
#include "app/client/log_entry.h"

namespace vantrel::app {

// `entries` oldest first, as the log keeps them, each level named in the program's language. Each
// text is written as readableText gives it (line breaks, tabs, escape sequences and bidirectional
// controls as visible escapes), so that every line is one entry with exactly three fields, in the
// order they were written.
QByteArray logFileText(const QList<LogEntry>& entries);

// Replaces the file at `path` with the text as a whole, readable by the owner only; on an error
// an earlier file there is left as it was. A symbolic link at `path` is refused, never followed.
FileWriteError writeLogFile(const QList<LogEntry>& entries, const QString& path);

// Why a write failed, in the user's words ("没有写入权限"); empty for None.
QString fileWriteErrorText(FileWriteError error);

}  // namespace vantrel::app
