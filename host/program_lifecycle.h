// How the running program meets the outside: closing the window and a termination signal end
// it by one orderly path, and a later start of the program brings its window to the front.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>

#include "host/orderly_stop.h"
#include "host/termination_signals.h"

namespace vantrel::app {
class AppRoot;
}

namespace vantrel::host {

class HostWindow;
class SingleInstance;

class ProgramLifecycle {
  public:
    // All four must outlive this object. The device session gets `sessionBound` to end.
    ProgramLifecycle(HostWindow& window, app::AppRoot& root, SingleInstance& instance,
                     TerminationSignals& terminationSignals,
                     std::chrono::milliseconds sessionBound = std::chrono::seconds(5));

  private:
    // Sees the window's close request (the close button, or the window manager's).
    struct CloseWatcher : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override;
        std::function<void()> onClose;
    };

    OrderlyStop stop_;
    CloseWatcher closeWatcher_;
};

}  // namespace vantrel::host
