// Whether focus rings are wanted now: after a key press, until the next pointer press. A
// control that is disabled and enabled again around its own press (the home page's start and
// stop button) gets the focus back from Qt Quick with no keyboard reason, so the controls'
// own "visual focus" alone would drop the ring of a keyboard user who never left the button.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QQmlEngine;
class QJSEngine;

namespace vantrel::app {

class FocusVisibility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool keyboard READ keyboard NOTIFY keyboardChanged)

  public:
    static FocusVisibility* create(QQmlEngine*, QJSEngine*);

    bool keyboard() const { return keyboard_; }

  signals:
    void keyboardChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    FocusVisibility();
    void setKeyboard(bool keyboard);

    bool keyboard_ = false;
};

}  // namespace vantrel::app
