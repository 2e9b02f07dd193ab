// What the root component hosts: the sign-in screen's state first, then the main window's.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <functional>
#include <memory>

#include "app/client/client_controller.h"
#include "app/services/service_endpoints.h"
#include "app/ui/login_screen_state.h"

namespace vantrel::channel {
class BinaryMessenger;
}

namespace vantrel::app {

class AppRoot : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by loadAppRoot")
    // Set once; the sign-in screen is its only reader and is gone when it is discarded.
    Q_PROPERTY(LoginScreenState* loginState READ loginState CONSTANT)
    // Null until the sign-in succeeds; then the main window's state for the rest of the run.
    Q_PROPERTY(vantrel::app::ClientController* controller READ controller NOTIFY controllerChanged)

  public:
    AppRoot(channel::BinaryMessenger& messenger, ServiceEndpoints endpoints,
            QObject* parent = nullptr);
    ~AppRoot() override;

    LoginScreenState* loginState() const { return loginState_.get(); }
    ClientController* controller() const { return controller_.get(); }

    // The window has drawn its first frame: the sign-in screen may now fill in what was
    // remembered.
    void firstFrameShown();

    // Called by the root component once the sign-in screen has left the navigation stack.
    Q_INVOKABLE void discardLoginScreen();

    // As the program ends: tells the account service that a connected client's device
    // session is over, then calls `done` (at once when there is none; never once this root is
    // gone). The tunnel itself is the host's to stop.
    void endDeviceSession(std::function<void()> done);

  signals:
    void controllerChanged();

  private:
    void openMainWindow(const QString& username);
    QCoro::Task<> runEndDeviceSession(std::function<void()> done);

    channel::BinaryMessenger& messenger_;
    ServiceEndpoints endpoints_;
    std::unique_ptr<LoginScreenState> loginState_;
    std::unique_ptr<ApiService> api_;  // declared before the controller, which uses it
    std::unique_ptr<ClientController> controller_;
};

}  // namespace vantrel::app
