/*
 * Stands in front of the accessibility update handler and swaps the text in events from guarded
 * password fields for mask characters. filterEvent sorts events by their object, passOnMasked
 * rebuilds the ones that carry text, and passOn delivers the result to the handler found at
 * installation, or to Qt itself if there was none.
 */
#include "app/ui/accessibility/accessible_update_filter.h"

#include <QAccessible>

#include "app/ui/accessibility/password_field_accessible.h"

namespace vantrel::app {
namespace {

QAccessible::UpdateHandler previousHandler = nullptr;

void filterEvent(QAccessibleEvent* event);

void passOn(QAccessibleEvent* event) {
    if (previousHandler) {
        previousHandler(event);
        return;
    }
    // No handler was installed before ours: Qt's own delivery runs when none is installed.
    QAccessible::installUpdateHandler(nullptr);
    // With our handler taken out, this call cannot come back to filterEvent and recurse without
    // end.
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&filterEvent);
}

// Builds a masked copy and leaves the original event untouched. Positions are copied as they are
// because masking keeps the length: "abc" inserted at 4 becomes three mask characters at 4.
void passOnMasked(QAccessibleEvent* event) {
    QObject* field = event->object();
    switch (event->type()) {
        case QAccessible::TextInserted: {
            const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
            QAccessibleTextInsertEvent masked(field, inserted->changePosition(),
                                              maskedFieldText(field, inserted->textInserted()));
            passOn(&masked);
            return;
        }
        case QAccessible::TextRemoved: {
            const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
            QAccessibleTextRemoveEvent masked(field, removed->changePosition(),
                                              maskedFieldText(field, removed->textRemoved()));
            passOn(&masked);
            return;
        }
        case QAccessible::TextUpdated: {
            const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
            QAccessibleTextUpdateEvent masked(field, updated->changePosition(),
                                              maskedFieldText(field, updated->textRemoved()),
                                              maskedFieldText(field, updated->textInserted()));
            passOn(&masked);
            return;
        }
        case QAccessible::ValueChanged: {
            // Only a string value can hold the typed text; other value types go through unchanged.
            const QVariant value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
            QAccessibleValueChangeEvent masked(
                field, value.typeId() == QMetaType::QString
                           ? QVariant(maskedFieldText(field, value.toString()))
                           : value);
            passOn(&masked);
            return;
        }
        default:
            passOn(event);
    }
}

void filterEvent(QAccessibleEvent* event) {
    if (isGuardedPasswordField(event->object()))
        passOnMasked(event);
    else
        passOn(event);
}

}  // namespace

// A second installation would get filterEvent back as the previous handler, and passOn would then
// call it forever. The static initialiser prevents that, also across threads.
void installAccessibleUpdateFilter() {
    static const bool installed = [] {
        previousHandler = QAccessible::installUpdateHandler(&filterEvent);
        return true;
    }();
    (void)installed;
}

}  // namespace vantrel::app
