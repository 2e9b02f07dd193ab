// The app's entry: restores the theme, makes the icon font and the UI font available and loads
// the root component into the host's view.
#pragma once

#include "app/services/service_endpoints.h"

class QQuickView;

namespace vantrel::channel {
class BinaryMessenger;
}

namespace vantrel::app {

class AppRoot;

// The view must not have loaded anything yet; the returned root belongs to the view. Null when
// the root component cannot be loaded (the reason is printed).
AppRoot* loadAppRoot(QQuickView& view, channel::BinaryMessenger& messenger,
                     ServiceEndpoints endpoints = ServiceEndpoints::fromBuildAndEnvironment());

}  // namespace vantrel::app
