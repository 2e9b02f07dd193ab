/*
 * Lays the text out at the full width and, if its last line holds one character, tries narrower
 * widths until another character moves down. The layouts serve only for measuring; the caller gets
 * a width, not a layout.
 */
#include "app/ui/text_fit.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace vantrel::app {
namespace {

struct Lines {
    int count = 0;
    int lastLineCharacters = 0;  // without punctuation
};

Lines layOut(const QString& text, const QFont& font, qreal width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    Lines lines;
    QTextLine last;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where this line ends, so it must be set before createLine() begins the
        // next.
        line.setLineWidth(width);
        last = line;
        ++lines.count;
    }
    layout.endLayout();
    if (last.isValid()) {
        const QString tail = text.mid(last.textStart(), last.textLength());
        for (const QChar c : tail)
            if (!c.isPunct() && !c.isSpace()) ++lines.lastLineCharacters;
    }
    return lines;
}

}  // namespace

qreal widthAvoidingLoneLastCharacter(const QString& text, const QFont& font, qreal width) {
    if (width <= 0 || text.isEmpty()) return width;
    const Lines natural = layOut(text, font, width);
    // A last line of punctuation alone counts 0 and is left as it is.
    if (natural.count < 2 || natural.lastLineCharacters != 1) return width;
    // Narrow by a fraction of a character at a time, for up to three characters.
    const qreal step = QFontMetricsF(font).horizontalAdvance(QChar(0x4E2D)) / 4;
    for (int i = 1; i <= 12; ++i) {
        const qreal narrower = width - i * step;
        const Lines lines = layOut(text, font, narrower);
        // Too narrow: the paragraph would grow by a line.
        if (lines.count != natural.count) break;
        if (lines.lastLineCharacters >= 2) return narrower;
    }
    return width;
}

}  // namespace vantrel::app
