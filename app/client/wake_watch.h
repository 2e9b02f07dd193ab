// Notices that the machine slept: the wall clock jumps ahead of the steady clock, which stands
// still while the machine is suspended. Runs only while a connection is wanted.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace vantrel::app {

class WakeWatch : public QObject {
    Q_OBJECT
  public:
    using Clock = std::function<std::chrono::milliseconds()>;

    // `period` between readings; a jump of more than `jump` counts as a sleep. The clocks are
    // the system's unless a test gives its own.
    WakeWatch(std::chrono::milliseconds period, std::chrono::milliseconds jump, Clock wall = {},
              Clock steady = {}, QObject* parent = nullptr);

    void start();
    void stop();
    bool running() const { return timer_.isActive(); }

    // Compares the clocks now, as the timer does.
    void check();

  signals:
    void woke();

  private:
    void takeReading();

    const std::chrono::milliseconds jump_;
    const Clock wall_;
    const Clock steady_;
    std::chrono::milliseconds lastWall_{0};
    std::chrono::milliseconds lastSteady_{0};
    QTimer timer_;
};

}  // namespace vantrel::app
