// The connection's health check while the tunnel is up, and the reconnection that brings a lost
// tunnel back: one whole redial after another, with growing pauses, until it is back or the user
// (or an ending nobody can heal) stops it.
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>
#include <QElapsedTimer>
#include <algorithm>

#include "app/client/connection_controller.h"
#include "app/client/periodic_timer.h"
#include "app/client/user_messages.h"

namespace vantrel::app {
namespace {

using Phase = ConnectionState::Phase;
using Ending = ConnectionState::Ending;
using Loss = ConnectionState::Loss;

}  // namespace

void ConnectionController::startHealthMonitor() {
    healthTimer_.reset();
    // The first check is not cancelled by a disconnect; it finds its connection gone and does
    // nothing. Its context ends it with the controller.
    QTimer::singleShot(timings_.firstHealthCheck, this,
                       [this, connection = parts_.generation.ticket()] {
                           if (connection.current() && parts_.generation.live())
                               checkAndRecoverTunnel();
                       });
    // Counted from the connect, not from the first check.
    healthTimer_ = startPeriodic(this, timings_.healthPeriod, [this] { checkAndRecoverTunnel(); });
}

// A probe can take half a minute: whatever ended or replaced the connection meanwhile (the
// user's stop, a forced disconnect, an expiry) wins, and the check changes nothing.
QCoro::Task<> ConnectionController::checkAndRecoverTunnel(Check how) {
    if (!parts_.generation.live() || checkingHealth_ || busy()) co_return;
    const auto present = parts_.generation.ticket();
    setCheckingHealth(true);
    bool healthy = false;
    try {
        healthy = co_await tunnelHealthy(present, how);
    } catch (const std::exception&) {
        // An engine that cannot answer carries no traffic either.
    }
    if (!present) co_return;
    setCheckingHealth(false);
    if (!healthy && present.current()) reconnect(Loss::ServerNotAnswering);
}

// The loss is shown at once; the user hears of it outside the window only if it lasts.
QCoro::Task<> ConnectionController::reconnect(Loss loss) {
    parts_.generation.loseConnection();
    const auto present = parts_.generation.ticket();
    healthTimer_.reset();
    parts_.figures.stop();
    lossNoticed_ = false;
    lossNotice_.start(timings_.lossNoticeAfter);
    setState({Phase::Reconnecting, state_.ending, false, loss});
    parts_.log.add(log_level::kWarning, lossLogText(loss));

    for (int attempt = 0;; ++attempt) {
        const bool heldBack = state_.loss == Loss::CoreKeepsEnding;
        const Pause pause =
            co_await waitForRetry(pauseBefore(attempt, heldBack, timings_.reconnect), present);
        if (pause == Pause::Stopped) co_return;
        if (pause == Pause::TunnelBack) {
            comeBack();
            co_return;
        }
        parts_.log.add(log_level::kInfo, tr("正在重新连接（第 %1 次）").arg(attempt + 1));
        const Attempt result = co_await redial(present);
        if (result == Attempt::Stale) co_return;
        if (result == Attempt::Back) {
            comeBack();
            co_return;
        }
        if (result == Attempt::Refused) {
            // A core that is missing or cannot start will not heal by waiting.
            co_await endConnection(loss == Loss::CoreEnded || loss == Loss::CoreKeepsEnding
                                       ? Ending::CoreEnded
                                       : Ending::ChannelUnusable);
            co_return;
        }
    }
}

// Until the pause is over or cut short (the network or the machine came back), or the
// reconnection was stopped. The tunnel the last attempt left running is probed meanwhile: a path
// that comes back during the pause reaches it first, and no redial is needed.
QCoro::Task<ConnectionController::Pause> ConnectionController::waitForRetry(
    std::chrono::milliseconds pause, ConnectionGeneration::Ticket present) {
    QElapsedTimer waited;
    waited.start();
    retryNow_ = false;
    while (!retryNow_ && waited.elapsed() < pause.count()) {
        const std::chrono::milliseconds left(pause.count() - waited.elapsed());
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, &ConnectionController::retryDue);
        timer.start(std::min(left, timings_.redialProbeInterval));
        co_await qCoro(this, &ConnectionController::retryDue);
        if (!present.current()) co_return Pause::Stopped;
        if (retryNow_ || waited.elapsed() >= pause.count()) break;
        const bool healthy = co_await tunnelHealthy(present, Check::Now);
        if (!present.current()) co_return Pause::Stopped;
        if (healthy) co_return Pause::TunnelBack;
    }
    co_return present.current() ? Pause::Over : Pause::Stopped;
}

// Ends a reconnection's pause at once.
void ConnectionController::retrySoon() {
    retryNow_ = true;
    emit retryDue();
}

// One whole attempt: the old core and bridge go, new ones start, and the tunnel is probed
// until it carries traffic or the settling time is over.
QCoro::Task<ConnectionController::Attempt> ConnectionController::redial(
    ConnectionGeneration::Ticket present) {
    const std::optional<ConnectionConfig> config = co_await configForRedial(present);
    if (!config) co_return Attempt::Stale;
    try {
        co_await parts_.vpn.disconnect();
        if (!present.current()) co_return Attempt::Stale;
        co_await QCoro::sleepFor(timings_.redialPause);
        if (!present.current()) co_return Attempt::Stale;
        // Without parameters (the service unreachable) the next attempt asks again.
        if (!config->complete()) co_return Attempt::Failed;
        const bool started = co_await parts_.vpn.connect(config->vlessUrl, config->wireguard,
                                                         config->routePolicyArgument());
        if (!present.current()) co_return Attempt::Stale;
        if (!started) co_return Attempt::Refused;
    } catch (const std::exception& error) {
        if (!present.current()) co_return Attempt::Stale;
        parts_.log.add(log_level::kDebug, friendlyOperationError(errorText(error)));
        co_return Attempt::Failed;
    }
    QElapsedTimer settling;
    settling.start();
    while (true) {
        const bool healthy = co_await tunnelHealthy(present, Check::Now);
        if (!present.current()) co_return Attempt::Stale;
        if (healthy) co_return Attempt::Back;
        if (settling.elapsed() >= timings_.redialSettle.count()) co_return Attempt::Failed;
        co_await QCoro::sleepFor(timings_.redialProbeInterval);
        if (!present.current()) co_return Attempt::Stale;
    }
}

void ConnectionController::comeBack() {
    lossNotice_.stop();
    parts_.generation.beginConnection();
    connectedSince_.start();
    parts_.figures.start();
    startHealthMonitor();
    setState({Phase::Connected, state_.ending, true});
    if (std::exchange(lossNoticed_, false)) emit protectionChanged(channelText());
    parts_.log.add(log_level::kInfo, tr("安全通道已自动恢复"));
    parts_.figures.loadOutletLocation();
}

void ConnectionController::noticeLongLoss() {
    if (!reconnecting() || lossNoticed_) return;
    lossNoticed_ = true;
    emit protectionChanged(lossNoticeText());
}

// The kept parameters, or, for a restored tunnel that never got them, the service's; nothing
// when the connection moved on meanwhile.
QCoro::Task<std::optional<ConnectionConfig>> ConnectionController::configForRedial(
    ConnectionGeneration::Ticket present) {
    if (config_.complete()) co_return config_;
    ConnectionConfig config = config_;
    try {
        const QJsonObject answer = co_await parts_.api.getConfig(parts_.session.deviceId());
        if (!present.current()) co_return std::nullopt;
        config = ConnectionConfig::fromServiceAnswer(answer);
        config_ = config;
    } catch (const std::exception&) {
        if (!present.current()) co_return std::nullopt;
    }
    co_return config;
}

// Once the tunnel's adapter is gone the probes go out over the ordinary route and still
// answer: the engine is asked first, and a tunnel whose core has ended is unhealthy whatever
// the probe sites say. A connection that moved on meanwhile is not probed.
QCoro::Task<bool> ConnectionController::tunnelHealthy(ConnectionGeneration::Ticket present,
                                                      Check how) {
    const bool running = co_await parts_.vpn.isConnected();
    if (!running || !present.current()) co_return false;
    // Not one co_await over a conditional expression: GCC 12 ends the chosen task's life early.
    if (how == Check::Now) co_return co_await parts_.vpn.isTunnelHealthyNow();
    co_return co_await parts_.vpn.isTunnelHealthy();
}

// A machine that slept has a tunnel that may be dead however it looks: check it now, or try
// again now.
void ConnectionController::woke() {
    if (reconnecting()) {
        if (state_.loss != Loss::CoreKeepsEnding)
            setState({Phase::Reconnecting, state_.ending, false, Loss::WakingUp});
        retrySoon();
        return;
    }
    if (parts_.generation.live()) checkAndRecoverTunnel(Check::Now);
}

void ConnectionController::setCheckingHealth(bool value) {
    if (value == checkingHealth_) return;
    checkingHealth_ = value;
    emit checkingHealthChanged();
}

}  // namespace vantrel::app
