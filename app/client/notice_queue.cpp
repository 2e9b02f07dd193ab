#include "notice_queue.h"

namespace vantrel::app {

NoticeQueue::NoticeQueue(std::chrono::milliseconds duration, QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    // A notice never leaves early: each is read for its whole time.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(duration);
    connect(&timer_, &QTimer::timeout, this, &NoticeQueue::showNext);
}

void NoticeQueue::show(const QString& message) {
    waiting_.enqueue(message);
    if (!timer_.isActive()) showNext();
}

void NoticeQueue::showNext() {
    const QString previous = current_;
    current_ = waiting_.isEmpty() ? QString() : waiting_.dequeue();
    // The same message twice in a row is still announced twice.
    if (current_ != previous || !current_.isEmpty()) emit currentChanged();
    if (!current_.isEmpty()) timer_.start();
}

}  // namespace vantrel::app
