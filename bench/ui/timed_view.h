// A QQuickView that times the UI thread's work for every frame it draws. Offscreen, the scene
// graph renders on the UI thread when the window handles its update request, so that event's
// duration is the frame's polish, synchronisation and rendering together.
#pragma once

#include <QQuickView>
#include <chrono>
#include <vector>

namespace vantrel::bench {

class TimedView : public QQuickView {
  public:
    using Clock = std::chrono::steady_clock;

    // Starts (or restarts) recording frame times.
    void startRecording();
    // Frame times in microseconds since startRecording().
    const std::vector<double>& frameMicroseconds() const { return frames_; }

  protected:
    bool event(QEvent* event) override;

  private:
    bool recording_ = false;
    std::vector<double> frames_;
};

}  // namespace vantrel::bench
