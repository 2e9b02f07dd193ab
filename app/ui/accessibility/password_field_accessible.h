// What assistive technology sees of a password field: its label as name, its hint as
// description, and as text only mask characters, unless the user chose to show the password.
// Qt Quick's own object for a text input hands out the real text and drops the name of a
// password field, so the fields that declare the marker property get this one instead.
#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleTextInterface>
#include <QString>

#include "app/ui/accessibility/quick_item_accessible.h"

namespace vantrel::app {

// The property a password field declares (any value type convertible to text) to be read by
// this object; its value is the field's accessible name. Declared rather than derived from the
// echo mode: the accessible object is made once, possibly before a bound echo mode has its value.
inline constexpr char kAccessibleLabelProperty[] = "accessibleLabel";

// True for an item that declares kAccessibleLabelProperty.
bool isGuardedPasswordField(const QObject* object);

// The text the field may show on the bus: the real text while its characters are shown,
// otherwise one mask character per character.
QString maskedFieldText(const QObject* field, const QString& text);

class PasswordFieldAccessible : public QuickItemAccessible,
                                public QAccessibleTextInterface,
                                public QAccessibleActionInterface {
  public:
    explicit PasswordFieldAccessible(QQuickItem* field);

    QString text(QAccessible::Text kind) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // Text interface: every text is the masked one.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // Action interface: focus only.
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

  protected:
    // Controls inside the field (the eye button); its hint text is the description already.
    bool listsChild(QAccessibleInterface* child) const override;

  private:
    QString visibleText() const;
};

}  // namespace vantrel::app
