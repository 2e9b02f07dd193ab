// Drives the app's QML on the offscreen platform by object names, as a user would: clicks at
// an item's centre, key presses into the focused item, and waits for observable changes.
#pragma once

#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "app/services/service_endpoints.h"
#include "channel/messenger.h"
#include "support/qt_printers.h"

namespace vantrel::app {
class AppRoot;
}

namespace vantrel::app::testing {

// Processes events until done() holds or the bound passes; returns done().
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds bound = std::chrono::seconds(10));

class UiDriver {
  public:
    // Loads the app's root into a 590x800 view and shows it.
    explicit UiDriver(ServiceEndpoints endpoints);
    // With the app's end of the VPN channel given by the caller.
    UiDriver(ServiceEndpoints endpoints, channel::BinaryMessenger& messenger);
    ~UiDriver();

    QQuickView& view() { return *view_; }
    AppRoot* root() const { return root_; }
    bool loaded() const { return root_ != nullptr; }

    // The visible item with this object name, in the page or an open popup, or null.
    QQuickItem* find(const QString& objectName) const;
    QString text(const QString& objectName) const;
    void click(const QString& objectName);
    void click(QQuickItem* item);
    void type(const QString& objectName, const QString& text);
    void pressKey(Qt::Key key);
    // Renders a frame and returns it (also proves the scene renders).
    QImage grab();
    // The item is drawn whole: inside the window, above the frame's footer, and not cut by a
    // scroll area or any other clipping item around it.
    bool shownWhole(const QQuickItem* item) const;

  private:
    channel::DirectMessenger messenger_;
    std::unique_ptr<QQuickView> view_;
    AppRoot* root_ = nullptr;
};

}  // namespace vantrel::app::testing
