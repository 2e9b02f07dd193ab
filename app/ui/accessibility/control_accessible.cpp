/*
 * Describes a button-like control by combining its QML Accessible attached object with the live
 * state of the item. Name, description, role and most flags are read from the attached object by
 * property name, while visibility and the disabled flag come from the item. An action goes to the
 * attached object's signal if QML has connected to it, otherwise to a matching method of the item.
 * The attached object is looked up on each use and may be absent, so the readers have defaults for
 * that case.
 */
#include "app/ui/accessibility/control_accessible.h"

#include <QByteArray>
#include <QMetaMethod>
#include <QQuickItem>
#include <QVariant>

namespace vantrel::app {
namespace {

// A property the attached object lacks reads as an invalid variant and so as false.
QAccessible::State attachedState(const QObject& attached) {
    const auto flag = [&attached](const char* name) { return attached.property(name).toBool(); };
    QAccessible::State state;
    state.checkable = flag("checkable");
    state.checked = flag("checked");
    state.editable = flag("editable");
    state.focusable = flag("focusable");
    state.focused = flag("focused");
    state.multiLine = flag("multiLine");
    state.readOnly = flag("readOnly");
    state.selected = flag("selected");
    state.selectable = flag("selectable");
    state.pressed = flag("pressed");
    state.checkStateMixed = flag("checkStateMixed");
    state.defaultButton = flag("defaultButton");
    state.passwordEdit = flag("passwordEdit");
    state.selectableText = flag("selectableText");
    state.searchEdit = flag("searchEdit");
    return state;
}

// The attached object's signal of an action: "Press" -> "pressAction()".
QByteArray actionSignal(const QString& actionName) {
    QByteArray name = actionName.toLatin1();
    // Only the first letter changes, and an empty name has none to change. "Toggle" becomes
    // "toggleAction()"; the parentheses belong to the signature that indexOfSignal looks up.
    if (!name.isEmpty()) name[0] = char(QChar::toLower(char32_t(uchar(name[0]))));
    return name + "Action()";
}

// Reaches QObject's protected signal check for another object, without changing it.
struct SignalProbe : QObject {
    using QObject::isSignalConnected;
};

bool signalConnected(const QObject& object, const QByteArray& signature) {
    const int index = object.metaObject()->indexOfSignal(signature.constData());
    if (index < 0) return false;
    // The using-declaration names QObject's own member, so this pointer has QObject's type and can
    // be applied to any object; no SignalProbe is ever created.
    const auto isConnected = &SignalProbe::isSignalConnected;
    return (object.*isConnected)(object.metaObject()->method(index));
}

// These are offered for the role alone, whether or not QML handles them.
QStringList defaultActions(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button:
        case QAccessible::Link:
            return {QAccessibleActionInterface::pressAction()};
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
            return {QAccessibleActionInterface::toggleAction(),
                    QAccessibleActionInterface::pressAction()};
        default:
            return {};
    }
}

// Candidates that actionNames offers only when a handler is connected, listed in this order.
// Setting focus is missing because doAction answers it without a handler.
const QStringList& answerableActions() {
    static const QStringList names{
        QAccessibleActionInterface::pressAction(),
        QAccessibleActionInterface::toggleAction(),
        QAccessibleActionInterface::increaseAction(),
        QAccessibleActionInterface::decreaseAction(),
        QAccessibleActionInterface::scrollUpAction(),
        QAccessibleActionInterface::scrollDownAction(),
        QAccessibleActionInterface::scrollLeftAction(),
        QAccessibleActionInterface::scrollRightAction(),
        QAccessibleActionInterface::previousPageAction(),
        QAccessibleActionInterface::nextPageAction(),
    };
    return names;
}

}  // namespace

// Menu items and item delegates are abstract buttons too, so they need excluding by name;
// inherits() covers their subclasses as well. The object must not be null.
bool isButtonLikeControl(const QObject* object) {
    return object->inherits("QQuickAbstractButton") && !object->inherits("QQuickMenuItem") &&
           !object->inherits("QQuickItemDelegate");
}

ControlAccessible::ControlAccessible(QQuickItem* control) : QuickItemAccessible(control) {}

QObject* ControlAccessible::attached() const {
    return accessibleAttachedOf(*item());
}

bool ControlAccessible::handlesAction(const QString& actionName) const {
    const QObject* found = attached();
    return found && signalConnected(*found, actionSignal(actionName));
}

QString ControlAccessible::text(QAccessible::Text kind) const {
    const QObject* found = attached();
    if (!found) return {};
    switch (kind) {
        case QAccessible::Name:
            return found->property("name").toString();
        case QAccessible::Description:
            return found->property("description").toString();
        default:
            return {};
    }
}

QAccessible::Role ControlAccessible::role() const {
    const QVariant declared = item()->property(kAccessibleRoleProperty);
    // The control's own property wins over the attached role. Validity tells an undeclared
    // property from a declared 0, which is taken as a role.
    if (declared.isValid()) return QAccessible::Role(declared.toInt());
    const QObject* found = attached();
    return found ? QAccessible::Role(found->property("role").toInt()) : QAccessible::Button;
}

QAccessible::State ControlAccessible::state() const {
    const QObject* found = attached();
    QAccessible::State state = found ? attachedState(*found) : QAccessible::State();
    // The item's live state corrects the attached flags. A disabled control is never focusable,
    // even if its attached object says so, and actionNames then drops the focus action too.
    const QAccessible::State now = itemState();
    state.invisible = now.invisible;
    state.focused = state.focused || now.focused;
    state.focusable = (state.focusable || item()->activeFocusOnTab()) && !now.disabled;
    state.disabled = now.disabled;
    return state;
}

void* ControlAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast has to come before the conversion to void*, because the action interface is a
    // second base with its own address inside the object.
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

QStringList ControlAccessible::actionNames() const {
    QStringList names = defaultActions(role());
    // The contains check keeps an action from appearing twice: a button whose QML handles press
    // and increase lists press once, then increase.
    for (const QString& name : answerableActions())
        if (!names.contains(name) && handlesAction(name)) names.append(name);
    if (state().focusable) names.append(QAccessibleActionInterface::setFocusAction());
    return names;
}

void ControlAccessible::doAction(const QString& actionName) {
    if (actionName == QAccessibleActionInterface::setFocusAction()) {
        item()->forceActiveFocus(Qt::OtherFocusReason);
        return;
    }
    if (handlesAction(actionName)) {
        // invokeMethod wants the bare name, so the "()" is cut off again: "pressAction()" becomes
        // "pressAction".
        QMetaObject::invokeMethod(attached(), actionSignal(actionName).chopped(2).constData());
        return;
    }
    // Otherwise the control's own answer, as Qt Quick's object gives it.
    const QByteArray method = "accessible" + actionName.toLatin1() + "Action";
    // For "Press" this looks for accessiblePressAction(). Checking first avoids Qt's warning about
    // a missing method, and an action the item does not know is ignored.
    if (item()->metaObject()->indexOfMethod(method + "()") >= 0)
        QMetaObject::invokeMethod(item(), method.constData());
}

QStringList ControlAccessible::keyBindingsForAction(const QString& /*actionName*/) const {
    return {};
}

}  // namespace vantrel::app
