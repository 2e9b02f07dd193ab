/*
 * Keeps the account's expiry date and days left current and announces an account that expired
 * under a running connection. One timer repeats load() for the figures, the other heartbeatTick()
 * for the expiry flag. Both requests take a generation ticket before they wait, and an answer that
 * arrives after the ticket went stale is dropped.
 */
#include "account_status.h"

#include <QJsonObject>
#include <QJsonValue>

#include "app/client/periodic_timer.h"
#include "app/services/service_error.h"

namespace vantrel::app {

AccountStatus::AccountStatus(ApiService& api, const ConnectionGeneration& generation,
                             Periods periods, QObject* parent)
    : QObject(parent), api_(api), generation_(generation), periods_(periods) {}

QCoro::Task<> AccountStatus::load() {
    const auto present = generation_.ticket();
    QJsonObject status;
    try {
        status = co_await api_.getStatus();
    } catch (const std::exception& error) {
        // Only a rejected sign-in is reported; after another failure the figures stay as they are.
        if (present && ServiceError::isRejection(error)) emit signInRejected();
        co_return;
    }
    if (!present) co_return;
    const QJsonValue expiry = status.value(QLatin1String("expiry_date"));
    if (expiry.isString() && expiry.toString() != expiryDate_) {
        expiryDate_ = expiry.toString();
        emit expiryDateChanged();
    }
    const QJsonValue days = status.value(QLatin1String("days_remaining"));
    // JSON numbers are read as doubles: 12 passes, while 12.5 gives 0 from toInteger(), differs
    // from it and is ignored.
    const bool integral = days.isDouble() && days.toDouble() == double(days.toInteger());
    if (integral && days.toInt() != daysRemaining_) {
        daysRemaining_ = days.toInt();
        emit daysRemainingChanged();
    }
}

void AccountStatus::startRefresh() {
    refreshTimer_ = startPeriodic(this, periods_.refresh, [this] { load(); });
}

void AccountStatus::startHeartbeat() {
    // Assigning a new timer destroys the previous one, so a reconnection does not leave two
    // heartbeats running.
    heartbeatTimer_ = startPeriodic(this, periods_.heartbeat, [this] { heartbeatTick(); });
}

QCoro::Task<> AccountStatus::heartbeatTick() {
    const auto present = generation_.ticket();
    try {
        const QJsonObject status = co_await api_.getStatus();
        if (!present) co_return;
        const QJsonValue expired = status.value(QLatin1String("is_expired"));
        // The answer is about the account, so it ends whichever connection is up now.
        if (!(expired.isBool() && expired.toBool()) || !generation_.held()) co_return;
    } catch (const std::exception& error) {
        // The next tick asks again.
        if (present && ServiceError::isRejection(error)) emit signInRejected();
        co_return;
    }
    emit this->expired();
}

}  // namespace vantrel::app
