// What assistive technology sees of a button-like control (buttons, check boxes, sidebar
// tabs, page numbers): what its Accessible attached properties say, as Qt Quick's own object
// reads them, plus the disabled state, which Qt Quick's object leaves out here so that a
// disabled control is announced as enabled.
#pragma once

#include <QAccessibleActionInterface>
#include <QStringList>

#include "app/ui/accessibility/quick_item_accessible.h"

namespace vantrel::app {

// A control may declare this property (an Accessible role) to keep a role that the control
// itself would put back to its default (a button resets the attached role to "button").
inline constexpr char kAccessibleRoleProperty[] = "accessibleRole";

// True for the items that get this object: buttons, check boxes and every other control built
// on the abstract button, but not the entries of menus and lists (a drop-down's choices), which
// keep Qt Quick's object.
bool isButtonLikeControl(const QObject* object);

class ControlAccessible : public QuickItemAccessible, public QAccessibleActionInterface {
  public:
    explicit ControlAccessible(QQuickItem* control);

    QString text(QAccessible::Text kind) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

  private:
    // The control's Accessible attached object, or null.
    QObject* attached() const;
    bool attachedFlag(const char* name) const;
    // True when the control's QML answers the action (Accessible.on<Name>Action).
    bool handlesAction(const QString& actionName) const;
};

}  // namespace vantrel::app
