/*
 * Rewrites a text one code point at a time, so that characters which would control a terminal or
 * reorder a line come out as plain escapes. The two tests choose the form: two hex digits for
 * controls, four for bidirectional marks.
 */
#include "app/client/readable_text.h"

#include <QList>

namespace vantrel::app {
namespace {

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The marks and embeddings, overrides and isolates that turn the text around them.
bool isBidiControl(char32_t c) {
    // The highest of these is U+2069, so four hex digits are enough for each.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

QString controlEscape(char32_t c) {
    switch (c) {
        case U'\n':
            return QStringLiteral("\\n");
        case U'\r':
            return QStringLiteral("\\r");
        case U'\t':
            return QStringLiteral("\\t");
        default:
            // Padded to two digits, so 0x07 becomes \x07; no control here exceeds 0x9F.
            return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    }
}

}  // namespace

QString readableText(const QString& text) {
    QString out;
    out.reserve(text.size());
    // UTF-32 keeps a character outside the basic plane, such as an emoji, in one piece instead of
    // two surrogates.
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\\')
            out += QStringLiteral("\\\\");
        else if (isControl(c))
            out += controlEscape(c);
        else if (isBidiControl(c))
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            out += u' ';
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

}  // namespace vantrel::app
