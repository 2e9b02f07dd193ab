/*
 * Times the base class's handling of each update request while recording is on, appending elapsed
 * microseconds to frames_; other events pass straight through.
 */
#include "timed_view.h"

#include <QEvent>

namespace vantrel::bench {

void TimedView::startRecording() {
    frames_.clear();
    recording_ = true;
}

bool TimedView::event(QEvent* event) {
    if (!recording_ || event->type() != QEvent::UpdateRequest) return QQuickView::event(event);
    const auto start = Clock::now();
    const bool handled = QQuickView::event(event);
    frames_.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    return handled;
}

}  // namespace vantrel::bench
