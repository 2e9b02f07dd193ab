// How a log text is written where a person reads it, on screen and in the exported file: every
// character that would act instead of show (C0, DEL and C1 controls, the bidirectional controls
// that reorder what follows) becomes a visible escape, and the backslash is doubled so that an
// escape and the same characters typed as text stay apart.
#pragma once

#include <QString>

namespace vantrel::app {

// "\x1b[31m" → "\\x1b[31m", a tab → "\\t", U+202E → "\\u202e", "\\" → "\\\\"; Unicode's line
// and paragraph separators become spaces, as a viewer would break the line there.
QString readableText(const QString& text);

}  // namespace vantrel::app
