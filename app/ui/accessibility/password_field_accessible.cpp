/*
 * Presents a password field to assistive technology, passing its contents through maskedFieldText
 * before they leave. The value, the ranged text and the character count all come from visibleText,
 * so they agree with each other in either echo mode. Cursor and selection are read from and
 * written to the QML item by name, and their offsets fit the masked text because masking keeps the
 * length. The two free functions let other code apply the same test and the same masking.
 */
#include "app/ui/accessibility/password_field_accessible.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

namespace vantrel::app {
namespace {

// TextInput.Normal: the only echo mode that draws the real characters.
constexpr int kNormalEchoMode = 0;
const QChar kFallbackMask = QChar(0x2022);

}  // namespace

// The property only has to be declared, so a field whose label is still empty is guarded as well.
// Null and objects that are not items give false, which lets callers pass an event's object
// unchecked.
bool isGuardedPasswordField(const QObject* object) {
    return object && qobject_cast<const QQuickItem*>(object) &&
           object->metaObject()->indexOfProperty(kAccessibleLabelProperty) >= 0;
}

QString maskedFieldText(const QObject* field, const QString& text) {
    // Every mode but Normal is masked, including one that draws nothing in the field.
    if (field->property("echoMode").toInt() == kNormalEchoMode) return text;
    const QString mask = field->property("passwordCharacter").toString();
    // Length is counted in UTF-16 units, so an emoji made of two units gives two mask characters
    // and offsets still line up. Only the first character of passwordCharacter is used.
    return QString(text.size(), mask.isEmpty() ? kFallbackMask : mask.front());
}

PasswordFieldAccessible::PasswordFieldAccessible(QQuickItem* field) : QuickItemAccessible(field) {}

QString PasswordFieldAccessible::visibleText() const {
    return maskedFieldText(item(), item()->property("text").toString());
}

bool PasswordFieldAccessible::listsChild(QAccessibleInterface* child) const {
    return child->role() != QAccessible::StaticText;
}

QString PasswordFieldAccessible::text(QAccessible::Text kind) const {
    switch (kind) {
        case QAccessible::Name:
            return item()->property(kAccessibleLabelProperty).toString();
        case QAccessible::Description:
            return item()->property("placeholderText").toString();
        case QAccessible::Value:
            return visibleText();
        default:
            return {};
    }
}

QAccessible::Role PasswordFieldAccessible::role() const {
    return QAccessible::EditableText;
}

QAccessible::State PasswordFieldAccessible::state() const {
    const bool readOnly = item()->property("readOnly").toBool();
    QAccessible::State state = itemState();
    // Replaces the value from itemState, which also asks for a Tab stop: an enabled field is
    // focusable even when Tab skips it.
    state.focusable = item()->isEnabled();
    state.passwordEdit = true;
    state.selectableText = true;
    state.editable = !readOnly;
    state.readOnly = readOnly;
    return state;
}

void* PasswordFieldAccessible::interface_cast(QAccessible::InterfaceType type) {
    // Each interface is a separate base with its own address, so a plain this would give the
    // caller a wrong pointer.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

void PasswordFieldAccessible::selection(int selectionIndex, int* startOffset,
                                        int* endOffset) const {
    // Index 0 is the only selection there can be. Any other index, or no selection, reports 0 to
    // 0, so both outputs are set in each case.
    const bool any = selectionIndex == 0 && selectionCount() > 0;
    *startOffset = any ? item()->property("selectionStart").toInt() : 0;
    *endOffset = any ? item()->property("selectionEnd").toInt() : 0;
}

// A selection from 2 to 5 counts as one; equal ends, such as 4 and 4, count as none.
int PasswordFieldAccessible::selectionCount() const {
    return item()->property("selectionStart").toInt() != item()->property("selectionEnd").toInt()
               ? 1
               : 0;
}

// The field holds a single selection, so adding one replaces the current one.
void PasswordFieldAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void PasswordFieldAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) QMetaObject::invokeMethod(item(), "deselect");
}

void PasswordFieldAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0) return;
    QMetaObject::invokeMethod(item(), "select", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
}

int PasswordFieldAccessible::cursorPosition() const {
    return item()->property("cursorPosition").toInt();
}

void PasswordFieldAccessible::setCursorPosition(int position) {
    item()->setProperty("cursorPosition", position);
}

QString PasswordFieldAccessible::text(int startOffset, int endOffset) const {
    const QString shown = visibleText();
    // A negative end means the end of the text. The end is settled first because it limits the
    // start: with 8 characters, 3 to -1 gives 5 of them, and 6 to 4 gives an empty string.
    if (endOffset < 0 || endOffset > shown.size()) endOffset = int(shown.size());
    startOffset = qBound(0, startOffset, endOffset);
    return shown.mid(startOffset, endOffset - startOffset);
}

int PasswordFieldAccessible::characterCount() const {
    return int(visibleText().size());
}

QRect PasswordFieldAccessible::characterRect(int offset) const {
    QRectF local;
    QMetaObject::invokeMethod(item(), "positionToRectangle", Q_RETURN_ARG(QRectF, local),
                              Q_ARG(int, offset));
    // A null rectangle, which is also what remains when the call fails, is answered as empty
    // instead of being mapped to a point on the screen.
    return local.isNull() ? QRect() : screenRectOf(*item(), local);
}

int PasswordFieldAccessible::offsetAtPoint(const QPoint& point) const {
    const QQuickWindow* window = item()->window();
    if (!window) return -1;
    // Goes from screen to window and from scene to item, the reverse of screenRectOf.
    const QPointF local = item()->mapFromScene(window->mapFromGlobal(point));
    int offset = -1;
    QMetaObject::invokeMethod(item(), "positionAt", Q_RETURN_ARG(int, offset),
                              Q_ARG(qreal, local.x()), Q_ARG(qreal, local.y()));
    return offset;
}

void PasswordFieldAccessible::scrollToSubstring(int /*startIndex*/, int /*endIndex*/) {
    // A single-line field keeps its cursor in view by itself.
}

QString PasswordFieldAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = offset;
    *endOffset = offset;
    // No formatting is reported, and the range set above is empty, at the offset asked for.
    return {};
}

QStringList PasswordFieldAccessible::actionNames() const {
    if (!item()->isEnabled()) return {};
    return {QAccessibleActionInterface::setFocusAction()};
}

void PasswordFieldAccessible::doAction(const QString& actionName) {
    // Enabled is checked again because the field may have been disabled since the client read
    // actionNames.
    if (actionName == QAccessibleActionInterface::setFocusAction() && item()->isEnabled())
        item()->forceActiveFocus(Qt::OtherFocusReason);
}

QStringList PasswordFieldAccessible::keyBindingsForAction(const QString& /*actionName*/) const {
    return {};
}

}  // namespace vantrel::app
