// The parts an accessible object of a Qt Quick item shares with Qt Quick's own: the place in
// the tree (through items that are not accessible themselves), the window, the screen area
// and the states every item has.
#pragma once

#include <QAccessibleObject>
#include <QList>

class QQuickItem;

namespace vantrel::app {

class QuickItemAccessible : public QAccessibleObject {
  public:
    explicit QuickItemAccessible(QQuickItem* item);

    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QWindow* window() const override;
    QRect rect() const override;

  protected:
    QQuickItem* item() const;
    // Invisible, focused, focusable and disabled as the item is now.
    QAccessible::State itemState() const;
    // Whether an accessible descendant is listed as a child.
    virtual bool listsChild(QAccessibleInterface* child) const;

  private:
    // The accessible items below this one, looking through items that are not accessible.
    QList<QAccessibleInterface*> accessibleChildren() const;
};

// The item's Accessible attached object, or null when its QML uses none.
QObject* accessibleAttachedOf(const QQuickItem& item);

// The screen rectangle of an area of item, in item coordinates.
QRect screenRectOf(const QQuickItem& item, const QRectF& local);

}  // namespace vantrel::app
