// The app's entry: restores the theme, makes the icon font and the UI font available and loads
// the root component into the host's view.
#pragma once

#include <QStringList>

#include "app/services/service_endpoints.h"

class QQuickView;

namespace vantrel::channel {
class BinaryMessenger;
}

namespace vantrel::app {

class AppRoot;

// The smallest window in which every screen still lays out: the log page's table and toolbar
// keep their columns, the pages scroll vertically and each screen's main button stays on it.
// Low enough that the whole window fits a 1366x768 screen at 200 % (683x384 logical pixels,
// less the panel and the title bar).
inline constexpr int kMinimumWindowWidth = 560;
inline constexpr int kMinimumWindowHeight = 300;

// The view must not have loaded anything yet; the returned root belongs to the view. Null when
// the root component cannot be loaded (the reason is printed).
// `arguments` are the program's arguments after its name; the app takes no options of its own.
AppRoot* loadAppRoot(QQuickView& view, channel::BinaryMessenger& messenger,
                     ServiceEndpoints endpoints = ServiceEndpoints::fromBuildAndEnvironment(),
                     const QStringList& arguments = {});

}  // namespace vantrel::app
