// Lets work that may finish on any thread, after its service is gone, reach the service's
// thread only while the service exists. The service and every pending callback share one
// lifeline; the service cuts it first thing when it is destroyed.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <memory>
#include <mutex>
#include <utility>

namespace vantrel::app {

class ServiceLifeline {
  public:
    // `context` lives on the service's thread and is destroyed after `cut`.
    explicit ServiceLifeline(QObject* context) : context_(context) {}

    // Queues `work` to the context's thread, or drops it when the service has gone. Queued work
    // goes with the context when it is destroyed, so it never runs after the service.
    template <typename Work>
    void post(Work&& work) {
        std::lock_guard lock(mutex_);
        if (context_)
            QMetaObject::invokeMethod(context_, std::forward<Work>(work), Qt::QueuedConnection);
    }

    // From here on nothing is queued; waits for a post in progress on another thread.
    void cut() {
        std::lock_guard lock(mutex_);
        context_ = nullptr;
    }

  private:
    std::mutex mutex_;
    QObject* context_;
};

using SharedLifeline = std::shared_ptr<ServiceLifeline>;

}  // namespace vantrel::app
