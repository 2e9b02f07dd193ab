// Ends the program the same way whatever asks for it: the window's close button or a
// termination signal. The window and its tray icon go at once, the app closes its device
// session (for a bounded time, so that an unreachable service cannot hold the program), and
// then `finished` lets the event loop end; the engine stops the tunnel and resets the system
// proxy as it is destroyed.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace vantrel::host {

class OrderlyStop : public QObject {
    Q_OBJECT
  public:
    // Ends the device session, if any, and then calls `done` (at most once).
    using SessionEnder = std::function<void(std::function<void()> done)>;

    OrderlyStop(SessionEnder endSession, std::chrono::milliseconds bound);

    // Starts the stop; later requests join the one under way.
    void begin();
    bool begun() const { return begun_; }

  signals:
    void started();
    // Emitted once, when the session has ended or the bound has passed.
    void finished();

  private:
    void finish();

    SessionEnder endSession_;
    QTimer bound_;
    bool begun_ = false;
    bool finished_ = false;
};

}  // namespace vantrel::host
