#include "app/ui/accessibility/accessible_factory.h"

#include <QAccessible>
#include <QQuickItem>

#include "app/ui/accessibility/control_accessible.h"
#include "app/ui/accessibility/password_field_accessible.h"

namespace vantrel::app {
namespace {

// Qt's accessibility cache owns what this returns and deletes it with the item.
QAccessibleInterface* createAccessible(const QString& className, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) return nullptr;
    if (isGuardedPasswordField(item)) return new PasswordFieldAccessible(item);
    // Answered at the button base class: Qt asks about it before Qt Quick's item class.
    if (className == QLatin1String("QQuickAbstractButton") && isButtonLikeControl(item))
        return new ControlAccessible(item);
    return nullptr;
}

}  // namespace

void installAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(&createAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace vantrel::app
