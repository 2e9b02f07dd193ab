/*
 * Places a Qt Quick item in the accessibility tree and supplies the state and screen geometry its
 * subclasses build on. The tree follows the visual one, but items that are ignored or have no
 * accessible object are skipped, so their children move up to the nearest shown ancestor. The
 * child list is not cached: childCount, child and indexOfChild each walk the items again, and
 * subclasses trim the result through listsChild.
 */
#include "app/ui/accessibility/quick_item_accessible.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

namespace vantrel::app {
namespace {

constexpr char kAttachedClassName[] = "QQuickAccessibleAttached";

// An item the tree shows: accessible and not marked ignored.
QAccessibleInterface* shownAccessible(QQuickItem* item) {
    const QObject* attached = accessibleAttachedOf(*item);
    if (attached && attached->property("ignored").toBool()) return nullptr;
    return QAccessible::queryAccessibleInterface(item);
}

}  // namespace

// Qt parents the attached object to the item it describes, and its class is private, so it is
// found by exact class name. Null means the item has none; the search does not create one.
QObject* accessibleAttachedOf(const QQuickItem& item) {
    for (QObject* child : item.children())
        if (qstrcmp(child->metaObject()->className(), kAttachedClassName) == 0) return child;
    return nullptr;
}

QRect screenRectOf(const QQuickItem& item, const QRectF& local) {
    const QQuickWindow* window = item.window();
    if (!window) return {};
    const QRectF inScene = item.mapRectToScene(local);
    // The size is measured in the scene, so scaling counts: a 100 by 20 item drawn at scale 2
    // reports 200 by 40.
    return QRect(window->mapToGlobal(inScene.topLeft().toPoint()), inScene.size().toSize());
}

QuickItemAccessible::QuickItemAccessible(QQuickItem* item) : QAccessibleObject(item) {}

QQuickItem* QuickItemAccessible::item() const {
    // The constructor takes nothing but a QQuickItem, so the cast holds. The result is null once
    // the item has been destroyed.
    return static_cast<QQuickItem*>(object());
}

QAccessible::State QuickItemAccessible::itemState() const {
    const QQuickItem* shown = item();
    QAccessible::State state;
    state.invisible = !shown->window() || !shown->window()->isVisible() || !shown->isVisible() ||
                      qFuzzyIsNull(shown->opacity());
    state.focused = shown->hasActiveFocus();
    state.disabled = !shown->isEnabled();
    state.focusable = shown->isEnabled() && shown->activeFocusOnTab();
    return state;
}

bool QuickItemAccessible::listsChild(QAccessibleInterface* /*child*/) const {
    return true;
}

QList<QAccessibleInterface*> QuickItemAccessible::accessibleChildren() const {
    QList<QAccessibleInterface*> found;
    QList<QQuickItem*> pending = item()->childItems();
    // Depth first, in item order, as the items are drawn.
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        // A shown item is not searched further, since its own object lists what lies below it. If
        // listsChild refuses it, everything below it is left out too.
        QAccessibleInterface* accessible = shownAccessible(next);
        if (!accessible) {
            const QList<QQuickItem*> below = next->childItems();
            // Prepending from last to first keeps the order: children a and b ahead of a waiting c
            // give a, b, c.
            for (qsizetype i = below.size(); i > 0; --i)
                pending.prepend(below.at(i - 1));
        } else if (listsChild(accessible)) {
            found.append(accessible);
        }
    }
    return found;
}

QAccessibleInterface* QuickItemAccessible::parent() const {
    QQuickWindow* window = item()->window();
    for (QQuickItem* up = item()->parentItem(); up; up = up->parentItem()) {
        // The content item stands for the window itself, so top-level items get the window as
        // their parent.
        if (window && up == window->contentItem()) break;
        if (QAccessibleInterface* accessible = shownAccessible(up)) return accessible;
    }
    return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
}

QAccessibleInterface* QuickItemAccessible::child(int index) const {
    const auto children = accessibleChildren();
    return index >= 0 && index < children.size() ? children.at(index) : nullptr;
}

int QuickItemAccessible::childCount() const {
    return int(accessibleChildren().size());
}

int QuickItemAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Compares pointers, which works because Qt hands out the same cached object for an item each
    // time; the result is -1 for a stranger.
    return int(accessibleChildren().indexOf(const_cast<QAccessibleInterface*>(child)));
}

QWindow* QuickItemAccessible::window() const {
    return item()->window();
}

QRect QuickItemAccessible::rect() const {
    return screenRectOf(*item(), item()->boundingRect());
}

}  // namespace vantrel::app
