// Line breaking help for wrapped Chinese texts: a paragraph whose last line would hold a
// single character is laid out slightly narrower, so that the line end carries at least two.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QFont>
#include <QObject>

namespace vantrel::app {

// The width, at most `width`, at which `text` wraps without a last line of one character
// (closing punctuation does not count). `width` itself when the text fits one line, has no
// such line end, or no narrower width up to a few characters less helps.
qreal widthAvoidingLoneLastCharacter(const QString& text, const QFont& font, qreal width);

class TextFit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;
    Q_INVOKABLE qreal widthAvoidingLoneLastCharacter(const QString& text, const QFont& font,
                                                     qreal width) const {
        return vantrel::app::widthAvoidingLoneLastCharacter(text, font, width);
    }
};

}  // namespace vantrel::app
