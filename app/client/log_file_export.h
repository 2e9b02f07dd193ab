// The activity log as a text file: every entry, newest first as the log page shows them, one a
// line with time, level and text separated by tabs, in UTF-8.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/client/windows_log_entry.h"

namespace vantrel::app {

// `entries` oldest first, as the log keeps them. A line break inside a text becomes a space, so
// that every line is one entry.
QByteArray logFileText(const QList<WindowsLogEntry>& entries);

// Replaces the file at `path` with the text as a whole; false when it could not be written,
// and then an earlier file there is left as it was.
bool writeLogFile(const QList<WindowsLogEntry>& entries, const QString& path);

}  // namespace vantrel::app
