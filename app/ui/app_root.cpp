#include "app/ui/app_root.h"

namespace vantrel::app {

AppRoot::AppRoot(channel::BinaryMessenger& messenger, ServiceEndpoints endpoints, QObject* parent)
    : QObject(parent),
      messenger_(messenger),
      endpoints_(std::move(endpoints)),
      loginState_(std::make_unique<WindowsLoginScreenState>(
          std::make_unique<ApiService>(endpoints_.accountServiceUrl))) {
    connect(loginState_.get(), &WindowsLoginScreenState::signedIn, this, &AppRoot::openMainWindow);
}

AppRoot::~AppRoot() = default;

void AppRoot::openMainWindow(const QString& username) {
    if (shellState_) return;
    api_ = loginState_->takeApiService();
    if (!api_) return;
    shellState_ =
        std::make_unique<WindowsClientShellState>(*api_, username, messenger_, endpoints_);
    shellState_->start();
    emit shellStateChanged();
}

void AppRoot::discardLoginScreen() {
    if (!loginState_) return;
    loginState_.release()->deleteLater();
}

}  // namespace vantrel::app
