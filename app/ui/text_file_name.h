// The name a text file is saved under: the one typed, with ".txt" added unless it already ends
// in a suffix that names a text file. A dot inside a name ("v1.2 日志") is not a suffix.
#pragma once

#include <QString>
#include <QStringList>

namespace vantrel::app {

// "txt", "log", "text": matched without regard to case.
const QStringList& textFileSuffixes();

// "v1.2 日志" → "v1.2 日志.txt", "notes.log" → "notes.log", "data.csv" → "data.csv.txt". Works
// on a bare name and on a path (only the last part counts).
QString withTextSuffix(const QString& path);

}  // namespace vantrel::app
