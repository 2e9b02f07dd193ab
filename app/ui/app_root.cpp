#include "app/ui/app_root.h"

#include <QPointer>

namespace vantrel::app {

AppRoot::AppRoot(channel::BinaryMessenger& messenger, ServiceEndpoints endpoints, QObject* parent)
    : QObject(parent),
      messenger_(messenger),
      endpoints_(std::move(endpoints)),
      loginState_(std::make_unique<LoginScreenState>(
          std::make_unique<ApiService>(endpoints_.accountServiceUrl))) {
    connect(loginState_.get(), &LoginScreenState::signedIn, this, &AppRoot::openMainWindow);
}

AppRoot::~AppRoot() = default;

void AppRoot::openMainWindow(const QString& username) {
    if (controller_) return;
    api_ = loginState_->takeApiService();
    if (!api_) return;
    controller_ = std::make_unique<ClientController>(*api_, username, messenger_, endpoints_);
    controller_->start();
    // What the sign-in could not do (remember the password) is told where the user now looks.
    if (const QString notice = loginState_->signInNotice(); !notice.isEmpty())
        controller_->showNotice(notice);
    emit controllerChanged();
}

void AppRoot::firstFrameShown() {
    if (loginState_) loginState_->restoreRememberedCredentials();
}

void AppRoot::discardLoginScreen() {
    if (!loginState_) return;
    loginState_.release()->deleteLater();
}

void AppRoot::endDeviceSession(std::function<void()> done) {
    runEndDeviceSession(std::move(done));
}

QCoro::Task<> AppRoot::runEndDeviceSession(std::function<void()> done) {
    QPointer<AppRoot> self(this);
    // Only a connected (or reconnecting) client holds a session; a stopped one has closed it.
    if (api_ && controller_ && controller_->connection()->active() &&
        !controller_->session()->deviceId().isEmpty()) {
        try {
            co_await api_->disconnectSession(controller_->session()->deviceId());
        } catch (const std::exception&) {
            // The service ends stale sessions itself.
        }
        if (!self) co_return;
    }
    done();
}

}  // namespace vantrel::app
