#include "host/orderly_stop.h"

#include <QPointer>

namespace vantrel::host {

OrderlyStop::OrderlyStop(SessionEnder endSession, std::chrono::milliseconds bound)
    : endSession_(std::move(endSession)) {
    bound_.setSingleShot(true);
    bound_.setInterval(bound);
    connect(&bound_, &QTimer::timeout, this, &OrderlyStop::finish);
}

void OrderlyStop::begin() {
    if (begun_) return;
    begun_ = true;
    emit started();
    bound_.start();
    // The session may end long after the bound, or after this object is gone.
    endSession_([self = QPointer<OrderlyStop>(this)] {
        if (self) self->finish();
    });
}

void OrderlyStop::finish() {
    if (finished_) return;
    finished_ = true;
    bound_.stop();
    emit finished();
}

}  // namespace vantrel::host
