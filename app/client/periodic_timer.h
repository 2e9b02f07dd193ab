// A repeating timer that runs `work` in `context` from one period after now until it is
// destroyed: dropping the pointer is how a monitor or a heartbeat stops.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>
#include <utility>

namespace vantrel::app {

template <typename Work>
std::unique_ptr<QTimer> startPeriodic(QObject* context, std::chrono::milliseconds period,
                                      Work work) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(period);
    QObject::connect(timer.get(), &QTimer::timeout, context, std::move(work));
    timer->start();
    return timer;
}

}  // namespace vantrel::app
