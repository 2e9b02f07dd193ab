// What the root component hosts: the sign-in screen's state first, then the main window's.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <memory>

#include "app/services/service_endpoints.h"
#include "app/ui/windows_login_screen_state.h"

namespace vantrel::channel {
class BinaryMessenger;
}

namespace vantrel::app {

class AppRoot : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by loadAppRoot")
    // Set once; the sign-in screen is its only reader and is gone when it is discarded.
    Q_PROPERTY(WindowsLoginScreenState* loginState READ loginState CONSTANT)

  public:
    AppRoot(channel::BinaryMessenger& messenger, ServiceEndpoints endpoints,
            QObject* parent = nullptr);
    ~AppRoot() override;

    WindowsLoginScreenState* loginState() const { return loginState_.get(); }

    // Called by the root component once the sign-in screen has left the navigation stack.
    Q_INVOKABLE void discardLoginScreen();

  private:
    channel::BinaryMessenger& messenger_;
    ServiceEndpoints endpoints_;
    std::unique_ptr<WindowsLoginScreenState> loginState_;
};

}  // namespace vantrel::app
