/*
 * Compares the end of the path with each listed suffix and appends ".txt" when none matches.
 */
#include "app/ui/text_file_name.h"

namespace vantrel::app {

const QStringList& textFileSuffixes() {
    static const QStringList suffixes{QStringLiteral("txt"), QStringLiteral("log"),
                                      QStringLiteral("text")};
    return suffixes;
}

QString withTextSuffix(const QString& path) {
    for (const QString& suffix : textFileSuffixes()) {
        // The dot belongs to the match: "mytext" becomes "mytext.txt".
        if (path.endsWith(u'.' + suffix, Qt::CaseInsensitive)) return path;
    }
    return path + QStringLiteral(".txt");
}

}  // namespace vantrel::app
