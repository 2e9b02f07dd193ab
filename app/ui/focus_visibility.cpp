/*
 * Watches the whole application's input through an event filter and remembers whether a key or a
 * pointer was used last. The filter sees events before their receivers do and passes them on
 * unchanged, and the signal goes out only when the answer flips.
 */
#include "app/ui/focus_visibility.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlEngine>

namespace vantrel::app {

FocusVisibility::FocusVisibility() {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

FocusVisibility* FocusVisibility::create(QQmlEngine*, QJSEngine*) {
    static FocusVisibility visibility;
    QQmlEngine::setObjectOwnership(&visibility, QQmlEngine::CppOwnership);
    return &visibility;
}

bool FocusVisibility::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        // Sent ahead of the key press, and also for a key that a shortcut then takes, in which
        // case no KeyPress follows.
        case QEvent::ShortcutOverride:
            setKeyboard(true);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            setKeyboard(false);
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusVisibility::setKeyboard(bool keyboard) {
    if (keyboard == keyboard_) return;
    keyboard_ = keyboard;
    emit keyboardChanged();
}

}  // namespace vantrel::app
