#include "app/ui/app_root.h"

namespace vantrel::app {

AppRoot::AppRoot(channel::BinaryMessenger& messenger, ServiceEndpoints endpoints, QObject* parent)
    : QObject(parent),
      messenger_(messenger),
      endpoints_(std::move(endpoints)),
      loginState_(std::make_unique<WindowsLoginScreenState>(
          std::make_unique<ApiService>(endpoints_.accountServiceUrl))) {}

AppRoot::~AppRoot() = default;

void AppRoot::discardLoginScreen() {
    if (!loginState_) return;
    loginState_.release()->deleteLater();
}

}  // namespace vantrel::app
