/*
 * Loads the app's QML root into a real QQuickView and drives it with synthetic mouse and key
 * events. Actions by object name go through find(), which walks the visual tree afresh on each
 * call, so no item pointer is kept between steps. Clicking or typing on a name that is not visible
 * does nothing, and a test notices only in a later check. Tests let transitions and replies
 * advance with waitUntil(), which processes events between polls of its condition.
 */
#include "support/ui_driver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include "app/ui/app_main.h"

namespace vantrel::app::testing {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    QDeadlineTimer deadline(bound);
    // The condition is tested before the deadline, so one that came true in the last round of
    // events still counts.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Only a reference to messenger_ is taken here; the delegated constructor constructs the member
// before its body uses it. Declared ahead of view_, it also outlives the view.
UiDriver::UiDriver(ServiceEndpoints endpoints) : UiDriver(std::move(endpoints), messenger_) {}

UiDriver::UiDriver(ServiceEndpoints endpoints, channel::BinaryMessenger& messenger)
    : view_(std::make_unique<QQuickView>()) {
    view_->resize(590, 800);
    root_ = loadAppRoot(*view_, messenger, std::move(endpoints));
    view_->show();
    view_->requestActivate();
    (void)QTest::qWaitForWindowExposed(view_.get());
    (void)QTest::qWaitForWindowActive(view_.get());
}

UiDriver::~UiDriver() = default;

namespace {

// Walks the visual tree: delegates of repeaters and views are not QObject children of it.
QQuickItem* findVisible(QQuickItem* item, const QString& objectName) {
    // An invisible item rules out its whole subtree. Among visible namesakes the first in
    // depth-first order wins.
    if (!item->isVisible()) return nullptr;
    if (item->objectName() == objectName) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findVisible(child, objectName)) return found;
    }
    return nullptr;
}

}  // namespace

QQuickItem* UiDriver::find(const QString& objectName) const {
    // From the window's content item: open popups sit in its overlay, beside the root.
    return view_->rootObject() ? findVisible(view_->contentItem(), objectName) : nullptr;
}

QString UiDriver::text(const QString& objectName) const {
    QQuickItem* item = find(objectName);
    return item ? item->property("text").toString() : QString();
}

void UiDriver::click(const QString& objectName) {
    click(find(objectName));
}

void UiDriver::click(QQuickItem* item) {
    if (!item) return;
    // An item of 100x40 at scene position (20, 300) is clicked at (70, 320); whatever lies on top
    // there gets the click.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centre.toPoint());
}

void UiDriver::type(const QString& objectName, const QString& text) {
    QQuickItem* item = find(objectName);
    if (!item) return;
    // Key events go to the window, which hands them to the item with active focus.
    item->forceActiveFocus();
    // toLatin1() gives 0 for a character outside Latin-1, so only Latin-1 text can be typed.
    for (const QChar c : text)
        QTest::keyClick(view_.get(), c.toLatin1());
}

void UiDriver::pressKey(Qt::Key key) {
    QTest::keyClick(view_.get(), key);
}

bool UiDriver::shownWhole(const QQuickItem* item) const {
    if (!item || !item->isVisible()) return false;
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    QRectF room(0, 0, view_->width(), view_->height());
    if (const QQuickItem* footer = find(QStringLiteral("windowFooter")))
        room.setBottom(footer->mapToScene(QPointF(0, 0)).y());
    // Each clipping ancestor shrinks the room further. With a footer at y 760, an item from 740 to
    // 770 is not whole.
    for (const QQuickItem* around = item->parentItem(); around; around = around->parentItem()) {
        if (around->clip())
            room &= around->mapRectToScene(QRectF(0, 0, around->width(), around->height()));
    }
    return room.contains(rect);
}

QImage UiDriver::grab() {
    return view_->grabWindow();
}

}  // namespace vantrel::app::testing
