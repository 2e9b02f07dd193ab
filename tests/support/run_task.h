// Runs a coroutine to its end under a bound, turning its ServiceError into a text, so that a
// test neither hangs nor loses the error.
#pragma once

#include <qcoro/qcorotask.h>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>
#include <ostream>

#include "app/services/service_error.h"

// Readable QString values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}

namespace vantrel::app::testing {

template <typename T>
struct TaskOutcome {
    std::optional<T> value;
    std::optional<QString> error;
    bool timedOut = false;
};

struct Done {};

template <typename T>
auto runTask(QCoro::Task<T> task, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    using Value = std::conditional_t<std::is_void_v<T>, Done, T>;
    TaskOutcome<Value> outcome;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        outcome.timedOut = true;
        loop.quit();
    });
    timer.start(bound);
    bool finished = false;
    // The lambda outlives its coroutine: both end before this function returns, unless the
    // bound is hit, which fails the test anyway.
    auto body = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                outcome.value = Done{};
            } else {
                outcome.value = co_await std::move(task);
            }
        } catch (const ServiceError& error) {
            outcome.error = error.text();
        }
        finished = true;
        loop.quit();
    };
    auto runner = body();
    if (!finished) loop.exec();
    return outcome;
}

}  // namespace vantrel::app::testing
