/*
 * Runs the device's session with the account service alongside a connection: begin() registers it
 * and starts the heartbeat, and close() ends both. The methods are coroutines, so the connection
 * may change at each co_await; a ticket taken beforehand tells them afterwards whether to go on. A
 * failed heartbeat shortens the timer's period and, if the service rejected it, leads to
 * renewSignIn(). loadDeviceId() has to succeed first, since without an identifier begin() and
 * close() do nothing with the service.
 */
#include "device_session.h"

#include <qcoro/qcorosignal.h>
#include <utility>

#include "app/client/device_id.h"
#include "app/client/periodic_timer.h"
#include "app/client/preference_store.h"
#include "app/services/service_error.h"

namespace vantrel::app {

DeviceSession::DeviceSession(ApiService& api, const ConnectionGeneration& generation,
                             ActivityLog& log, std::chrono::milliseconds period,
                             std::chrono::milliseconds retryPeriod, QObject* parent)
    : QObject(parent),
      api_(api),
      generation_(generation),
      log_(log),
      heartbeatPeriod_(period),
      heartbeatRetryPeriod_(retryPeriod) {}

bool DeviceSession::loadDeviceId() {
    const std::unique_ptr<QSettings> settings = openPreferenceStore();
    if (!settings) return false;
    const std::optional<QString> id = loadOrCreateDeviceId(*settings);
    if (!id) return false;
    if (*id != deviceId_) {
        deviceId_ = *id;
        emit deviceIdChanged();
    }
    return true;
}

QCoro::Task<> DeviceSession::begin() {
    if (deviceId_.isEmpty()) co_return;
    // Taken before the wait, so a connection that ended while an old close was pending is not
    // registered.
    const auto present = generation_.ticket();
    co_await waitForCloses();
    if (!present.current()) co_return;
    try {
        const bool registered = co_await api_.registerSession(deviceId_);
        if (!present.current()) co_return;
        if (!registered) log_.add(log_level::kWarning, tr("设备会话注册失败"));
    } catch (const std::exception&) {
        if (!present.current()) co_return;
    }
    // Started even when the registration failed: a rejected heartbeat can then sign in and
    // register again.
    heartbeatTimer_ = startPeriodic(this, heartbeatPeriod_, [this] { heartbeatTick(); });
}

// A registration must reach the service after the close of the previous session, or the late
// close would end the new one.
QCoro::Task<> DeviceSession::waitForCloses() {
    // The count is read again after each wake-up, as another close may have started meanwhile.
    while (closesPending_ > 0) {
        const auto present = generation_.ticket();
        co_await qCoro(this, &DeviceSession::closesSettled);
        if (!present) co_return;
    }
}

QCoro::Task<> DeviceSession::heartbeatTick() {
    if (!generation_.held() || deviceId_.isEmpty()) co_return;
    const auto present = generation_.ticket();
    try {
        const bool disconnect = co_await api_.heartbeat(deviceId_);
        if (!present.current()) co_return;
        // An answer of either kind restores the normal period.
        beatEvery(heartbeatPeriod_);
        if (!disconnect) co_return;
    } catch (const std::exception& error) {
        // The next tick, soon, asks again; a sign-in the service forgot is renewed first.
        if (!present.current()) co_return;
        beatEvery(heartbeatRetryPeriod_);
        if (ServiceError::isRejection(error)) renewSignIn();
        co_return;
    }
    emit disconnectRequested();
}

void DeviceSession::beatEvery(std::chrono::milliseconds period) {
    // setInterval() restarts a running timer's wait, so an unchanged period is left alone. After
    // close() there is no timer to adjust.
    if (heartbeatTimer_ && heartbeatTimer_->intervalAsDuration() != period)
        heartbeatTimer_->setInterval(period);
}

QCoro::Task<> DeviceSession::renewSignIn() {
    // Ticks go on while a renewal waits for its answers; this keeps them from starting a second
    // one.
    if (renewing_) co_return;
    renewing_ = true;
    const auto present = generation_.ticket();
    bool renewed = co_await api_.signInAgain();
    if (!present) co_return;
    // With a connection held, the renewal counts as done only if the registration succeeds too;
    // otherwise the sign-in alone is enough.
    if (renewed && generation_.held() && !deviceId_.isEmpty()) {
        try {
            renewed = co_await api_.registerSession(deviceId_);
        } catch (const std::exception&) {
            renewed = false;
        }
        if (!present) co_return;
    }
    renewing_ = false;
    if (renewed) {
        // Re-arms the message: two failures, a success and another failure tell the user twice.
        signInLostTold_ = false;
        log_.add(log_level::kInfo, tr("账号服务已不认识本次登录，已重新登录"));
        co_return;
    }
    // Said once: the next ticks try again without repeating it.
    if (std::exchange(signInLostTold_, true)) co_return;
    const QString message = tr("账号服务已不认识本次登录，重新登录失败");
    log_.add(log_level::kWarning, message);
    emit signInLost(message);
}

QCoro::Task<bool> DeviceSession::close() {
    heartbeatTimer_.reset();
    if (deviceId_.isEmpty()) co_return true;
    const auto present = generation_.ticket();
    // Counted before the request suspends, so a begin() that follows at once already sees this
    // close.
    ++closesPending_;
    bool closed = true;
    try {
        co_await api_.disconnectSession(deviceId_);
    } catch (const std::exception&) {
        closed = false;
    }
    // With two closes pending, the first to finish leaves 1 and stays silent; the second reaches 0
    // and wakes begin().
    if (present && --closesPending_ == 0) emit closesSettled();
    co_return closed;
}

QCoro::Task<> DeviceSession::closeInBackground() {
    const auto present = generation_.ticket();
    const bool closed = co_await close();
    if (present && !closed) log_.add(log_level::kDebug, tr("设备会话关闭失败"));
}

}  // namespace vantrel::app
