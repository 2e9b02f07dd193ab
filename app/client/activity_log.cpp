#include "activity_log.h"

#include <QDateTime>
#include <utility>

#include "app/client/periodic_timer.h"

namespace vantrel::app {

ActivityLog::ActivityLog(VpnService& vpn, const ConnectionGeneration& generation,
                         PollPeriods periods, QObject* parent)
    : QObject(parent), vpn_(vpn), generation_(generation), periods_(periods) {}

void ActivityLog::add(const QString& level, const QString& message) {
    if (generation_.tornDown()) return;
    append({LogEntry{QDateTime::currentDateTime(), level, message}});
}

void ActivityLog::clear() {
    held_.clear();
    model_.clear();
}

void ActivityLog::append(QList<LogEntry> entries) {
    if (viewShown_) {
        model_.append(std::move(entries));
        return;
    }
    // Only the newest entries would survive the model's trim anyway.
    held_.append(std::move(entries));
    if (held_.size() > LogModel::kMaxEntries) held_.remove(0, held_.size() - LogModel::kMaxEntries);
}

void ActivityLog::startPolling() {
    pollTimer_ = startPeriodic(this, periods_.active, [this] { pollEngine(); });
    adjustPollPeriod();
}

void ActivityLog::setTunnelUp(bool up) {
    tunnelUp_ = up;
    adjustPollPeriod();
}

void ActivityLog::setViewShown(bool shown) {
    if (shown == viewShown_) return;
    viewShown_ = shown;
    adjustPollPeriod();
    if (shown && !held_.isEmpty()) model_.append(std::exchange(held_, {}));
}

void ActivityLog::adjustPollPeriod() {
    if (!pollTimer_) return;
    const auto period = viewShown_ || tunnelUp_ ? periods_.active : periods_.idle;
    if (pollTimer_->intervalAsDuration() != period) pollTimer_->setInterval(period);
}

QCoro::Task<> ActivityLog::pollEngine() {
    if (pollPaused_) co_return;
    const auto present = generation_.ticket();
    QString text;
    try {
        text = co_await vpn_.getLog();
    } catch (const std::exception&) {
        co_return;
    }
    // Most polls find nothing new; the clock (a time-zone file check each time) is read only
    // when there is something to stamp.
    if (!present || text.isEmpty()) co_return;
    // Lines beyond what the log keeps would be trimmed at once: they are never looked at.
    QList<LogEntry> entries =
        entriesFromEngineText(text, QDateTime::currentDateTime(), LogModel::kMaxEntries);
    if (entries.isEmpty()) co_return;
    append(std::move(entries));
}

}  // namespace vantrel::app
