// Paragraph line ends: a wrapped text never ends on a line of one character when a slightly
// narrower layout avoids it; other texts keep their width.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTextLayout>

#include "app/ui/text_fit.h"

namespace vantrel::app::testing {
namespace {

// Characters (punctuation aside) on the last line at that width, and the number of lines.
std::pair<int, int> lastLine(const QString& text, const QFont& font, qreal width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    QTextLine last;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        last = line;
        ++lines;
    }
    layout.endLayout();
    int characters = 0;
    for (const QChar c : text.mid(last.textStart(), last.textLength()))
        characters += !c.isPunct() && !c.isSpace();
    return {characters, lines};
}

TEST(TextFit, KeepsAtLeastTwoCharactersOnTheLastLine) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(12);
    const qreal ideograph = QFontMetricsF(font).horizontalAdvance(QChar(0x4E2D));
    const QString description = QStringLiteral("所有流量经过安全通道传输，防止数据泄露与监听。");
    struct Case {
        QString text;
        qreal width;
        bool narrower;
    };
    const Case cases[] = {
        // 21 ideographs and two full-width marks: 21 fit the first line, and the last holds
        // one ideograph and "。", which cannot start a line of its own.
        {description, ideograph * 21.5, true},
        {description, ideograph * 10.5, false},  // two full lines and three on the last
        {description, ideograph * 40, false},    // one line
        {QStringLiteral("安全声明"), ideograph * 3.5, true},
        {QString(), 100, false},
    };
    for (const Case& c : cases) {
        const qreal width = widthAvoidingLoneLastCharacter(c.text, font, c.width);
        EXPECT_EQ(width < c.width, c.narrower) << c.text.toStdString() << " " << c.width;
        EXPECT_LE(width, c.width);
        if (c.narrower) {
            EXPECT_GE(lastLine(c.text, font, width).first, 2) << c.text.toStdString();
            EXPECT_EQ(lastLine(c.text, font, width).second, lastLine(c.text, font, c.width).second);
        }
    }
}

}  // namespace
}  // namespace vantrel::app::testing
